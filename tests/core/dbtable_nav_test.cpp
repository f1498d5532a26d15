// Navigation with the program's filter, seeks in every order, relations, records appended by
// others, and locks held by another process.
#include "tests/core/dbtable_util_test.h"
#include "tests/xbase/xbfault.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

class DbNavTest : public DbTableTest {
protected:
    // B.DBF with its three indexes B.NTX (CODE), B_.NTX (NAME), B__.NTX (DTOS(DAT)), open by number.
    CDbTable& OpenIndexedGoods()
    {
        // The table is first opened with no indexes, because their files do not exist yet. It is
        // then closed and opened again with three, so that the tests get indexes found by their
        // names. The checks are EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        MakeGoods(ThreeGoods());
        CDbTable& t = Define(15, "B", 3);
        EXPECT_TRUE(t.Open(File("B.DBF"), "B", true, false, 0));
        EXPECT_TRUE(t.CreateIndex(File("B").c_str(), "CODE", false));
        EXPECT_TRUE(t.CreateIndex(File("B_").c_str(), "NAME", false));
        EXPECT_TRUE(t.CreateIndex(File("B__").c_str(), "DTOS(DAT)", false));
        t.Close();
        EXPECT_TRUE(OpenTable(15, "B.DBF", 3));
        return t;
    }
};

// Collects CODE of each record that the current order and filter let through. It leaves the table
// at the end of file, so a caller must move before reading a record.
std::vector<std::string> Codes(CDbTable& t)
{
    std::vector<std::string> out;
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        out.push_back(t.GetText(0));
    return out;
}

} // namespace

TEST_F(DbNavTest, OpensItsIndexFilesByNameAndSeeksInEachOrder)
{
    CDbTable& t = OpenIndexedGoods();
    ASSERT_EQ(t.GetIndexCount(), 3);
    EXPECT_EQ(t.GetIndexNames()[0], File("B.NTX"));
    EXPECT_EQ(t.GetIndexNames()[1], File("B_.NTX"));
    EXPECT_EQ(t.GetIndexNames()[2], File("B__.NTX"));
    // Orders and keys are numbered from 1, with 0 for the file's own record order, while the list
    // of names above starts at 0.
    EXPECT_EQ(t.GetIndexKey(2), "NAME");

    t.SetOrder(1);
    EXPECT_EQ(Codes(t), (std::vector<std::string>{"00001", "00002", "00003"}));
    EXPECT_TRUE(t.Seek("00002", false));
    EXPECT_EQ(Utf8(t.GetTrimmedText(1)), "Вишня");
    // A seek that finds nothing leaves the table at the end of file, not at a neighbouring key.
    EXPECT_FALSE(t.Seek("00009", false));
    EXPECT_TRUE(t.IsEof());

    t.SetOrder(2); // Cyrillic keys: sought in the program's code page, stored in the file's
    EXPECT_TRUE(t.Seek(Cp1251("Яб"), false));
    EXPECT_EQ(t.GetText(0), "00003");
    EXPECT_TRUE(t.KeyStartsWith(Cp1251("Ябл")));
    // An empty prefix matches the current key when an index is in use. In order 0 there is no key,
    // so the same call below gives false.
    EXPECT_TRUE(t.KeyStartsWith(""));
    std::string key;
    // The key comes back in the program's code page and at its full length of 20, blanks included.
    t.GetCurrentKey(key);
    EXPECT_EQ(Utf8(key), "Яблоко              ");

    t.SetOrder(3);
    CValue date;
    date.SetDate(2024, 2, 12);
    // The date is sought in the form the index stores, 20240212 for DTOS(DAT).
    EXPECT_TRUE(t.SeekValue(date, false));
    EXPECT_EQ(t.GetText(0), "00001");

    t.SetOrder(0);
    EXPECT_FALSE(t.KeyStartsWith(""));
    EXPECT_EQ(Codes(t), (std::vector<std::string>{"00003", "00001", "00002"}));

    // Opening an index already open only switches to it; closing one of several leaves order 1.
    EXPECT_TRUE(t.OpenIndex(File("B_.NTX"), false));
    EXPECT_EQ(t.GetOrder(), 2);
    t.CloseIndex(0);
    EXPECT_EQ(t.GetIndexCount(), 2);
    EXPECT_EQ(t.GetOrder(), 1);
}

