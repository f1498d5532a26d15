// Appending, deleting, recalling, packing and reindexing, zap and next numbers; the event sink at
// each of its points; the repair of a damaged index and the choice to end the program.
#include "tests/core/dbtable_util_test.h"

#include "core/array.h"
#include "xbase/keyexpr.h"
#include "xbase/ntx.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace {

// Records every call the table layer makes of its sink.
class CRecordingEvents : public CDbEvents {
public:
    void BindFields() override { calls.push_back("bind"); }
    void OnOpened() override { calls.push_back("opened"); }
    // Records whether the append was a copy. Its result decides whether the new record stays.
    bool OnAppend(bool copy, CValue*, CValue*) override
    {
        calls.push_back(copy ? "append copy" : "append");
        return allowAppend;
    }
    bool MayDelete() override
    {
        calls.push_back("may delete");
        return allowDelete;
    }
    bool GetKeyText(std::string& out) override
    {
        calls.push_back("key");
        // The same text for any record, so a key that comes from here can be told from one
        // computed out of the fields.
        out = "00003";
        return true;
    }
    std::vector<std::string> calls;
    bool allowAppend = true;
    bool allowDelete = true;
};

// Deleted records are passed over by the navigation itself, so this lists what a user would see.
// It ends at the end of file.
std::vector<std::string> VisibleCodes(CDbTable& t)
{
    std::vector<std::string> out;
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        out.push_back(t.GetText(0));
    return out;
}

} // namespace

TEST_F(DbTableTest, AppendsDeletesRecallsAndPacks)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));

    // A blank record is not all blanks: the number is stored as 0.00 and the logical field as F,
    // while text and date stay empty.
    ASSERT_TRUE(t.Append(false, true, nullptr, nullptr));
    EXPECT_EQ(t.GetRecNo(), 4u);
    EXPECT_EQ(t.GetRecordCount(), 4u);
    EXPECT_EQ(t.GetText(0), "     ");
    EXPECT_EQ(t.GetText(2), "    0.00");
    EXPECT_EQ(t.GetText(3), "        ");
    EXPECT_EQ(t.GetText(4), "F");

    t.GoTo(1, false);
    // The array covers the first two fields. The others keep what was copied from record 1, where
    // the table stands when Append is called.
    CValue init;
    init.MakeArray(2);
    init.At(0) = CValue::FromString("00005");
    init.At(1) = CValue::FromString(Cp1251("Копия").c_str());
    ASSERT_TRUE(t.Append(true, true, nullptr, &init));
    EXPECT_EQ(t.GetRecNo(), 5u);
    EXPECT_EQ(t.GetText(0), "00005");
    EXPECT_DOUBLE_EQ(t.GetNumber(2), 5); // copied from record 1

    t.GoTo(2, false);
    ASSERT_TRUE(t.Delete());
    EXPECT_TRUE(t.IsDeleted());
    // Record 2 with code 00001 is hidden but still in the file, so Recall can bring it back.
    EXPECT_EQ(VisibleCodes(t), (std::vector<std::string>{"00003", "00002", "     ", "00005"}));
    t.GoTo(2, false);
    ASSERT_TRUE(t.Recall());
    EXPECT_FALSE(t.IsDeleted());
    EXPECT_EQ(VisibleCodes(t).size(), 5u);

    t.GoTo(4, false);
    ASSERT_TRUE(t.Delete());
    // The blank record 4 was deleted above, so packing takes the count from five to four and 00005
    // moves up to its place.
    ASSERT_TRUE(t.Maintain(2)); // pack: exclusive for the while, then shared again
    EXPECT_TRUE(t.IsOpenedShared());
    EXPECT_EQ(t.GetRecordCount(), 4u);
    EXPECT_EQ(VisibleCodes(t), (std::vector<std::string>{"00003", "00001", "00002", "00005"}));
    EXPECT_TRUE(ui.Questions().empty());
}

TEST_F(DbTableTest, AppendAndDeleteBlocksDecide)
{
    MakeGoods(ThreeGoods());
    // The last two texts are the append and delete blocks. A new blank record has QTY 0, so QTY >
    // 100 refuses it, and the refused record remains in the file marked as deleted.
    CDbTable& t = Define(15, "B", 0, "|copy, v| QTY > 100", "1");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    EXPECT_FALSE(t.Append(false, true, nullptr, nullptr)); // .F. from the append block
    EXPECT_TRUE(t.IsDeleted());
    EXPECT_EQ(VisibleCodes(t).size(), 3u);
    t.GoTop(false);
    EXPECT_TRUE(t.Delete()); // a number from the delete block allows
}

