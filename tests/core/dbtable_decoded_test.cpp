// The decoded fields that filters compare without copying: after whatever changed the record
// buffer, a filter and FieldValue see the record as it is now, never the one decoded before.
#include <functional>

#include "tests/core/dbtable_util_test.h"

namespace {

class DecodedFieldsTest : public DbTableTest {
protected:
    // The members are initialised before this body runs, so t already refers to table 15 when
    // Define and OpenTable fill it in. The checks are EXPECT because a constructor cannot use the
    // ASSERT macros, which return from the function.
    DecodedFieldsTest()
    {
        MakeGoods(ThreeGoods());
        Define(15, "B");
        EXPECT_TRUE(OpenTable(15, "B.DBF"));
        eval.SetCurrentTable(15);
        EXPECT_TRUE(eval.Compile("CODE = \"00001\" .AND. QTY > 10", filter));
    }

    bool FilterHolds()
    {
        CValue result;
        EXPECT_TRUE(eval.Run(filter, &result));
        return result.ToLogical();
    }
    // What FieldValue gives is what GetValue gives now.
    void ExpectCurrent(int field)
    {
        // The decoded value is fetched before GetValue is called, so it cannot owe its freshness
        // to that read.
        const CValue* decoded = t.FieldValue(field);
        ASSERT_NE(decoded, nullptr) << field;
        CValue read;
        ASSERT_TRUE(t.GetValue(field, read));
        EXPECT_EQ(decoded->Compare(read, false), 0) << field << " " << read.MakeTrimmedText().TextView();
    }

    CDbTable& t = *GetTableByNumber(15);
    CEvalBlock filter;
};

TEST_F(DecodedFieldsTest, NoChangeOfTheBufferLeavesAStaleValue)
{
    const int code = t.GetFieldIndex("CODE"), qty = t.GetFieldIndex("QTY");
    // The cases run in order, each on the state the one before it left, so they cannot be
    // reordered or dropped singly. The expected result follows from the buffer at that point.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool holds;
    } cases[] = {
        {"move to the matching record", [&] { t.GoTo(2, false); }, true},
        {"move away", [&] { t.GoTo(1, false); }, false},
        {"move back", [&] { t.GoTo(2, false); }, true},
        {"PutValue",
         [&] {
             // CODE still matches, but 3 is not above 10, so the filter fails on QTY alone.
             CValue v = CValue::FromNumber(3, 8, 2);
             t.PutValue(qty, v);
         },
         false},
        {"PutDouble", [&] { t.PutDouble(qty, 11); }, true},
        {"a script stores the field",
         [&] {
             // QTY is 11 from the case before, so here it is the code that makes the filter fail.
             CValue r;
             eval.EvalText("B->CODE := \"00009\"", &r);
         },
         false},
        {"PutText", [&] { t.PutText(code, "00001"); }, true},
        {"the changes dropped by a reread", [&] { t.ReadRecord(false); }, true},
        {"the record text set",
         [&] {
             std::string text = t.GetRecordBuffer();
             // Five characters replace five, so the record keeps its length and the other fields
             // their offsets.
             text.replace(size_t(t.Fields()[size_t(code)].offset), 5, "00002");
             t.SetRecordText(text);
         },
         false},
        {"the buffer edited in place",
         [&] { t.GetRecordBuffer().replace(size_t(t.Fields()[size_t(code)].offset), 5, "00001"); }, true},
        {"another open commits the record, seen on the next reread",
         [&] {
             // Drops the edits left in the buffer by the cases before, so that the other open's
             // change is the one that counts.
             t.ReadRecord(false);
             CXbTable other;
             ASSERT_EQ(other.Open(File("B.DBF"), XbOpenMode::Shared), XB_OK);
             ASSERT_EQ(other.GoTo(2), XB_OK);
             ASSERT_EQ(other.LockRecord(2), XB_OK);
             std::string image;
             other.ReadRecord(&image);
             // The text fills the 8 characters of QTY exactly. CODE stays 00001, so the filter
             // turns false only if the new 1.00 is seen.
             image.replace(size_t(t.Fields()[size_t(qty)].offset), 8, "    1.00");
             ASSERT_EQ(other.WriteRecord(image), XB_OK);
             ASSERT_EQ(other.Commit(), XB_OK);
             ASSERT_EQ(other.Unlock(), XB_OK);
             ASSERT_EQ(other.Close(), XB_OK);
             t.Refresh(false);
         },
         false},
    };
    t.GoTo(1, false);
    // This first run also decodes the fields of record 1, so there is an old value that could
    // wrongly survive the first move.
    EXPECT_FALSE(FilterHolds());
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(FilterHolds(), c.holds) << c.what;
        ExpectCurrent(code);
        ExpectCurrent(qty);
    }
}

TEST_F(DecodedFieldsTest, ANewFieldListAndAClosedTableNeverShowTheOldValues)
{
    t.GoTo(2, false);
    ASSERT_TRUE(FilterHolds());
    EXPECT_EQ(t.FieldValue(t.GetFieldIndex("NOTE")), nullptr); // a memo's text is not in the buffer
    // Both ends out of range: one below the first field and one past the last.
    EXPECT_EQ(t.FieldValue(-1), nullptr);
    EXPECT_EQ(t.FieldValue(t.GetFieldCount()), nullptr);
    t.Close();
    EXPECT_EQ(t.FieldValue(0), nullptr);

    // Same record length, the first two fields exchanged and QTY a text: decoded afresh.
    std::filesystem::remove(File("B.DBF"));
    std::filesystem::remove(File("B.DBT"));
    CXbTable xb;
    // The widths 5, 20 and 8 stay in their places, so offsets and record length are as before and
    // only names and types differ. Values kept by position alone would pass for current ones.
    ASSERT_EQ(xb.Create(File("B.DBF"), {XbF("NAME", 'C', 5), XbF("CODE", 'C', 20), XbF("QTY", 'C', 8), XbF("DAT", 'D'),
                                        XbF("OK", 'L'), XbF("NOTE", 'M')}),
              XB_OK);
    ASSERT_EQ(xb.AppendBlank(), XB_OK);
    ASSERT_EQ(xb.Commit(), XB_OK);
    ASSERT_EQ(xb.Close(), XB_OK);
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    t.GoTo(1, false);
    const CValue* qty = t.FieldValue(t.GetFieldIndex("QTY"));
    ASSERT_NE(qty, nullptr);
    EXPECT_TRUE(qty->IsString());
    ExpectCurrent(t.GetFieldIndex("CODE"));
}

} // namespace
