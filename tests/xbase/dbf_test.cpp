// Tables written and read by the engine, checked against an independent DBF implementation.
#include <gtest/gtest.h>

#include "tests/xbase/xbtest.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

// The tests address these fields by position, with the memo at 4. A record takes 50 bytes: the
// deletion mark and widths of 20, 10, 8, 1 and 10.
std::vector<CXbField> SampleFields()
{
    return {XbF("NAME", 'C', 20), XbF("QTY", 'N', 10, 2), XbF("DT", 'D'), XbF("OK", 'L'), XbF("NOTE", 'M')};
}

// A record image from field texts (CP1251), each padded to its width.
std::string Image(const CXbTable& t, const std::vector<std::string>& values, char mark = ' ')
{
    // Starting from blanks leaves fields without a value empty. Callers give no text for NOTE, so
    // the image refers to no memo.
    std::string image(t.RecordLength(), ' ');
    image[0] = mark;
    for (size_t i = 0; i < values.size(); ++i) {
        const CXbField& f = t.Fields()[i];
        std::string v = values[i];
        // Numbers are right-aligned: "12.50" in a width of 10 gets five leading spaces. The min
        // keeps the unsigned subtraction from wrapping when the text is wider than the field.
        if (f.type == 'N')
            v.insert(0, f.len - std::min<size_t>(f.len, v.size()), ' ');
        // The count replaced equals the length put in, so an overlong value is cut and the image
        // keeps its record length.
        image.replace(f.offset, std::min<size_t>(f.len, v.size()), v.substr(0, f.len));
    }
    return image;
}

std::string FieldText(const CXbTable& t, int i)
{
    const CXbField& f = t.Fields()[i];
    std::string rec;
    t.ReadRecord(&rec);
    return rec.substr(f.offset, f.len);
}

std::string Trim(std::string s)
{
    // For an all-blank string the search returns npos, and adding 1 wraps it to 0, so everything
    // is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

void AppendSample(CXbTable& t, const std::vector<std::string>& values, const std::string& memo)
{
    ASSERT_EQ(t.AppendBlank(), XB_OK);
    ASSERT_EQ(t.WriteRecord(Image(t, values)), XB_OK);
    if (!memo.empty()) {
        // Written after the record because the image has a blank NOTE field, which would otherwise
        // replace the reference to the memo.
        ASSERT_EQ(t.WriteMemo(4, Utf8ToCp1251(memo)), XB_OK);
    }
    // The commit comes before Unlock: in shared use, committing a changed record without its lock
    // fails with XB_NOT_LOCKED.
    ASSERT_EQ(t.Commit(), XB_OK);
    ASSERT_EQ(t.Unlock(), XB_OK);
}

// Gives 3190 characters: 300 lines of 8 fixed characters plus 790 digits. At one byte each in
// CP866 they need seven blocks.
std::string LongMemo()
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "строка " + std::to_string(i) + "\n";
    return text; // several 512-byte blocks
}

} // namespace

TEST(XbDbf, EngineFileIsReadByPythonDbf)
{
    CTempDir dir;
    CXbTable t;
    ASSERT_EQ(t.Create(dir.File("GOODS.DBF"), SampleFields()), XB_OK);
    // Callers pass CP1251 text while the file holds CP866, which is the page the Python side must
    // report and decode.
    t.SetTranslate(true);
    AppendSample(t, {Utf8ToCp1251("Привет, мир"), "12.50", "20240131", "T"}, "Длинный текст\nвторая строка");
    AppendSample(t, {"plain", "-3.00", "        ", "F"}, "");
    AppendSample(t, {Utf8ToCp1251("Ёжик ёлка"), "999999.99", "19991231", "T"}, LongMemo());
    ASSERT_EQ(t.GoTo(2), XB_OK);
    ASSERT_EQ(t.LockRecord(2), XB_OK);
    ASSERT_EQ(t.DeleteMark(), XB_OK);
    ASSERT_EQ(t.Close(), XB_OK);

    int status = 0;
    std::string out = RunPython(dir, R"(
import dbf
t = dbf.Table('GOODS.DBF')
t.open(dbf.READ_ONLY)
print(str(t.codepage).split()[0], len(t), t.field_names)
for r in t:
    print(repr(r.name.rstrip()), r.qty, r.dt, r.ok, dbf.is_deleted(r), len(r.note), repr(r.note[:30]))
long = t[2].note
print(long == ''.join('строка %d\n' % i for i in range(300)))
)",
                                &status);
    ASSERT_EQ(status, 0) << out;
    // The blank date comes back as None and the missing memo as an empty string. The first memo
    // has 27 characters, 13 on each side of the newline.
    EXPECT_EQ(out, "cp866 3 ['name', 'qty', 'dt', 'ok', 'note']\n"
                   "'Привет, мир' 12.5 2024-01-31 True False 27 'Длинный текст\\nвторая строка'\n"
                   "'plain' -3.0 None False True 0 ''\n"
                   "'Ёжик ёлка' 999999.99 1999-12-31 True False 3190 'строка 0\\nстрока 1\\nстрока 2\\nстр'\n"
                   "True\n");
}