TEST_F(DbTableTest, CallsItsSinkAtEachPointAndNeverOnAFieldWrite)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    auto events = std::make_unique<CRecordingEvents>();
    // Taken while the test still owns the sink. After the move the table owns it, and the
    // reference is good as long as the table keeps that sink.
    CRecordingEvents& sink = *events;
    t.SetEvents(std::move(events));
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"bind", "opened"}));
    sink.calls.clear();

    // Writing fields, flushing and moving must not call the sink, so the list has to stay empty.
    t.PutText(0, "00009");
    CValue v = CValue::FromDouble(3);
    t.PutValue(2, v);
    ASSERT_TRUE(t.Flush());
    t.Skip(1, false);
    EXPECT_TRUE(sink.calls.empty());

    ASSERT_TRUE(t.Append(true, true, nullptr, nullptr));
    t.GoTop(false);
    ASSERT_TRUE(t.Delete());
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"append copy", "may delete"}));
    sink.calls.clear();

    // Sink keys are asked only while the table says its sink supplies them.
    ASSERT_TRUE(t.CreateIndex(File("B").c_str(), "CODE", false));
    t.GoTop(false);
    std::string key;
    // With sink keys off the key is computed from the index and the sink hears nothing.
    t.GetCurrentKey(key);
    EXPECT_TRUE(sink.calls.empty());
    t.SetSinkKeys(true);
    // The sink answers 00003, which starts with 0000. One call is expected for one comparison.
    EXPECT_TRUE(t.KeyStartsWith("0000"));
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"key"}));
    t.SetSinkKeys(false);
    sink.calls.clear();

    // A scan that deletes through the sink, once per record.
    CValue method;
    // Makes a value that stands for the sink's delete method, which the scan then calls for each
    // record.
    sink.DeleteRecordMethod(method);
    t.SetOrder(0);
    // Of the four records, one was deleted above, so three are visited and MayDelete is asked
    // three times.
    EXPECT_EQ(t.Scan(CDbTable::CallSinkMethod, &method, nullptr, -1, true, false), 3);
    EXPECT_TRUE(VisibleCodes(t).empty());
    EXPECT_EQ(sink.calls.size(), 3u);
}

TEST_F(DbTableTest, AVetoedAppendStaysDeletedEvenWhenTheDeleteIsRefused)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    auto events = std::make_unique<CRecordingEvents>();
    // Both answers are no: the append is refused, and so is the delete that should remove the
    // refused record.
    events->allowAppend = false;
    events->allowDelete = false;
    CRecordingEvents& sink = *events;
    t.SetEvents(std::move(events));
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    EXPECT_FALSE(t.Append(false, true, nullptr, nullptr));
    EXPECT_EQ(sink.calls.back(), "may delete");
    // The table asks MayDelete but does not let its no bring the record back. Three records are
    // visible and four are in the file.
    EXPECT_TRUE(t.IsDeleted());
    EXPECT_EQ(VisibleCodes(t).size(), 3u);
    EXPECT_EQ(t.GetRecordCount(), 4u);
}

TEST_F(DbTableTest, ZapAndReindexNeedTheFileExclusive)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    ASSERT_TRUE(t.CreateIndex(File("B").c_str(), "CODE", false));
    // Zap is refused while the table is shared. Reindexing works from the shared state and keeps
    // both the index and the order.
    EXPECT_FALSE(t.Zap());
    ASSERT_TRUE(t.Maintain(1));
    EXPECT_EQ(t.GetIndexCount(), 1);
    EXPECT_EQ(t.GetOrder(), 1);
    t.Close();

    // The last argument false opens the file exclusively.
    ASSERT_TRUE(OpenTable(15, "B.DBF", 0, false));
    // The unsaved edit and the filter are left in place on purpose: Zap must drop both, or the
    // edit could reach the first record appended afterwards.
    t.PutText(0, "12345");
    ASSERT_TRUE(t.SetFilter("QTY > 1"));
    ASSERT_TRUE(t.Zap());
    EXPECT_FALSE(t.IsDirty());
    EXPECT_FALSE(t.FilterOn());
    EXPECT_EQ(t.GetRecordCount(), 0u);
    ASSERT_TRUE(t.Append(false, true, nullptr, nullptr));
    EXPECT_EQ(t.GetText(0), "     "); // nothing of the zapped record's edit
}