TEST_F(DbNavTest, MissingIndexFileFailsTheOpen)
{
    OpenIndexedGoods().Close();
    std::filesystem::remove(File("B_.NTX"));
    // Forgets the messages so far, so that the count below belongs to this open alone. One missing
    // index leaves the table closed as well.
    ui.ClearRecords();
    EXPECT_FALSE(OpenTable(15, "B.DBF", 3));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 541);
    EXPECT_FALSE(GetTableByNumber(15)->IsTableOpen());
}

TEST_F(DbNavTest, NavigatesWithAFilter)
{
    CDbTable& t = OpenIndexedGoods();
    t.SetOrder(1);
    // Record 1 with QTY 5 drops out. The other two remain and follow in the order of CODE.
    ASSERT_TRUE(t.SetFilter("QTY > 6"));
    EXPECT_EQ(Codes(t), (std::vector<std::string>{"00001", "00002"}));
    t.GoBottom(false);
    EXPECT_EQ(t.GetText(0), "00002");
    t.Skip(-1, false);
    EXPECT_EQ(t.GetText(0), "00001");
    const uint32_t at = t.GetRecNo();
    // The edit serves as a marker: it would be lost if the Skip(0) below read the record again.
    t.PutText(1, "X");
    t.Skip(0, false); // does nothing with a filter on, not even a reread
    EXPECT_EQ(t.GetRecNo(), at);
    EXPECT_EQ(t.GetTrimmedText(1), "X");
    t.ReadRecord(false);

    // A seek whose first match fails the filter goes on while the key still matches.
    EXPECT_FALSE(t.Seek("00003", false));
    ASSERT_TRUE(t.SetFilter("QTY > 100"));
    t.GoTop(false);
    EXPECT_TRUE(t.IsEof());

    EXPECT_FALSE(t.SetFilter("QTY >")); // does not compile
    // A refused expression leaves no filter at all: the earlier QTY > 100 is gone as well.
    EXPECT_FALSE(t.FilterOn());
    EXPECT_FALSE(t.SetFilter("QTY + 1")); // not logical
    EXPECT_FALSE(t.FilterOn());
    EXPECT_EQ(ui.Messages().back().id, 540);
    EXPECT_TRUE(t.SetFilter(""));
    EXPECT_EQ(Codes(t).size(), 3u);
}