TEST(XbDbf, PythonDbfFileIsReadByEngine)
{
    CTempDir dir;
    int status = 0;
    std::string out = RunPython(dir, R"(
import dbf, datetime
t = dbf.Table('P.DBF', 'NAME C(20); QTY N(10,2); DT D; OK L; NOTE M', dbf_type='db3', codepage='cp866')
t.open(dbf.READ_WRITE)
t.append(('Привет', 12.5, datetime.date(2024, 1, 31), True, 'Длинный текст\nвторая'))
t.append(('abc', -3, None, False, ''))
t.append(('Ёлка', 0, datetime.date(2000, 2, 29), False, 'x' * 1500))
dbf.delete(t[1])
t.close()
)",
                                &status);
    ASSERT_EQ(status, 0) << out;

    CXbTable t;
    ASSERT_EQ(t.Open(dir.File("P.DBF"), XbOpenMode::ReadOnly), XB_OK);
    t.SetTranslate(true);
    // The second row is marked deleted, and the walk below would pass over it if such records were
    // hidden.
    t.SetHideDeleted(false);
    ASSERT_EQ(t.Fields().size(), 5u);
    EXPECT_EQ(t.Fields()[1].name, "QTY");
    EXPECT_EQ(t.Fields()[1].dec, 2);
    EXPECT_EQ(t.RecordCount(), 3u);

    struct Row {
        const char* name;
        const char* qty;
        const char* dt;
        const char* ok;
        bool deleted;
        std::string memo;
    };
    // Numbers are expected as stored text with two decimals, so the -3 appended above is "-3.00".
    // The last memo, of 1500 bytes, crosses block boundaries.
    const Row rows[] = {
        {"Привет", "12.50", "20240131", "T", false, "Длинный текст\nвторая"},
        {"abc", "-3.00", "", "F", true, ""},
        {"Ёлка", "0.00", "20000229", "F", false, std::string(1500, 'x')},
    };
    ASSERT_EQ(t.GoTop(), XB_OK);
    for (const Row& row : rows) {
        ASSERT_FALSE(t.Eof());
        EXPECT_EQ(Cp1251ToUtf8(Trim(FieldText(t, 0))), row.name);
        EXPECT_EQ(Trim(FieldText(t, 1)), row.qty);
        EXPECT_EQ(Trim(FieldText(t, 2)), row.dt);
        EXPECT_EQ(FieldText(t, 3), row.ok);
        EXPECT_EQ(t.IsDeleted(), row.deleted);
        std::string memo;
        EXPECT_EQ(t.ReadMemo(4, &memo), XB_OK);
        EXPECT_EQ(Cp1251ToUtf8(memo), row.memo);
        ASSERT_EQ(t.Skip(1), XB_OK);
    }
    EXPECT_TRUE(t.Eof());
    // Past the end the record number is one more than the count, here 3 + 1.
    EXPECT_EQ(t.RecNo(), 4u);
}