TEST_F(DbTableTest, NextNumberFollowsTheLastKey)
{
    CXbTable xb;
    ASSERT_EQ(xb.Create(File("D.DBF"), {XbF("NUM", 'C', 5)}), XB_OK);
    // The larger number is in the first record, so the result shows whether the last key or the
    // last record is used: 00042 from the key, 00008 from the record.
    for (const char* n : {" 00041", " 00007"}) {
        ASSERT_EQ(xb.AppendBlank(), XB_OK);
        ASSERT_EQ(xb.WriteRecord(n), XB_OK);
    }
    ASSERT_EQ(xb.Close(), XB_OK);
    CDbTable& t = Define(15, "D");
    ASSERT_TRUE(OpenTable(15, "D.DBF"));
    ASSERT_TRUE(t.CreateIndex(File("D").c_str(), "NUM", false));
    t.GoTo(2, false);
    CValue next;
    // Without a field name the number is only handed back, and the table returns to record 2 after
    // looking up the last key.
    ASSERT_TRUE(t.NextNumber(nullptr, false, &next, 1));
    EXPECT_EQ(next.TextView(), "00042");
    EXPECT_EQ(t.GetRecNo(), 2u);
    // With the field name and true the number is also put into NUM of the current record.
    ASSERT_TRUE(t.NextNumber("NUM", true, &next, 1));
    EXPECT_EQ(t.GetText(0), "00042");

    // An empty table numbers too.
    t.Close();
    // Zap needs the file exclusive, so the table is opened that way for it and shared again
    // afterwards.
    ASSERT_TRUE(OpenTable(15, "D.DBF", 0, false));
    ASSERT_TRUE(t.Zap());
    t.Close();
    ASSERT_TRUE(OpenTable(15, "D.DBF"));
    // There is no last key to count from in an empty table, so the value passed in holds the
    // starting text.
    CValue first = CValue::FromString("00000");
    EXPECT_TRUE(t.NextNumber("NUM", false, &first, 0));
}

TEST_F(DbTableTest, ADamagedIndexIsRebuiltWithoutAsking)
{
    std::vector<CGoodsRow> rows;
    // The rows keep pointers into these strings, so all the codes are made before the first row
    // refers to one.
    static std::vector<std::string> codes;
    codes.clear();
    for (int i = 0; i < 300; ++i) {
        char code[8];
        // The codes run down from 00300 to 00001, so key order is the reverse of record order and
        // the GoTop at the end can only give 00001 through the index.
        std::snprintf(code, sizeof code, "%05d", 300 - i);
        codes.push_back(code);
    }
    for (const std::string& c : codes)
        rows.push_back({c.c_str(), "Товар", 1, "20240101", false});
    MakeGoods(rows);
    CDbTable& t = Define(15, "B", 1);
    ASSERT_TRUE(t.Open(File("B.DBF"), "B", true, false, 0));
    ASSERT_TRUE(t.CreateIndex(File("B").c_str(), "CODE", false));
    t.Close();

    // Every page after the header gets an impossible key count.
    std::string ntx = ReadBytes(File("B.NTX"));
    // More than two pages are needed, the header and at least one to damage.
    ASSERT_GT(ntx.size(), 2048u);
    // A page is 1024 bytes and begins with its key count, low byte first. The bytes ff 7f make
    // 32767, more keys than a page can hold.
    for (size_t page = 1024; page + 1 < ntx.size(); page += 1024) {
        ntx[page] = '\xff';
        ntx[page + 1] = '\x7f';
    }
    std::ofstream(File("B.NTX"), std::ios::binary | std::ios::trunc) << ntx;

    ASSERT_TRUE(OpenTable(15, "B.DBF", 1));
    EXPECT_TRUE(t.Seek("00150", false));
    EXPECT_EQ(t.GetText(0), "00150");
    EXPECT_TRUE(ui.Questions().empty());
    // The repair needs the file for itself, so the table must be back in shared mode once it is
    // done.
    EXPECT_TRUE(t.IsOpenedShared());
    EXPECT_NE(ReadBytes(File("B.NTX")), ntx); // rebuilt
    t.GoTop(false);
    EXPECT_EQ(t.GetText(0), "00001");
}