TEST_F(DbNavTest, GoToReachesARecordAnotherOpenAppended)
{
    MakeGoods(ThreeGoods());
    Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    CDbTable& t = *GetTableByNumber(15);
    EXPECT_EQ(t.GetRecordCount(), 3u);
    t.GoTo(2, false);
    EXPECT_EQ(t.GetText(0), "00001");
    t.GoTo(2, false); // same record: no reread
    t.GoTo(0, false); // out of range: the current record again
    EXPECT_EQ(t.GetRecNo(), 2u);

    // A second, separate open of the same file appends record 4 while t has only seen three
    // records.
    CXbTable other;
    ASSERT_EQ(other.Open(File("B.DBF"), XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(other.AppendBlank(), XB_OK);
    std::string image(other.RecordLength(), ' ');
    // Offset 0 is the deletion mark, so CODE starts at 1.
    image.replace(1, 5, "00004");
    ASSERT_EQ(other.WriteRecord(image), XB_OK);
    ASSERT_EQ(other.Unlock(), XB_OK);
    // Number 4 is beyond the count t had read, so the file must be asked for its present size
    // before the number is treated as out of range like the 0 above.
    t.GoTo(4, false);
    EXPECT_EQ(t.GetRecNo(), 4u);
    EXPECT_EQ(t.GetText(0), "00004");
}

TEST_F(DbNavTest, FollowsARelation)
{
    MakeGoods(ThreeGoods());
    CXbTable lines;
    ASSERT_EQ(lines.Create(File("L.DBF"), {XbF("NUM", 'C', 3), XbF("CODE", 'C', 5)}), XB_OK);
    // Each image is one byte of deletion mark, NUM in three characters and CODE in five.
    for (const char* r : {" 1  00002", " 2  00003"}) {
        ASSERT_EQ(lines.AppendBlank(), XB_OK);
        ASSERT_EQ(lines.WriteRecord(r), XB_OK);
    }
    ASSERT_EQ(lines.Close(), XB_OK);
    CDbTable& goods = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    // The relation looks up its key in the goods table, so that table needs an index on CODE.
    ASSERT_TRUE(goods.CreateIndex(File("B").c_str(), "CODE", false));
    CDbTable& parent = Define(16, "L");
    ASSERT_TRUE(OpenTable(16, "L.DBF"));

    ASSERT_TRUE(parent.AddRelation("CODE", 15));
    // The same relation added again must not be kept twice.
    ASSERT_TRUE(parent.AddRelation("CODE", 15));
    EXPECT_EQ(parent.Relations().size(), 1u);
    // The first line has CODE 00002 and takes the goods table to Вишня. The second has 00003 and
    // takes it to Яблоко.
    parent.GoTop(true);
    EXPECT_EQ(Utf8(goods.GetTrimmedText(1)), "Вишня");
    parent.Skip(1, true);
    EXPECT_EQ(Utf8(goods.GetTrimmedText(1)), "Яблоко");
    // Moving the related table must not take the current mark away from the parent.
    EXPECT_TRUE(parent.IsCurrent());

    // The key is now 00001 whatever line the parent is on, so the goods table goes to Груша.
    ASSERT_TRUE(parent.AddRelation("'0000'+'1'", 15)); // an expression key
    parent.GoTop(true);
    EXPECT_EQ(Utf8(goods.GetTrimmedText(1)), "Груша");

    EXPECT_FALSE(parent.AddRelation("CODE", 99)); // no such table
    EXPECT_FALSE(goods.AddRelation("CODE", 16));  // back to the parent: a cycle
    EXPECT_FALSE(goods.AddRelation("CODE", 15));  // to itself
}

// A second process holds record 1 until told to let go.
class CLockHolder {
public:
    // Starts the second process and waits for its first byte, 'l' for a lock taken or 'n' for
    // none. The child then waits for a byte, unlocks, answers and waits for another byte before it
    // ends. If a pipe cannot be made, Locked stays false and the test stops at its check.
    explicit CLockHolder(const std::string& path)
    {
        if (::pipe(m_toChild) != 0 || ::pipe(m_toParent) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // The table is opened after the fork, so the lock belongs to the child and not to the
            // test.
            CXbTable xb;
            char c = 'n';
            if (xb.Open(path, XbOpenMode::Shared) == XB_OK && xb.LockRecord(1) == XB_OK)
                c = 'l';
            (void)!::write(m_toParent[1], &c, 1);
            (void)!::read(m_toChild[0], &c, 1);
            c = xb.Unlock() == XB_OK ? 'u' : 'e';
            (void)!::write(m_toParent[1], &c, 1);
            (void)!::read(m_toChild[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        // A read that fails or ends early counts as no lock, just as 'n' does.
        m_locked = ::read(m_toParent[0], &c, 1) == 1 && c == 'l';
    }
    ~CLockHolder()
    {
        Release();
        char c = 'x';
        (void)!::write(m_toChild[1], &c, 1);
        int status = 0;
        if (m_pid > 0)
            ::waitpid(m_pid, &status, 0);
        for (int fd : {m_toChild[0], m_toChild[1], m_toParent[0], m_toParent[1]})
            ::close(fd);
    }
    bool Locked() const { return m_locked; }
    // Returns once the other process has let go.
    void Release()
    {
        // The destructor calls this again, so a second call must do nothing.
        if (!m_locked)
            return;
        // The child answers only after its Unlock, so waiting for that byte ensures the lock is
        // gone before the caller tries again.
        char c = 'r';
        (void)!::write(m_toChild[1], &c, 1);
        (void)!::read(m_toParent[0], &c, 1);
        m_locked = false;
    }

private:
    int m_toChild[2] = {-1, -1};
    int m_toParent[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_locked = false;
};

TEST_F(DbNavTest, ALockedRecordAsksToRetry)
{
    MakeGoods(ThreeGoods());
    Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    CDbTable& t = *GetTableByNumber(15);
    CLockHolder holder(File("B.DBF"));
    ASSERT_TRUE(holder.Locked());

    // No: the lock is given up and the edit of the record is dropped.
    t.PutText(0, "99999");
    // Answers are queued before the call that asks, since the question comes up inside Flush.
    ui.AnswerNo();
    EXPECT_FALSE(t.Flush());
    ASSERT_EQ(ui.Questions().size(), 1u);
    const CAskedQuestion& q = ui.Questions()[0];
    EXPECT_EQ(q.defaultButton, 1);
    EXPECT_NE(Utf8(q.text).find("занят в сети!"), std::string::npos);
    EXPECT_NE(Utf8(q.text).find("Товары"), std::string::npos);
    // The question about another try must be the very end of the text, not just somewhere in it.
    EXPECT_EQ(Utf8(q.text).rfind("\nПовторить?"), Utf8(q.text).size() - std::string("\nПовторить?").size());
    // The record is read back from the file, so the 99999 is gone.
    EXPECT_EQ(t.GetText(0), "00003");

    // A refused file lock keeps the edit.
    t.PutText(0, "77777");
    ui.AnswerNo();
    EXPECT_FALSE(t.Lock(false));
    EXPECT_TRUE(t.IsDirty());
    EXPECT_EQ(t.GetText(0), "77777");

    // Yes, once the other process has let go: the write goes through.
    ui.Keep(
        [&](const CAskedQuestion&) {
            holder.Release();
            CScriptedAnswer yes;
            yes.kind = CScriptedAnswer::Yes;
            return std::optional<CScriptedAnswer>(yes);
        },
        1);
    EXPECT_TRUE(t.Flush());
    EXPECT_EQ(ui.Questions().size(), 3u);
    // Reopening shows that 77777 reached the file and is not just in the buffer.
    t.Close();
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    EXPECT_EQ(t.GetText(0), "77777");
}

TEST_F(DbNavTest, ABusyFileAsksOnOpenWhileTheAnswerIsYes)
{
    MakeGoods(ThreeGoods());
    CXbTable exclusive;
    ASSERT_EQ(exclusive.Open(File("B.DBF"), XbOpenMode::Exclusive), XB_OK);
    Define(15, "B");
    // Each Yes leads to another attempt and another question. The No to the third one ends the
    // open.
    ui.AnswerYes().AnswerYes().AnswerNo();
    EXPECT_FALSE(OpenTable(15, "B.DBF"));
    EXPECT_EQ(ui.Questions().size(), 3u);
    EXPECT_NE(Utf8(ui.Questions()[0].text).find("Повторить?"), std::string::npos);

    // A stale Yes from before does not make the next open loop.
    GetTableByNumber(15)->SetRetryFlag(true);
    ui.AnswerNo();
    EXPECT_FALSE(OpenTable(15, "B.DBF"));
    EXPECT_EQ(ui.Questions().size(), 4u);
    EXPECT_EQ(exclusive.Close(), XB_OK);
    EXPECT_TRUE(OpenTable(15, "B.DBF"));
}

TEST_F(DbNavTest, ALockThatCannotBeHadShowsWhyAndAsksNothing)
{
    MakeGoods(ThreeGoods());
    Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    CDbTable& t = *GetTableByNumber(15);
    {
        // While this object lives, lock calls fail with ENOLCK. The two Lock calls and the open
        // give one message each, three in all, and no question, because trying again would not
        // help.
        CXbLockFault fault(ENOLCK);
        EXPECT_FALSE(t.Lock(true));
        EXPECT_FALSE(t.Lock(false));
        t.Close();
        EXPECT_FALSE(OpenTable(15, "B.DBF"));
    }
    EXPECT_TRUE(ui.Questions().empty());
    ASSERT_EQ(ui.Messages().size(), 3u);
    for (const CShownMessage& m : ui.Messages()) {
        EXPECT_EQ(Utf8(m.text).find("Блокировки не поддерживаются файловой системой: "), 0u) << Utf8(m.text);
        EXPECT_NE(m.text.find("B.DBF"), std::string::npos);
    }
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    EXPECT_TRUE(t.Lock(true));
}

TEST_F(DbNavTest, LocksOfExclusiveAndReadOnlyTables)
{
    MakeGoods(ThreeGoods());
    Define(15, "B");
    CDbTable& t = *GetTableByNumber(15);
    // The third argument opens shared and the fourth read-only. An exclusive table grants its
    // lock, while a read-only one refuses it.
    ASSERT_TRUE(t.Open(File("B.DBF"), "B", false, false, 0));
    EXPECT_TRUE(t.Lock(true));
    t.Close();
    ASSERT_TRUE(t.Open(File("B.DBF"), "B", true, true, 0));
    EXPECT_FALSE(t.Lock(true));
}

TEST_F(DbNavTest, ScansAndReplacesWhileTheKeyMatches)
{
    CDbTable& t = OpenIndexedGoods();
    t.SetOrder(0);
    t.GoTo(2, false);
    CValue cond = CValue::FromString("QTY < 10");
    // The scan gives true only if the condition holds for the records it walks. The pear's QTY is
    // not below 10, so it ends there and returns to record 2.
    EXPECT_FALSE(t.ScanWhere(cond, nullptr, -1, true)); // stops at the pear
    EXPECT_EQ(t.GetRecNo(), 2u);                        // and comes back
    CValue all = CValue::FromString(".T.");
    // Whatever order the walk uses, the table is back in its own order 0 afterwards.
    EXPECT_TRUE(t.ScanWhere(all, nullptr, 1, true));
    EXPECT_EQ(t.GetOrder(), 0);
    CValue block;
    ASSERT_TRUE(eval.Compile(".T.", block));
    EXPECT_EQ(t.Scan(CDbTable::ScanCodeBlock, &block, nullptr, -1, true, true), 1);
    // Each scan must end the busy state it began, also the one that stopped early.
    EXPECT_EQ(ui.BusyDepth(), 0);

    // Non-text values are written in their text form.
    t.SetOrder(1);
    // Order 1 makes CODE the key, and all three codes begin with 0000, so every NAME is replaced.
    // The number keeps its width of 5.
    CValue number = CValue::FromNumber(4, 5, 0);
    EXPECT_TRUE(t.ReplaceWhileKeyByName("NAME", "0000", number));
    t.SetOrder(0);
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        EXPECT_EQ(t.GetTrimmedText(1), "    4"); // as a character field takes a number
}

TEST_F(DbNavTest, LongWalksPollEscEveryHundredRecords)
{
    // The rows store pointers into these strings, so the list is complete before the first row is
    // made. Growing it later could move the strings.
    std::vector<std::string> codes;
    for (int i = 0; i < 250; ++i)
        codes.push_back(std::to_string(10000 + i));
    std::vector<CGoodsRow> rows;
    for (const std::string& c : codes)
        rows.push_back({c.c_str(), "Товар", 1, "20240101", false});
    MakeGoods(rows);
    CDbTable& t = Define(15, "B");
    ASSERT_TRUE(OpenTable(15, "B.DBF"));
    ui.PressEsc(1); // found by the second poll
    int counter = 0;
    int walked = 0;
    // The counter goes up with each call and the keyboard is polled at 100 and at 200. The 200th
    // call moves from record 200 to 201 and then returns false because of Esc, so the loop body
    // has run 199 times.
    while (t.SkipWithProgress(counter, false))
        ++walked;
    EXPECT_EQ(counter, 200);
    EXPECT_EQ(walked, 199);
    EXPECT_EQ(ui.Polls(), 2);
    EXPECT_EQ(t.GetRecNo(), 201u);
}

TEST_F(DbNavTest, AnUnreadableIndexHeaderIsShownOnceAndFailsTheOpen)
{
    OpenIndexedGoods().Close();
    std::string ntx = ReadBytes(File("B_.NTX"));
    // The key expression too: a damaged header with a readable key is rebuilt instead.
    ntx.replace(0, 300, std::string(300, '\xee'));
    std::ofstream(File("B_.NTX"), std::ios::binary | std::ios::trunc) << ntx;
    // Button 1 is pressed, yet the open fails and asks no second time.
    ui.AnswerButton(1);
    EXPECT_FALSE(OpenTable(15, "B.DBF", 3));
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].kind, EQuestionKind::Choice);
    EXPECT_FALSE(GetTableByNumber(15)->IsTableOpen());
}