TEST(XbDbf, RecordsAndMemosSurviveReopen)
{
    CTempDir dir;
    const std::string path = dir.File("T.DBF");
    {
        CXbTable t;
        ASSERT_EQ(t.Create(path, SampleFields(), XbOpenMode::Exclusive), XB_OK);
        AppendSample(t, {"one", "1.00", "20200101", "T"}, "first memo");
        AppendSample(t, {"two", "2.00", "20200102", "F"}, "");
        ASSERT_EQ(t.GoTo(1), XB_OK);
        // Replaces a memo that already exists, and no Commit follows, so Close has to bring the
        // change to the file.
        ASSERT_EQ(t.WriteMemo(4, "changed memo"), XB_OK);
        ASSERT_EQ(t.Close(), XB_OK);
    }
    CXbTable t;
    ASSERT_EQ(t.Open(path, XbOpenMode::Shared), XB_OK);
    EXPECT_EQ(t.RecordCount(), 2u);
    // No GoTop is called: Open itself stands on the first record.
    EXPECT_EQ(Trim(FieldText(t, 0)), "one");
    std::string memo;
    ASSERT_EQ(t.ReadMemo(4, &memo), XB_OK);
    EXPECT_EQ(memo, "changed memo");
    ASSERT_EQ(t.Skip(1), XB_OK);
    EXPECT_EQ(Trim(FieldText(t, 1)), "2.00");
    ASSERT_EQ(t.ReadMemo(4, &memo), XB_OK);
    EXPECT_EQ(memo, "");
    // The file ends with the end-of-file byte right after the last record.
    std::string bytes = ReadFileBytes(path);
    // With five fields this is 192 bytes of header and descriptors, 1 terminator, two records of
    // 50 and the end byte, 294 in all.
    EXPECT_EQ(bytes.size(), 32u * 6 + 1 + 2 * t.RecordLength() + 1);
    EXPECT_EQ(bytes.back(), '\x1a');
}

TEST(XbDbf, CreateRefusesBadFieldListsAndExistingFiles)
{
    CTempDir dir;
    // Each list breaks one rule. The long name has 11 characters, N(5,4) leaves no room for a
    // digit before the point, and "A" and "a" count as the same name.
    const std::vector<std::vector<CXbField>> bad = {
        {},
        {XbF("", 'C', 5)},
        {XbF("TOOLONGNAME", 'C', 5)},
        {XbF("1ST", 'C', 5)},
        {XbF("A-B", 'C', 5)},
        {XbF("A", 'C', 0)},
        {XbF("A", 'N', 21)},
        {XbF("A", 'N', 5, 4)},
        {XbF("A", 'X', 5)},
        {XbF("A", 'C', 5), XbF("a", 'N', 3)},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        CXbTable t;
        EXPECT_EQ(t.Create(dir.File("B" + std::to_string(i) + ".DBF"), bad[i]), XB_ARGUMENT) << i;
    }
    CXbTable t;
    ASSERT_EQ(t.Create(dir.File("E.DBF"), {XbF("A", 'C', 5)}), XB_OK);
    ASSERT_EQ(t.Close(), XB_OK);
    // The file exists from the Create above, so this is refused as an open failure, not as a bad
    // argument.
    EXPECT_EQ(t.Create(dir.File("E.DBF"), {XbF("A", 'C', 5)}), XB_CANNOT_OPEN);
    EXPECT_EQ(t.Open(dir.File("MISSING.DBF"), XbOpenMode::Shared), XB_CANNOT_OPEN);
}