TEST_F(DbTableTest, AnUnknownErrorOffersToEndTheProgram)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    int exits = 0;
    // Replaces the real exit with a counter, so that the choice to end the program can be tested
    // without ending the test.
    SetExitHandler([&] { ++exits; });
    std::string image = t.GetRecordBuffer();
    // A memo field holds ten characters in the record. The replacement has the same length, so the
    // rest of the image stays in place.
    image.replace(static_cast<size_t>(t.Fields()[5].offset), 10, "    xyzzy!");
    t.SetRecordText(image);
    ASSERT_TRUE(t.Flush()); // the memo field now names no block

    std::string text;
    ui.AnswerButton(1); // "Повторить": go on
    // Going on after the error counts as a read with an empty result, not as a failure.
    EXPECT_TRUE(t.GetMemo(5, text));
    EXPECT_TRUE(text.empty());
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].kind, EQuestionKind::Choice);
    EXPECT_EQ(ui.Questions()[0].buttons, (std::vector<std::string>{Cp1251("Повторить"), Cp1251("Отменить")}));
    EXPECT_EQ(ui.Questions()[0].defaultButton, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(ExitRequested());

    ui.AnswerButton(2); // "Отменить": the program ends through its exit command
    t.GetMemo(5, text);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(ExitRequested());
}

// A blank append builds its record while the engine still stands on the record before: the new
// record's memo is empty, not that record's text.
TEST_F(DbTableTest, ABlankAppendTakesNoMemoOfTheRecordBefore)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    t.GoTo(1, false);
    t.PutMemo(5, "note");
    ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
    ASSERT_TRUE(t.Flush());
    // Not empty beforehand, so a GetMemo that left the string alone would be noticed.
    std::string text = "x";
    EXPECT_TRUE(t.GetMemo(5, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(t.GetTrimmedText(5), "");
    // The memo of record 1 must still be there, neither moved to the new record nor cleared.
    t.GoTo(1, false);
    t.GetMemo(5, text);
    EXPECT_EQ(text, "note");
}

namespace {

// Meets an index error while the table is being reopened by a repair.
class CDamagedAgainEvents : public CDbEvents {
public:
    void OnOpened() override
    {
        // The first open passes quietly, and only the reopens made by the repair are counted and
        // answered with an error.
        if (!armed)
            return;
        ++reopens;
        // There is one error record for the whole engine, so this fills the same object that the
        // outer repair was started with.
        CDbErrorRecord& record = GetEngineErrorRecord();
        record.code = 5600;
        record.current = m_table;
        OnEngineError(record);
    }
    bool armed = false;
    int reopens = 0;
};

} // namespace

TEST_F(DbTableTest, ARepairInsideARepairDoesNotRecurse)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    auto events = std::make_unique<CDamagedAgainEvents>();
    CDamagedAgainEvents& sink = *events;
    t.SetEvents(std::move(events));
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    t.GoTo(2, false);
    // Armed only after the first open, so that the count covers the repair alone.
    sink.armed = true;
    ui.KeepAnswering(Cp1251("Повторить"));
    CDbErrorRecord& record = GetEngineErrorRecord();
    // Reports an index error by hand, with no damage in any file, so the repair runs its whole
    // course for this table.
    record.code = 5600;
    record.current = &t;
    OnEngineError(record);
    // The repair reopens twice (exclusive, then shared); each inner error is only shown.
    EXPECT_EQ(sink.reopens, 2);
    // One question for each inner error and none for the outer one. The table ends at record 2,
    // where it stood before.
    EXPECT_EQ(ui.Questions().size(), 2u);
    EXPECT_TRUE(t.RetryFlag());
    EXPECT_EQ(t.GetRecNo(), 2u);
    ui.StopKeeping();
}

TEST_F(DbTableTest, AChangeThatCannotBeWrittenIsNotReportedWritten)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    t.Close();
    // The buffer takes a change even while the table is closed. Flush has nowhere to write it and
    // must say so.
    t.SetRecordText(" 00009");
    EXPECT_FALSE(t.Flush());

    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    t.GoBottom(false);
    t.Skip(1, false);
    ASSERT_TRUE(t.IsEof());
    // At the end of file the buffer belongs to no stored record. Writing it must not add a fourth
    // one.
    t.PutText(0, "00009"); // the phantom record after the last
    EXPECT_FALSE(t.Flush());
    EXPECT_EQ(t.GetRecordCount(), 3u);
}

