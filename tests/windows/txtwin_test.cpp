// The text window over a table window's memo cell: the text comes in, Esc asks and stores or
// leaves the cell, Ctrl+Enter stores without asking, a store the other user's lock refuses keeps
// the window open with its text.
#include <gtest/gtest.h>

#include <string>

#include "core/dbfileops.h"
#include "core/dbtable.h"
#include "host/testing/scripted_frames.h"
#include "tests/windows/peer.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/txtwin.h"
#include "windows/wincmd.h"

namespace {

constexpr int kNotes = 26;

class TxtWinTest : public TblWinTest {
protected:
    TxtWinTest()
    {
        m_desktop.frames.RegisterViewMaker(kViewText, [](CHostFrame&, CHostViewClient& client) {
            auto view = std::make_unique<CScriptedTextView>();
            if (auto* window = dynamic_cast<CTxtWin*>(&client))
                window->AttachView(*view);
            return std::unique_ptr<CHostView>(std::move(view));
        });
    }

    // NOTES (NAME C(10), BODY M) with two records, window 40 on it with the memo in column 1, and
    // the text window 7.
    CTblWin* OpenNotes(bool readOnlyColumn = false)
    {
        CValue structure;
        structure.MakeArray(0);
        for (auto [name, type, width] : {std::tuple{"NAME", "C", 10}, std::tuple{"BODY", "M", 10}}) {
            CValue f;
            f.MakeArray(4);
            f.At(0).SetText(name);
            f.At(1).SetText(type);
            f.At(2).SetNumber(width, 0, 0);
            f.At(3).SetNumber(0, 0, 0);
            structure.ArrayAppend(f);
        }
        EXPECT_TRUE(CreateTableFromStructure(Path("NOTES.DBF"), structure, false));
        {
            CDbTable t;
            EXPECT_TRUE(t.Open(Path("NOTES.DBF"), "NOTES", true, false, 0));
            for (const char* name : {"first", "second"}) {
                EXPECT_TRUE(t.Append(false, false, nullptr, nullptr));
                t.PutText(0, name);
                EXPECT_TRUE(t.PutValueAt(1, CValue::FromMemo(std::string("old ") + name)));
                EXPECT_TRUE(t.Flush());
            }
            t.Close();
        }
        Define(kNotes, "NOTES", "NOTES", 0, nullptr, /*open=*/false);
        AddWindow(7, {{"W_HEAD", "Текст"}, {"W_TTYPE", "1"}});
        AddWindow(40, {{"W_HEAD", "Заметки"}, {"W_TTYPE", "2"}, {"W_BASES", "26,0"}});
        AddColumn(40, "  1", {{"CM_HEAD", "Имя"}, {"CM_NAME", "NAME"}, {"CM_TYPE", "C"}, {"CM_LEN", "10"}});
        AddColumn(40, "  2",
                  {{"CM_HEAD", "Текст"},
                   {"CM_NAME", "BODY"},
                   {"CM_TYPE", "M"},
                   {"CM_LEN", "10"},
                   {"CM_NEDIT", readOnlyColumn ? "T" : "F"}});
        Build();
        if (!Open(40))
            return nullptr;
        auto* w = dynamic_cast<CTblWin*>(Win(40));
        if (w) {
            w->GoToRow(0);
            w->m_col = 1;
        }
        return w;
    }

    CTxtWin* Text() { return dynamic_cast<CTxtWin*>(Win(7)); }
    CScriptedTextView* TextView()
    {
        return FrameOf(7) ? dynamic_cast<CScriptedTextView*>(FrameOf(7)->View()) : nullptr;
    }
    // The user's key in the text window, as its view posts it.
    void Press(int code) { m_desktop.frames.PostCommand(FrameOf(7), CommandId(code)); }

    // The memo of record `record` as another open reads it.
    std::string StoredBody(uint32_t record)
    {
        CDbTable t;
        EXPECT_TRUE(t.Open(Path("NOTES.DBF"), "OTHER", true, true, 0));
        t.GoTo(record, false);
        CValue v;
        t.GetValue(1, v);
        return std::string(v.TextView());
    }

    // Enter on the memo cell opens the text window modally; `script` runs inside it.
    void EditMemo(CTblWin& w, CScriptedFrames::CModalScript script)
    {
        m_desktop.frames.QueueModal(std::move(script));
        m_desktop.frames.PostCommand(FrameOf(40), CommandId(kWcEdit));
        Drain();
        w.GoToRow(0);
    }
};

} // namespace

TEST_F(TxtWinTest, TheCellsTextComesInAndEscWithYesStoresIt)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    bool ran = false;
    EditMemo(*w, [&](CScriptedFrames&) {
        ran = true;
        ASSERT_NE(TextView(), nullptr);
        EXPECT_EQ(TextView()->Text(), "old first");
        EXPECT_FALSE(TextView()->IsModified());
        EXPECT_EQ(Text()->Caller(), w);
        TextView()->SetCaret(9);
        TextView()->ReplaceSelection("\r\nnew line");
        // The status pane: "Текст: " with the caret's line and column from 1.
        EXPECT_EQ(Text()->GetStatusPosition(), 2);
        EXPECT_EQ(Text()->GetStatusTotal(), 9);
        Ui().AnswerYes();
        Press(kWcClose);
    });
    EXPECT_TRUE(ran);
    ASSERT_EQ(Ui().Questions().size(), 1u);
    EXPECT_EQ(Ui().Questions()[0].id, 762);
    EXPECT_NE(Ui().Questions()[0].text.find(Utf8ToCp1251("Текст был изменен")), std::string::npos);
    EXPECT_EQ(StoredBody(1), "old first\r\nnew line");
    EXPECT_FALSE(Text()->m_open);
    EXPECT_EQ(FrameOf(7), nullptr);
}