TEST(XbDbf, DamagedHeadersAreRefused)
{
    CTempDir dir;
    const std::string good = dir.File("G.DBF");
    {
        CXbTable t;
        ASSERT_EQ(t.Create(good, {XbF("NAME", 'C', 10), XbF("N", 'N', 5)}), XB_OK);
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        ASSERT_EQ(t.Close(), XB_OK);
    }
    const std::string bytes = ReadFileBytes(good);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Overwrites bytes in place without changing the length, so each damaged file differs from the
    // good one only in the patched bytes.
    auto patched = [&](size_t at, std::string with) {
        std::string b = bytes;
        b.replace(at, with.size(), with);
        return b;
    };
    // The good file has descriptors at 32 and 64, the terminator at 96, records of 16 bytes and a
    // count of 1. Numbers are little-endian: "\x20\x00" claims a 32-byte header, "\x09\x00" a
    // 9-byte record. Strings holding zero bytes are built with a length, or they would end at the
    // first zero.
    const Case cases[] = {
        {"empty file", ""},
        {"shorter than the fixed header", bytes.substr(0, 20)},
        {"cut inside the descriptors", bytes.substr(0, 50)},
        {"unknown version", patched(0, "\x30")},
        {"header length too small", patched(8, std::string("\x20\x00", 2))},
        {"header length beyond the file", patched(8, std::string("\xff\x7f", 2))},
        {"no terminator", patched(96, "\x41")},
        {"unknown field type", patched(32 + 11, "X")},
        {"field of width 0", patched(32 + 16, std::string(1, '\0'))},
        {"record length disagrees", patched(10, std::string("\x09\x00", 2))},
        {"more records counted than stored", patched(4, std::string("\x05\x00\x00\x00", 4))},
        {"unnamed field", patched(32, std::string(1, '\0'))},
        {"duplicate names", patched(64, std::string("NAME\0", 5))},
        {"name with a control byte", patched(33, "\x07")},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("BAD.DBF");
        WriteFileBytes(path, c.bytes);
        CXbTable t;
        EXPECT_EQ(t.Open(path, XbOpenMode::Shared), XB_BAD_HEADER) << c.what;
        // A refused Open must leave the object closed, not half open on the bad file.
        EXPECT_FALSE(t.IsOpen()) << c.what;
    }
}

TEST(XbDbf, NavigationWithDeletedRecordsHiddenAndShown)
{
    CTempDir dir;
    CXbTable t;
    // With no mode given the table is open exclusively, which Pack and Zap below require.
    ASSERT_EQ(t.Create(dir.File("N.DBF"), {XbF("K", 'C', 3)}), XB_OK);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        ASSERT_EQ(t.WriteRecord(std::string(1, i == 1 || i == 3 || i == 5 ? '*' : ' ') + "r" + std::to_string(i) + " "),
                  XB_OK);
    }
    ASSERT_EQ(t.Commit(), XB_OK);

    // Hidden: only records 2 and 4 are visible.
    ASSERT_EQ(t.GoTop(), XB_OK);
    EXPECT_EQ(t.RecNo(), 2u);
    EXPECT_FALSE(t.Bof());
    ASSERT_EQ(t.Skip(1), XB_OK);
    EXPECT_EQ(t.RecNo(), 4u);
    ASSERT_EQ(t.Skip(1), XB_OK);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 6u);
    // Going back from the end lands on the last visible record, 4, and not on the deleted 5.
    ASSERT_EQ(t.Skip(-1), XB_OK);
    EXPECT_EQ(t.RecNo(), 4u);
    // Moving back too far is no error: it stops at the first visible record and sets Bof.
    ASSERT_EQ(t.Skip(-5), XB_OK);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 2u);
    ASSERT_EQ(t.GoBottom(), XB_OK);
    EXPECT_EQ(t.RecNo(), 4u);
    ASSERT_EQ(t.GoTo(3), XB_OK); // a deleted record is reached by its number
    EXPECT_TRUE(t.IsDeleted());
    // Numbers outside the table also return XB_OK. They lead to the end position, where the record
    // buffer is all blanks.
    ASSERT_EQ(t.GoTo(0), XB_OK);
    EXPECT_TRUE(t.Eof());
    ASSERT_EQ(t.GoTo(99), XB_OK);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(std::string(t.RecordData(), t.RecordLength()), "    ");

    t.SetHideDeleted(false);
    ASSERT_EQ(t.GoTop(), XB_OK);
    EXPECT_EQ(t.RecNo(), 1u);
    // Deleted records now count as steps, so three from record 1 reach 4.
    ASSERT_EQ(t.Skip(3), XB_OK);
    EXPECT_EQ(t.RecNo(), 4u);
    ASSERT_EQ(t.GoBottom(), XB_OK);
    EXPECT_EQ(t.RecNo(), 5u);

    // Pack keeps 2 and 4, renumbered.
    ASSERT_EQ(t.Pack(), XB_OK);
    EXPECT_EQ(t.RecordCount(), 2u);
    ASSERT_EQ(t.GoTop(), XB_OK);
    EXPECT_EQ(std::string(t.RecordData(), 4), " r2 ");
    ASSERT_EQ(t.Skip(1), XB_OK);
    EXPECT_EQ(std::string(t.RecordData(), 4), " r4 ");
    ASSERT_EQ(t.Zap(), XB_OK);
    EXPECT_EQ(t.RecordCount(), 0u);
    ASSERT_EQ(t.GoTop(), XB_OK);
    EXPECT_TRUE(t.Eof());
    // An empty table is at both ends at once.
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(ReadFileBytes(dir.File("N.DBF")).size(), 32u + 32 + 1 + 1);
}