namespace {
// Counts down with each write, and the write that brings it to zero fails. With 1 the next write
// fails, and 0 lets all of them through.
int g_failWrites = 0;
ssize_t FailingWrite(int fd, const void* data, size_t len, off_t offset)
{
    if (g_failWrites > 0 && --g_failWrites == 0) {
        // The caller learns the reason from errno, as it would after a real pwrite to a full disk.
        errno = ENOSPC;
        return -1;
    }
    return ::pwrite(fd, data, len, offset);
}
} // namespace

TEST_F(DbTableTest, AFailedWriteIsReportedAndNotTakenForDone)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    t.PutText(0, "99999");
    // Installed after the open and removed right after the Flush, so the failure falls on the
    // write of the record.
    XbSetWriteFunction(FailingWrite);
    g_failWrites = 1;
    ui.AnswerButton(1);
    EXPECT_FALSE(t.Flush());
    XbSetWriteFunction(nullptr);
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].kind, EQuestionKind::Choice);
    // The refused edit is not kept for a later try: the buffer is read again from the file and is
    // no longer dirty.
    EXPECT_EQ(t.GetText(0), "00003"); // the record as stored
    EXPECT_FALSE(t.IsDirty());
}

TEST_F(DbTableTest, SwitchingToExclusiveKeepsThePlace)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    t.GoTo(3, false);
    bool changed = false;
    ASSERT_TRUE(t.SetExclusive(true, changed));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(t.IsOpenedShared());
    EXPECT_EQ(t.GetRecNo(), 3u);
    // The table is exclusive already, so changed must be false. It tells a caller whether there is
    // a mode to switch back from.
    ASSERT_TRUE(t.SetExclusive(true, changed));
    EXPECT_FALSE(changed);
    ASSERT_TRUE(t.SetExclusive(false, changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(t.IsOpenedShared());
}

TEST_F(DbTableTest, TypedKeyExpressionsAreChecked)
{
    MakeGoods(ThreeGoods());
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    // An empty expression is accepted, and a valid one gives no message either. The single message
    // below belongs to NOSUCH.
    EXPECT_TRUE(OnExprError(&t, ""));
    EXPECT_TRUE(OnExprError(&t, "CODE+NAME"));
    EXPECT_FALSE(OnExprError(&t, "NOSUCH"));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Ошибка в выражении:\nNOSUCH");
    // The check must not leave this table behind in the engine's error record.
    EXPECT_EQ(GetEngineErrorRecord().current, nullptr);
}

TEST_F(DbTableTest, TemporaryIndexGoesToTheWorkFolder)
{
    // The compared tail is 14 characters long, so only the folder WORK and the file name count,
    // whatever comes before them.
    EXPECT_EQ(TempIndexPath().substr(TempIndexPath().size() - 14), "/WORK/WTMP.NTX");
}

namespace {

uint32_t U32At(const std::string& s, size_t at)
{
    // The low byte comes first. Each byte goes through uint8_t because a char may be signed: ff
    // would otherwise widen to ffffffff and spoil the upper bytes.
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16
           | uint32_t(uint8_t(s[at + 3])) << 24;
}
// The reverse of U32At: 0x400 is stored as 00 04 00 00.
void PutU32At(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char(v >> (8 * i));
}
// Offset of item i of the page at `page` of an index file's bytes.
size_t NtxItem(const std::string& ntx, uint32_t page, int i)
{
    // After the two-byte key count comes a table of two-byte offsets, counted from the start of
    // the page. For item 1 they are at bytes 4 and 5 of the page. The item found there starts with
    // the number of its child page.
    return page + (uint8_t(ntx[page + 2 + 2 * size_t(i)]) | uint8_t(ntx[page + 3 + 2 * size_t(i)]) << 8);
}

struct CIndexDamage {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture anything and work on the bytes
    // they are given.
    void (*apply)(std::string& ntx);
};

const CIndexDamage kIndexDamages[] = {
    {"a cycle through the root",
     [](std::string& ntx) {
         // Bytes 4 to 7 of the header hold the position of the root page.
         const uint32_t root = U32At(ntx, 4);
         const uint32_t first = U32At(ntx, NtxItem(ntx, root, 0));
         // The first child now names the root as its own child, so a walk down the left side comes
         // round again and again.
         PutU32At(ntx, NtxItem(ntx, first, 0), root);
     }},
    {"two parents of one child",
     [](std::string& ntx) {
         const uint32_t root = U32At(ntx, 4);
         // Items 0 and 1 of the root now share a child. Its rows would come twice and those of the
         // lost child not at all.
         PutU32At(ntx, NtxItem(ntx, root, 1), U32At(ntx, NtxItem(ntx, root, 0)));
     }},
    {"an empty leaf",
     [](std::string& ntx) {
         uint32_t page = U32At(ntx, 4);
         // A child of 0 marks a leaf. Until one is reached the walk goes down through item 1, and
         // there the key count is set to 0.
         while (U32At(ntx, NtxItem(ntx, page, 0)) != 0)
             page = U32At(ntx, NtxItem(ntx, page, 1));
         ntx[page] = ntx[page + 1] = 0;
     }},
    {"a header with root 0", [](std::string& ntx) { PutU32At(ntx, 4, 0); }},
    {"a header with a bad signature", [](std::string& ntx) { ntx[0] = 'X'; }},
    {"a size not a multiple of the page", [](std::string& ntx) { ntx.append(100, '\0'); }},
};

} // namespace

// Each damage is found while the index is opened, walked or sought, never passed on as repeated or
// missing rows; the automatic reindex mends it and the table walks every record once.
TEST_F(DbTableTest, ADamagedIndexStructureIsFoundAndRebuilt)
{
    // The damages reach into the children of the root, so the index needs more than one page. 3000
    // keys of five characters are far more than 1024 bytes can hold.
    constexpr uint32_t kRows = 3000;
    {
        CXbTable xb;
        ASSERT_EQ(xb.Create(File("C.DBF"), {XbF("CODE", 'C', 5)}), XB_OK);
        for (uint32_t i = 1; i <= kRows; ++i) {
            char code[8];
            // 7919 shares no factor with 100000, so the 3000 codes are all different, and they are
            // out of order: record 1 gets 07919 and record 13 gets 02947.
            std::snprintf(code, sizeof code, " %05u", (i * 7919u) % 100000u);
            ASSERT_EQ(xb.AppendBlank(), XB_OK);
            ASSERT_EQ(xb.WriteRecord(code), XB_OK);
        }
        ASSERT_EQ(xb.CreateIndex(File("C.NTX"), "CODE"), XB_OK);
        ASSERT_EQ(xb.Close(), XB_OK);
    }
    const std::string whole = ReadBytes(File("C.NTX"));
    for (const CIndexDamage& damage : kIndexDamages) {
        SCOPED_TRACE(damage.what);
        // Each case starts from the intact bytes, so the damages do not add up.
        std::string ntx = whole;
        damage.apply(ntx);
        std::ofstream(File("C.NTX"), std::ios::binary | std::ios::trunc) << ntx;
        {
            // The engine reports it with an index code.
            CXbTable xb;
            ASSERT_EQ(xb.Open(File("C.DBF"), XbOpenMode::Shared), XB_OK);
            // Some damages show at the open and others during the walk. The loop therefore keeps
            // the first error from either.
            int err = xb.OpenIndex(File("C.NTX"));
            if (err == XB_OK)
                for (err = xb.GoTop(); err == XB_OK && !xb.Eof();)
                    err = xb.Skip();
            EXPECT_TRUE(XbIsIndexError(err)) << err;
        }
        CDbTable& t = Define(15, "C", 1);
        ASSERT_TRUE(OpenTable(15, "C.DBF", 1));
        std::set<uint32_t> seen;
        // The insert fails for a record seen before, which also stops a walk caught in a cycle.
        // The count below then shows that none is missing.
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            ASSERT_TRUE(seen.insert(t.GetRecNo()).second) << "record " << t.GetRecNo() << " twice";
        EXPECT_EQ(seen.size(), kRows);
        // The code need not be in the table. What matters is that the seek either finds it or ends
        // at the end of file.
        EXPECT_TRUE(t.Seek("02000", false) || t.IsEof());
        EXPECT_TRUE(ui.Questions().empty());
        EXPECT_TRUE(ui.Messages().empty());
        t.Close();
        ui.ClearRecords();
    }
}

TEST_F(DbTableTest, AMissingMemoFileIsReportedAsMissing)
{
    MakeGoods(ThreeGoods());
    std::filesystem::remove(File("B.DBT"));
    Define(15, "B");
    EXPECT_FALSE(OpenTable(15, "B.DBF"));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 541);
    // The message has to name the memo file, since B.DBF itself is there.
    EXPECT_NE(ui.Messages()[0].text.find("B.DBT"), std::string::npos);
    EXPECT_TRUE(ui.Questions().empty());
}

