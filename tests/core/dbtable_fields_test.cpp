// The table object and its fields: open by number, every field type through the record buffer with
// CP866 on disk and CP1251 in the program, the field list kept or rebuilt, the registry.
#include "tests/core/dbtable_util_test.h"

#include "core/array.h"
#include "core/names.h"
#include "core/pathmap.h"

namespace {

// Stands in for a table's event sink and counts the calls it gets. The field number of NAME is
// looked up at each bind, through the m_table pointer of the base class. It starts at -2 because
// GetFieldIndex answers -1 for a name it does not find, so a bind that never ran can be told from
// a failed lookup.
class CCountingEvents : public CDbEvents {
public:
    void BindFields() override
    {
        ++binds;
        name = m_table->GetFieldIndex("NAME");
    }
    void OnOpened() override { ++opened; }
    int binds = 0, opened = 0, name = -2;
};

} // namespace

// The fields are addressed by position from 0: CODE, NAME, QTY, DAT, OK and the memo NOTE as 5.
// Record 1 holds 00003, Яблоко, 5.00, 5 January 2024 and true.
TEST_F(DbTableTest, OpensByNumberAndReadsEveryFieldType)
{
    MakeGoods(ThreeGoods());
    Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    // The alias was defined as "B" and is asked for as "b", so the lookup must ignore case to give
    // 15.
    CDbTable* t = GetTableByNumber(FindTableNumber("b"));
    ASSERT_EQ(t, GetTableByNumber(15));
    EXPECT_EQ(t->GetRecordCount(), 3u);
    EXPECT_EQ(t->GetRecNo(), 1u);
    EXPECT_EQ(Utf8(t->GetTrimmedText(t->GetFieldIndex("NAME"))), "Яблоко");
    // A field name may carry the alias prefix and be in lower case. An expression such as
    // CODE+NAME is no field and gives -1.
    EXPECT_EQ(t->GetFieldIndex("B->qty"), 2);
    EXPECT_EQ(t->GetFieldIndex("CODE+NAME"), -1);

    CValue v;
    ASSERT_TRUE(t->GetValue(2, v));
    EXPECT_TRUE(v.IsNumeric());
    // Width and decimals come from the field's definition, not from the stored digits of 5.00.
    EXPECT_EQ(v.Width(), 8);
    EXPECT_EQ(v.Decimals(), 2);
    EXPECT_DOUBLE_EQ(v.ToDouble(), 5);
    ASSERT_TRUE(t->GetValue(3, v));
    EXPECT_EQ(v.ToDateKey(), "20240105");
    EXPECT_TRUE(t->GetLogical(4));
    EXPECT_EQ(t->GetInt(0), 3);
    EXPECT_DOUBLE_EQ(t->GetNumber(2), 5);
    EXPECT_EQ(t->GetTrimmedText(2), "5.00");
    // With true the text is appended instead of replacing the string. It keeps the full eight
    // characters of QTY, four blanks and then 5.00, while GetTrimmedText strips those blanks.
    std::string appended = "x";
    t->ReadTrimmedText(2, appended, true);
    EXPECT_EQ(appended, "x    5.00");
}

TEST_F(DbTableTest, WritesEveryFieldTypeInTheFilesCodePage)
{
    MakeGoods(ThreeGoods());
    Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    CDbTable& t = *GetTableByNumber(15);
    CValue name = CValue::FromString(Cp1251("Ёжик").c_str());
    t.PutValue(1, name);
    t.PutDouble(2, 42.5);
    CValue date;
    date.SetDate(2025, 3, 9);
    t.PutValue(3, date);
    t.PutInt(4, 0);
    EXPECT_TRUE(t.IsDirty());
    // The record is flushed so that its bytes are in the file before ReadBytes looks. The memo is
    // put afterwards and its text is looked for in B.DBT without another Flush.
    ASSERT_TRUE(t.Flush());
    t.PutMemo(5, Cp1251("Длинный текст"));

    const std::string dbf = ReadBytes(File("B.DBF"));
    std::string oem = Cp1251("Ёжик");
    // The conversion works in place and both code pages use one byte per character, so the length
    // stays the same.
    Cp1251ToCp866(oem.data(), oem.size());
    EXPECT_NE(dbf.find(oem), std::string::npos);
    EXPECT_EQ(dbf.find(Cp1251("Ёжик")), std::string::npos);
    // Three neighbouring fields in one string: 42.5 right-aligned in eight characters with two
    // decimals, the date as 20250309, and the 0 given to the logical field as F.
    EXPECT_NE(dbf.find("   42.5020250309F"), std::string::npos);
    std::string memo = Cp1251("Длинный текст");
    Cp1251ToCp866(memo.data(), memo.size());
    EXPECT_NE(ReadBytes(File("B.DBT")).find(memo), std::string::npos);

    t.Close();
    // Reopening makes the values below come from the file, not from the record buffer. The
    // reference t stays usable, since Close shuts the file and leaves the registered object in
    // place.
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    EXPECT_EQ(Utf8(t.GetTrimmedText(1)), "Ёжик");
    EXPECT_FALSE(t.GetLogical(4));
    std::string text;
    ASSERT_TRUE(t.GetMemo(5, text));
    EXPECT_EQ(Utf8(text), "Длинный текст");
    CValue m;
    ASSERT_TRUE(t.GetValue(5, m));
    EXPECT_EQ(m.Type(), ValueTag::Memo);
}

