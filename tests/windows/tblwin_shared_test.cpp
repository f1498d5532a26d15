// The table window on a table another process changes at the same time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/windows/peer.h"
#include "tests/windows/tblwin_fixture.h"

namespace {

// Drives window 30 while a peer process locks, edits, deletes or appends records in the same
// ITEMS.DBF. The editing tests start from OpenOnCherry, let the peer act after the editor has
// opened, then type 42 and accept, so the commit meets a file that changed under it. Results are
// read through a second open of the file as well as from the window's rows and footer. The last
// test checks that row walks and an export pick up appended records.
constexpr int kKeyEnter = 0x0D;

// Binary mode keeps the bytes untranslated, so two snapshots compare exactly; a file that cannot
// be opened gives an empty string.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TblWinSharedTest : public TblWinTest {
protected:
    // Window 30 open on "Апельсин" 2 (record 2), "Вишня" 3 (record 3), "Груша" 1 (record 1), the
    // cursor on Вишня's QTY with the editor open.
    CTblWin* OpenOnCherry()
    {
        MakeItems({{"Груша", 1}, {"Апельсин", 2}, {"Вишня", 3}});
        MakeWindow();
        CTblWin* w = Open30();
        if (!w)
            return nullptr;
        // Rows follow the NAME index, not record order: Апельсин, Вишня, Груша, so row 1 is record
        // 3.
        w->GoToRow(1);
        w->GoRight();
        View30()->PressKey(kKeyEnter);
        Drain();
        return w;
    }
};

} // namespace

TEST_F(TblWinSharedTest, ALockHeldElsewhereAsksAndYesStoresOnceItIsFree)
{
    CTblWin* w = OpenOnCherry();
    ASSERT_NE(w, nullptr);
    CPeer peer(Path("ITEMS.DBF"), 1);
    ASSERT_TRUE(peer.Do("L 3"));
    int asked = 0;
    Ui().Keep(
        [&](const CAskedQuestion& q) -> std::optional<CScriptedAnswer> {
            if (q.kind != EQuestionKind::YesNo)
                return std::nullopt;
            ++asked;
            // The lock must go before Yes is returned, so that the retry finds record 3 free and
            // one question is enough.
            peer.Do("U 3"); // the other user lets go while we are asked
            CScriptedAnswer a;
            a.kind = CScriptedAnswer::Yes;
            return a;
        },
        1);
    View30()->TypeText("42");
    View30()->Accept();
    EXPECT_EQ(asked, 1);
    EXPECT_DOUBLE_EQ(StoredQty(3), 42);
    EXPECT_FALSE(View30()->EditorOpen());
    // 1 + 2 + 42: the footer takes the new value in place of the old 3.
    EXPECT_EQ(w->m_columns[1].m_footer, "45.00");
}

TEST_F(TblWinSharedTest, NoStoresNothingAndTheEditorKeepsTheText)
{
    CTblWin* w = OpenOnCherry();
    ASSERT_NE(w, nullptr);
    CPeer peer(Path("ITEMS.DBF"), 1);
    ASSERT_TRUE(peer.Do("L 3"));
    // Queued beforehand, because the question comes up inside Accept.
    Ui().AnswerNo();
    View30()->TypeText("42");
    View30()->Accept();
    EXPECT_DOUBLE_EQ(StoredQty(3), 3);
    ASSERT_TRUE(View30()->EditorOpen());
    EXPECT_EQ(View30()->Editor().text, "42");
    EXPECT_EQ(w->m_mode, kModeEdit);
    EXPECT_EQ(w->m_columns[1].m_footer, "6.00");
    EXPECT_EQ(w->m_row, 1);
}

TEST_F(TblWinSharedTest, AnotherUsersCommitOfAnotherFieldIsKept)
{
    CTblWin* w = OpenOnCherry();
    ASSERT_NE(w, nullptr);
    CPeer peer(Path("ITEMS.DBF"), 1);
    // The name changes after the window has read the record, so writing back the whole old record
    // would undo it.
    ASSERT_TRUE(peer.Do("N 3 " + Utf8ToCp1251("Вишня спелая")));
    View30()->TypeText("42");
    View30()->Accept();
    CDbTable t;
    ASSERT_TRUE(t.Open(Path("ITEMS.DBF"), "OTHER", true, true, 0));
    t.GoTo(3, false);
    EXPECT_EQ(Cp1251ToUtf8(t.GetTrimmedText(0)), "Вишня спелая");
    EXPECT_DOUBLE_EQ(t.GetNumber(1), 42);
}

TEST_F(TblWinSharedTest, ARecordDeletedElsewhereTakesNoValue)
{
    CTblWin* w = OpenOnCherry();
    ASSERT_NE(w, nullptr);
    CPeer peer(Path("ITEMS.DBF"), 1);
    ASSERT_TRUE(peer.Do("D 3"));
    // Taken after the peer's deletion, so its mark does not count as a difference.
    const std::string before = FileBytes(Path("ITEMS.DBF"));
    View30()->TypeText("42");
    View30()->Accept();
    EXPECT_EQ(FileBytes(Path("ITEMS.DBF")), before); // nothing written, no other record touched
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Апельсин", "Груша"}));
    ASSERT_FALSE(Ui().Messages().empty());
    EXPECT_EQ(Cp1251ToUtf8(Ui().Messages().back().text), "Запись удалена другим пользователем; значение не записано.");
    // The deleted row's 3 leaves the sum of 6.
    EXPECT_EQ(w->m_columns[1].m_footer, "3.00");
}

TEST_F(TblWinSharedTest, RowsAppendedElsewhereComeOnceInWalksAndExports)
{
    MakeItems({{"Апельсин", 1}, {"Вишня", 2}});
    MakeWindow();
    CTblWin* w = Open30();
    ASSERT_NE(w, nullptr);
    CPeer peer(Path("ITEMS.DBF"), 1);
    ASSERT_TRUE(peer.Do("A " + Utf8ToCp1251("Яблоко") + " 5"));
    w->GoToRow(1);
    EXPECT_TRUE(w->GoNextRow()); // fetched, and the cursor stays
    EXPECT_EQ(w->m_row, 1);
    EXPECT_EQ(w->GetRowCount(), 3);

    // The new names sort after the existing ones, so each appended record belongs at the end of
    // the walk.
    ASSERT_TRUE(peer.Do("A " + Utf8ToCp1251("Ягода") + " 7"));
    std::vector<std::string> walked;
    // Name puts the row back after reading, so it does not disturb the walk.
    for (bool more = w->StepOutputRow(true); more; more = w->StepOutputRow(false))
        walked.push_back(Name(*w, w->m_row));
    EXPECT_EQ(walked, (std::vector<std::string>{"Апельсин", "Вишня", "Яблоко", "Ягода"}));

    ASSERT_TRUE(peer.Do("A " + Utf8ToCp1251("Ясень") + " 9"));
    w->GoToRow(0);
    ASSERT_TRUE(w->ExportDbf(Path("OUT.DBF")));
    CDbTable out;
    ASSERT_TRUE(out.Open(Path("OUT.DBF"), "OUT", false, true, 0));
    std::vector<std::string> exported;
    for (out.GoTop(false); !out.IsEof(); out.Skip(1, false))
        exported.push_back(Cp1251ToUtf8(out.GetTrimmedText(0)));
    EXPECT_EQ(exported, (std::vector<std::string>{"Апельсин", "Вишня", "Яблоко", "Ягода", "Ясень"}));
    // The view locks taken on the way are all released again.
    EXPECT_EQ(View30()->Locks(), 0);
}