TEST(XbDbf, StructureOperationsNeedExclusive)
{
    CTempDir dir;
    CXbTable t;
    ASSERT_EQ(t.Create(dir.File("S.DBF"), {XbF("K", 'C', 3)}, XbOpenMode::Shared), XB_OK);
    EXPECT_EQ(t.Zap(), XB_EXCLUSIVE);
    EXPECT_EQ(t.Pack(), XB_EXCLUSIVE);
    EXPECT_EQ(t.Reindex(), XB_EXCLUSIVE);
    // A shared write needs the record's lock.
    ASSERT_EQ(t.AppendBlank(), XB_OK);
    // The append left the new record locked, so the lock is dropped to test a write without one.
    ASSERT_EQ(t.Unlock(), XB_OK);
    // Succeeds because it changes only the buffered record. The lock is checked at the Commit,
    // which then discards the change, so the buffer is blank again.
    ASSERT_EQ(t.WriteRecord(" abc"), XB_OK);
    EXPECT_EQ(t.Commit(), XB_NOT_LOCKED);
    EXPECT_EQ(std::string(t.RecordData(), 4), "    ");
    // Unlike WriteRecord, this checks the lock at once.
    EXPECT_EQ(t.DeleteMark(), XB_NOT_LOCKED);
    ASSERT_EQ(t.LockRecord(1), XB_OK);
    ASSERT_EQ(t.WriteRecord(" abc"), XB_OK);
    EXPECT_EQ(t.Commit(), XB_OK);
}

TEST(XbDbf, MemoFileMissingOrDamaged)
{
    CTempDir dir;
    const std::string path = dir.File("M.DBF");
    {
        CXbTable t;
        ASSERT_EQ(t.Create(path, {XbF("NOTE", 'M')}), XB_OK);
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        ASSERT_EQ(t.WriteMemo(0, "text"), XB_OK);
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        // The image is the mark and a 10-character block number. WriteRecord takes it as plain
        // text, so a bad number comes to light only in ReadMemo.
        ASSERT_EQ(t.WriteRecord(" 99999     "), XB_OK); // a block beyond the memo file
        ASSERT_EQ(t.AppendBlank(), XB_OK);
        ASSERT_EQ(t.WriteRecord(" 12x       "), XB_OK); // not a number
        ASSERT_EQ(t.Close(), XB_OK);
    }
    CXbTable t;
    // Bad block numbers do not stop the table from opening, and the intact memo of record 1 stays
    // readable.
    ASSERT_EQ(t.Open(path, XbOpenMode::Shared), XB_OK);
    std::string memo;
    EXPECT_EQ(t.ReadMemo(0, &memo), XB_OK);
    EXPECT_EQ(memo, "text");
    ASSERT_EQ(t.Skip(1), XB_OK);
    EXPECT_EQ(t.ReadMemo(0, &memo), XB_BAD_MEMO);
    ASSERT_EQ(t.Skip(1), XB_OK);
    EXPECT_EQ(t.ReadMemo(0, &memo), XB_BAD_MEMO);
    ASSERT_EQ(t.Close(), XB_OK);
    // Without its memo file a table that has a memo field cannot be opened at all, even for its
    // other data.
    std::filesystem::remove(dir.File("M.DBT"));
    EXPECT_EQ(t.Open(path, XbOpenMode::Shared), XB_CANNOT_OPEN);
}