TEST_F(DbTableTest, PutValueConvertsRoundsAndRefuses)
{
    CXbTable xb;
    ASSERT_EQ(xb.Create(File("N.DBF"), {XbF("A", 'N', 6, 2), XbF("C", 'C', 6), XbF("L", 'L')}), XB_OK);
    ASSERT_EQ(xb.AppendBlank(), XB_OK);
    ASSERT_EQ(xb.Close(), XB_OK);
    Define(15, "N");
    ASSERT_TRUE(OpenTable(15, "N.DBF"));
    CDbTable& t = *GetTableByNumber(15);
    // Field A is six characters wide with two decimals. 123.456 is rounded to 123.46. 12345.6
    // would need eight characters, so the field is filled with nines, and a negative number that
    // does not fit keeps its sign before five nines.
    struct Case {
        double value;
        const char* stored;
    } cases[] = {{123.456, "123.46"}, {12345.6, "999999"}, {-12345.6, "-99999"}, {-1.5, " -1.50"}};
    for (const Case& c : cases) {
        CValue v = CValue::FromDouble(c.value);
        t.PutValue(0, v);
        EXPECT_EQ(t.GetText(0), c.stored) << c.value;
    }
    // An empty value blanks the character field, and PutValue also changes its argument: nil comes
    // back as Text.
    CValue nil;
    t.PutValue(1, nil);
    EXPECT_EQ(t.GetText(1), "      ");
    EXPECT_EQ(nil.Type(), ValueTag::Text);
    // The number is formatted by its own width of 5 and one decimal, "  7.5", then padded on the
    // right to the six characters of the field.
    CValue number = CValue::FromNumber(7.5, 5, 1);
    t.PutValue(1, number);
    EXPECT_EQ(t.GetText(1), "  7.5 ");
    t.PutInt(2, 5);
    EXPECT_EQ(t.GetText(2), "T");
    t.PutInt(2, 0);
    EXPECT_EQ(t.GetText(2), "F");

    // A date does not go into a character field. The whole buffer is compared, so a refusal that
    // had already touched some bytes would show.
    const std::string before = t.GetRecordBuffer();
    CValue date;
    date.SetDate(2024, 1, 1);
    t.PutValue(1, date);
    EXPECT_EQ(t.GetRecordBuffer(), before);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Не соответствует тип поля!");
}

TEST_F(DbTableTest, RecordBufferAndArrays)
{
    MakeGoods(ThreeGoods());
    Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    CDbTable& t = *GetTableByNumber(15);
    // The buffer length is fixed by the file: longer text is cut and shorter text is filled with
    // blanks. Its first byte is the deletion mark, which is why " 00009" puts 00009 into CODE.
    const size_t len = t.GetRecordBuffer().size();
    t.SetRecordText(std::string(len + 10, 'x'));
    EXPECT_EQ(t.GetRecordBuffer().size(), len);
    t.SetRecordText(" 00009");
    EXPECT_EQ(t.GetRecordBuffer().size(), len);
    EXPECT_EQ(t.GetText(0), "00009");
    EXPECT_EQ(t.GetText(1), std::string(20, ' '));
    // Drops the edited buffer and brings back record 1, whose values the array checks below rely
    // on.
    t.ReadRecord(false);

    CValue all;
    ASSERT_TRUE(t.RecordToArray(all, 0, false, 0));
    ASSERT_EQ(all.Count(), 6);
    EXPECT_EQ(Utf8(all.At(1).TextView()), "Яблоко              ");
    CValue two;
    // CODE is already five characters full, so the joined "00007" is cut off and 00003 stays. QTY
    // becomes 5 + 1 = 6.
    two.MakeArray(3);
    two.At(0) = CValue::FromString("00007");
    two.At(1) = CValue::FromString(Cp1251("Слива").c_str());
    two.At(2) = CValue::FromDouble(1);
    ASSERT_TRUE(t.RecordToArray(two, 0, true, 0)); // adds: texts join, numbers add
    EXPECT_EQ(t.GetText(0), "00003");
    EXPECT_DOUBLE_EQ(t.GetNumber(2), 6);
    // With false the number replaces the 6 instead of being added to it. The zeros meant for the
    // two character fields leave CODE as it was, as GetConcatText shows below.
    ASSERT_TRUE(t.WriteArray({0, 0, 2.25}, 0, false, 0));
    EXPECT_DOUBLE_EQ(t.GetNumber(2), 2.25);
    EXPECT_DOUBLE_EQ(t.SumFields(2, 2, 0), 4.5);
    // The arguments name two fields, not a range: CODE and OK are joined and the fields between
    // them are left out.
    EXPECT_EQ(t.GetConcatText(0, 4), "00003T");
    CValue structure;
    t.GetStructure(structure);
    ASSERT_EQ(structure.Count(), 6);
    EXPECT_EQ(structure.At(2).At(0).TextView(), "QTY");
    EXPECT_EQ(structure.At(2).At(3).ToInt(), 2);
}