TEST_F(TxtWinTest, EscWithNoLeavesTheCellAndCtrlEnterStoresWithoutAsking)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    EditMemo(*w, [&](CScriptedFrames&) {
        TextView()->Select(0, 3);
        TextView()->ReplaceSelection("NEW");
        Ui().AnswerNo();
        Press(kWcClose);
    });
    EXPECT_EQ(StoredBody(1), "old first");
    EXPECT_FALSE(Text()->m_open);

    EditMemo(*w, [&](CScriptedFrames&) {
        TextView()->Select(0, 3);
        TextView()->ReplaceSelection("NEW");
        Press(kWcChoose);
    });
    EXPECT_EQ(Ui().Questions().size(), 1u); // only the first Esc asked
    EXPECT_EQ(StoredBody(1), "NEW first");
    EXPECT_FALSE(Text()->m_open);

    // Nothing changed: nothing asked, nothing written.
    EditMemo(*w, [&](CScriptedFrames&) { Press(kWcClose); });
    EXPECT_EQ(Ui().Questions().size(), 1u);
    EXPECT_EQ(StoredBody(1), "NEW first");
}

TEST_F(TxtWinTest, PasteIntoAReadOnlyTextGives500)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    w->m_readOnly = true;
    Ui().SetClipboardText("pasted");
    EditMemo(*w, [&](CScriptedFrames&) {
        EXPECT_TRUE(Text()->m_readOnly);
        EXPECT_TRUE(TextView()->IsReadOnly());
        m_desktop.frames.PostCommand(FrameOf(7), kIdPaste);
        Drain();
        ASSERT_EQ(Ui().Messages().size(), 1u);
        EXPECT_EQ(Ui().Messages()[0].id, 500);
        EXPECT_EQ(TextView()->Text(), "old first");
        Press(kWcClose);
    });
    EXPECT_FALSE(Text()->m_open);
}

TEST_F(TxtWinTest, AStoreTheOtherUsersLockRefusesKeepsTheWindowAndItsText)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    CPeer peer(Path("NOTES.DBF"), 0);
    ASSERT_TRUE(peer.Do("L 1"));
    struct Case {
        const char* name;
        int command;
    } cases[] = {{"Esc and Да", kWcClose}, {"Ctrl+Enter", kWcChoose}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ui().ClearRecords();
        EditMemo(*w, [&](CScriptedFrames&) {
            TextView()->SetCaret(0);
            TextView()->ReplaceSelection("typed ");
            if (c.command == kWcClose)
                Ui().AnswerYes();
            Ui().AnswerNo(); // "... занят в сети! Повторить?"
            Press(c.command);
            Drain();
            EXPECT_TRUE(Text()->m_open);
            ASSERT_NE(TextView(), nullptr);
            EXPECT_EQ(TextView()->Text(), "typed old first");
            EXPECT_TRUE(TextView()->IsModified());
            // The retry question was the word: no 500 on top of it.
            for (const CShownMessage& m : Ui().Messages())
                EXPECT_NE(m.id, 500);
            // Once the other user lets go, the store goes through.
            ASSERT_TRUE(peer.Do("U 1"));
            Press(kWcChoose);
            Drain();
            EXPECT_FALSE(Text()->m_open);
            ASSERT_TRUE(peer.Do("L 1"));
        });
        EXPECT_EQ(StoredBody(1), "typed old first");
        // Back to the old text for the next case.
        EditMemo(*w, [&](CScriptedFrames&) {
            TextView()->Select(0, 6);
            ASSERT_TRUE(peer.Do("U 1"));
            TextView()->ReplaceSelection("");
            Press(kWcChoose);
            Drain();
            ASSERT_TRUE(peer.Do("L 1"));
        });
        EXPECT_EQ(StoredBody(1), "old first");
    }
}

TEST_F(TxtWinTest, TheFrameCloseBoxAsksAndAStoreRefusedKeepsTheFrame)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    CPeer peer(Path("NOTES.DBF"), 0);
    ASSERT_TRUE(peer.Do("L 1"));
    EditMemo(*w, [&](CScriptedFrames&) {
        TextView()->ReplaceSelection("x");
        Ui().AnswerYes();
        Ui().AnswerNo();
        FrameOf(7)->UserClose();
        ASSERT_NE(FrameOf(7), nullptr);
        EXPECT_TRUE(Text()->m_open);
        EXPECT_EQ(TextView()->Text(), "xold first");
        // Нет at the question: the close goes on and the cell stays.
        Ui().AnswerNo();
        FrameOf(7)->UserClose();
        EXPECT_EQ(FrameOf(7), nullptr);
    });
    EXPECT_FALSE(Text()->m_open);
    EXPECT_EQ(StoredBody(1), "old first");
}