// An index that another program built with an UPPER of its own (ASCII letters only, Cyrillic left
// as it is) opens and walks in its stored order; the first change it cannot find the old entry
// for changes nothing in it, and the table layer rebuilds it with our keys and writes the change.
TEST_F(DbTableTest, AnIndexOfAnotherKeyComputationIsRebuiltAtItsFirstFailedUpdate)
{
    const std::vector<std::string> names = {"борис", "Анна", "вера", "Глеб", "zoe"};
    std::vector<CXbField> fields;
    {
        CXbTable xb;
        ASSERT_EQ(xb.Create(File("P.DBF"), {XbF("NAME", 'C', 10)}), XB_OK);
        // The images below are built in CP1251. With translation on, the engine stores them in
        // CP866.
        xb.SetTranslate(true);
        for (const std::string& n : names) {
            ASSERT_EQ(xb.AppendBlank(), XB_OK);
            std::string image = " " + Cp1251(n);
            image.resize(xb.RecordLength(), ' ');
            ASSERT_EQ(xb.WriteRecord(image), XB_OK);
        }
        // Copied before the close, because the key expression below is compiled against these
        // fields.
        fields = xb.Fields();
        ASSERT_EQ(xb.Close(), XB_OK);
    }
    {
        CXbTable xb;
        ASSERT_EQ(xb.Open(File("P.DBF"), XbOpenMode::Exclusive), XB_OK);
        CXbKeyExpr key;
        ASSERT_EQ(key.Compile("UPPER(NAME)", fields), XB_OK);
        const int fd = ::open(File("P.NTX").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        CNtxIndex ntx;
        ASSERT_EQ(ntx.Create(fd, std::move(key), false, false), XB_OK);
        CNtxKeyList keys(10);
        for (uint32_t r = 1; r <= names.size(); ++r) {
            ASSERT_EQ(xb.GoTo(r), XB_OK);
            // Skips the deletion mark. Translation was not turned on for this open, so these are
            // the CP866 bytes of the file.
            std::string k(xb.RecordData() + 1, 10);
            // Only the letters a to z change: zoe becomes ZOE, while борис stays in small letters,
            // where UPPER of this program gives БОРИС.
            for (char& c : k)
                c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
            keys.Add(k.data(), r);
        }
        ASSERT_EQ(ntx.Build(keys), XB_OK);
        ntx.Close();
        ::close(fd);
    }
    CDbTable& t = Define(15, "P", 1);
    ASSERT_TRUE(OpenTable(15, "P.DBF", 1));
    auto walk = [&] {
        std::vector<uint32_t> order;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            order.push_back(t.GetRecNo());
        return order;
    };
    // CP866 byte order of the stored keys: "ZOE", then "Анна" < "Глеб" < "борис" < "вера".
    EXPECT_EQ(walk(), (std::vector<uint32_t>{5, 2, 4, 1, 3}));
    // Kept to show that the index file is different after the update.
    const std::string stored = ReadBytes(File("P.NTX"));
    t.GoTo(1, false);
    // Record 1 was борис. Its old key is computed as БОРИС, which the index does not hold, so the
    // update fails and the rebuild begins.
    t.PutText(0, Cp1251("белла"));
    // Flush succeeds in spite of the failed update, with no question or message to the user.
    EXPECT_TRUE(t.Flush());
    EXPECT_TRUE(ui.Questions().empty());
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_NE(ReadBytes(File("P.NTX")), stored);
    // Rebuilt with our UPPER and holding the change: "ZOE", "АННА", "БЕЛЛА", "ВЕРА", "ГЛЕБ".
    EXPECT_EQ(walk(), (std::vector<uint32_t>{5, 2, 1, 3, 4}));
    t.GoTo(1, false);
    EXPECT_EQ(Utf8(t.GetTrimmedText(0)), "белла");
}