TEST_F(DbTableTest, KeepsTheFieldListOnlyForTheSameStructure)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    auto events = std::make_unique<CCountingEvents>();
    // The plain pointer is taken before the move, because the table owns the sink from then on.
    CCountingEvents* sink = events.get();
    t.SetEvents(std::move(events));
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    EXPECT_EQ(sink->binds, 1);
    EXPECT_EQ(sink->name, 1);
    const uint64_t layout = t.LayoutId();
    t.Close();
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    // The second open finds the same structure, so the field numbers are kept and only OnOpened is
    // called again.
    EXPECT_EQ(sink->binds, 1);
    EXPECT_EQ(sink->opened, 2);
    EXPECT_EQ(t.LayoutId(), layout);
    t.Close();

    // Same count and record length, other fields: the list is built again.
    std::filesystem::remove(File("B.DBF"));
    std::filesystem::remove(File("B.DBT"));
    CXbTable xb;
    // NAME and CODE change places with widths 5 and 20, so a comparison of field count and record
    // length alone would keep a stale list. NAME must now be field 0.
    ASSERT_EQ(xb.Create(File("B.DBF"), {XbF("NAME", 'C', 5), XbF("CODE", 'C', 20), XbF("QTY", 'N', 8, 2),
                                        XbF("DAT", 'D'), XbF("OK", 'L'), XbF("NOTE", 'M')}),
              XB_OK);
    ASSERT_EQ(xb.Close(), XB_OK);
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    EXPECT_EQ(sink->binds, 2);
    EXPECT_EQ(sink->name, 0);
    EXPECT_NE(t.LayoutId(), layout);
}

TEST_F(DbTableTest, MissingFileAndMonoMode)
{
    Define(15, "B");
    EXPECT_FALSE(OpenTable(15, "NONE.DBF"));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 541);
    EXPECT_EQ(GetTableByNumber(15)->TableNumber(), 15);

    MakeGoods(ThreeGoods(), "b.dbf"); // found without regard to case
    // While this variable is true a table is opened exclusively, even though OpenTable was not
    // asked for that.
    GetVariable(SysVars().IsMono).SetLogical(true);
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    EXPECT_FALSE(GetTableByNumber(15)->IsOpenedShared());
    GetVariable(SysVars().IsMono).SetLogical(false);
}

TEST_F(DbTableTest, SelectingOneTableClearsTheOther)
{
    MakeGoods(ThreeGoods());
    MakeGoods(ThreeGoods(), "C.DBF");
    Define(15, "B");
    Define(16, "C");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    ASSERT_TRUE(OpenTable(16, "C.DBF"));
    CDbTable& a = *GetTableByNumber(15);
    CDbTable& b = *GetTableByNumber(16);
    EXPECT_TRUE(b.IsCurrent());
    EXPECT_FALSE(a.IsCurrent());
    // Opening a table makes it the current one, and so does moving in it, so the mark passes back
    // to a.
    a.GoTop(false);
    EXPECT_TRUE(a.IsCurrent());
    EXPECT_FALSE(b.IsCurrent());
}

TEST_F(DbTableTest, BinaryFieldsOfTableTenStayRaw)
{
    CXbTable xb;
    ASSERT_EQ(xb.Create(File("R.DBF"), {XbF("NAME", 'C', 6), XbF("BITS", 'C', 4)}), XB_OK);
    ASSERT_EQ(xb.AppendBlank(), XB_OK);
    // The explicit length of 4 is needed because the bytes contain a zero, which would end a plain
    // literal. Only the six bytes of NAME after the deletion mark are then converted.
    std::string image = " " + Cp1251("Щи    ") + std::string("\x10\x00\x81\x90", 4);
    Cp1251ToCp866(image.data() + 1, 6);
    ASSERT_EQ(xb.WriteRecord(image), XB_OK);
    ASSERT_EQ(xb.Close(), XB_OK);
    CDbTable& t = Define(10, "R");
    // Set before the open, since opening is what marks the fields as raw.
    t.SetDetectBinaryFields(true);
    ASSERT_TRUE(OpenTable(10, "R.DBF"));
    EXPECT_TRUE(t.HasRawFields());
    EXPECT_FALSE(t.Fields()[0].raw);
    EXPECT_TRUE(t.Fields()[1].raw);
    EXPECT_EQ(Utf8(t.GetTrimmedText(0)), "Щи");
    EXPECT_EQ(t.GetText(1), std::string("\x10\x00\x81\x90", 4));
    CValue bits = CValue::FromBitSet(16);
    // Bits count from 1 at the low bit of the third byte: 0x81 has bits 1 and 8. Setting bit 2
    // makes it 0x83, which the file must hold right after the padded name.
    ASSERT_TRUE(t.GetValue(1, bits));
    EXPECT_TRUE(bits.TestBit(1));
    EXPECT_TRUE(bits.TestBit(8));
    bits.SetBit(2);
    t.PutValue(1, bits);
    t.PutText(0, Cp1251("Борщ"));
    ASSERT_TRUE(t.Flush());
    const std::string dbf = ReadBytes(File("R.DBF"));
    std::string oem = Cp1251("Борщ  ");
    Cp1251ToCp866(oem.data(), oem.size());
    EXPECT_NE(dbf.find(oem + std::string("\x10\x00\x83\x90", 4)), std::string::npos);

    // The program converts seek keys itself while the engine does not translate.
    ASSERT_TRUE(t.CreateIndex(File("R").c_str(), "NAME", false));
    EXPECT_TRUE(t.Seek(Cp1251("Бор"), false));
    EXPECT_TRUE(t.KeyStartsWith(Cp1251("Борщ")));
}

TEST_F(DbTableTest, RegistryByNumberAndAlias)
{
    Define(3, "Dup");
    Define(7, "DUP");
    EXPECT_EQ(GetTableByNumber(-1), nullptr);
    EXPECT_EQ(GetTableByNumber(20), nullptr);
    EXPECT_EQ(GetTableByNumber(0), GetTables()[0].get());
    // "Dup" and "DUP" are the same alias when case is ignored, and the lower number wins.
    EXPECT_EQ(FindTableNumber("dup"), 3);
    EXPECT_EQ(FindTableNumber("none"), -1);
    CDbTable source;
    // While a source is set it answers to number 0 in place of the registered table. It is a local
    // object, so the pointer is cleared before the test ends.
    SetAppendSource(&source);
    EXPECT_EQ(GetTableByNumber(0), &source);
    SetAppendSource(nullptr);
    // What compiled blocks see.
    EXPECT_EQ(GetDbTableAccess().GetTableByNumber(7), GetTableByNumber(7));
    EXPECT_EQ(GetDbTableAccess().FindTableNumber("DUP"), 3);
}

TEST_F(DbTableTest, ScriptsReadAndWriteFieldsByAlias)
{
    MakeGoods(ThreeGoods());
    Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    CValue result;
    ASSERT_TRUE(eval.EvalText("B->QTY * 2", &result));
    EXPECT_DOUBLE_EQ(result.ToDouble(), 10);
    ASSERT_TRUE(eval.EvalText("B->QTY := 3", &result));
    EXPECT_DOUBLE_EQ(GetTableByNumber(15)->GetNumber(2), 3);
}

TEST_F(DbTableTest, OpensTablesByTheirScriptPaths)
{
    MakeGoods(ThreeGoods(), "b.dbf");
    CPathMap map;
    map.SetDrive('C', dir);
    // The map is a local object too and is taken away again below. Through it C:\B.DBF leads to
    // the test folder and finds b.dbf in lower case, while the new index file gets an upper-case
    // name and its extension.
    SetDbPathMap(&map);
    CDbTable& t = Define(15, "B");
    EXPECT_TRUE(t.Open("C:\\B.DBF", "B", true, false, 0));
    EXPECT_EQ(t.GetFilePath(), File("b.dbf"));
    EXPECT_TRUE(t.CreateIndex("C:\\b_", "CODE", false));
    EXPECT_EQ(t.GetIndexNames()[0], File("B_.NTX"));
    SetDbPathMap(nullptr);
}
