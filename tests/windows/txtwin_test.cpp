// The text window over a table window's memo cell: the text comes in, Esc asks and stores or
// leaves the cell, Ctrl+Enter stores without asking, a store the other user's lock refuses keeps
// the window open with its text.
#include <gtest/gtest.h>

#include <string>

#include "core/dbfileops.h"
#include "core/dbtable.h"
#include "host/testing/scripted_frames.h"
#include "tests/windows/peer.h"
#include "tests/windows/txtwin_fixture.h"
#include "windows/findreplace.h"
#include "windows/txtwin.h"
#include "windows/wincmd.h"

namespace {

// The view maker is registered in the constructor, before a test body can open window 7, because
// the frame gets its view from it.
class TxtWinTest : public NotesTest {
protected:
    TxtWinTest() { UseScriptedTextView(); }
    // Gives null once window 7 has no frame, so a script that may have closed the window has to
    // check the frame or `m_open` first.
    CScriptedTextView* TextView()
    {
        return FrameOf(7) ? dynamic_cast<CScriptedTextView*>(FrameOf(7)->View()) : nullptr;
    }
};

} // namespace

TEST_F(TxtWinTest, TheCellsTextComesInAndEscWithYesStoresIt)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    // The checks sit in a script that runs only if the modal window opens. Without this flag the
    // test could pass over them unseen.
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
        // The answer is queued before the key is pressed, since the question comes up while the
        // command runs.
        Ui().AnswerYes();
        Press(kWcClose);
    });
    EXPECT_TRUE(ran);
    ASSERT_EQ(Ui().Questions().size(), 1u);
    EXPECT_EQ(Ui().Questions()[0].id, 762);
    EXPECT_NE(Ui().Questions()[0].text.find(Utf8ToCp1251("Текст был изменен")), std::string::npos);
    // The body is read through a second open of the table, so this checks what reached the file
    // and not what the window holds. Records count from 1 here, while GoToRow counts from 0.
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

    // No answer is queued this time, and the count of questions below runs over the whole test, so
    // it has to stay at 1.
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
    // Set on the table window before the memo is opened; the text window and its view take the
    // read-only state from there.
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
    // The other user locks record 1 before the memo is opened, so the first store in each case
    // meets the lock.
    ASSERT_TRUE(peer.Do("L 1"));
    struct Case {
        const char* name;
        int command;
    } cases[] = {{"Esc and Да", kWcClose}, {"Ctrl+Enter", kWcChoose}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop looks through all messages shown, so those of the previous case have to go
        // first.
        Ui().ClearRecords();
        EditMemo(*w, [&](CScriptedFrames&) {
            TextView()->SetCaret(0);
            TextView()->ReplaceSelection("typed ");
            // Answers are used up in order. Esc asks twice, whether to store and then whether to
            // retry, so it needs Yes and then No; Ctrl+Enter meets only the retry question.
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
            // Ctrl+Enter in both cases, as it stores without a question and no answer is left in
            // the queue.
            Press(kWcChoose);
            Drain();
            EXPECT_FALSE(Text()->m_open);
            // Locked again so that the record is held when the next step starts; the clean-up
            // script below has to unlock it itself.
            ASSERT_TRUE(peer.Do("L 1"));
        });
        EXPECT_EQ(StoredBody(1), "typed old first");
        // Back to the old text for the next case.
        EditMemo(*w, [&](CScriptedFrames&) {
            // Selects the 6 characters of "typed ", which the empty replacement then removes.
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

// Closing by the frame takes another way in than the Esc command, but has to keep the same rule: a
// failed store must not lose the text.
TEST_F(TxtWinTest, TheFrameCloseBoxAsksAndAStoreRefusedKeepsTheFrame)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    CPeer peer(Path("NOTES.DBF"), 0);
    ASSERT_TRUE(peer.Do("L 1"));
    EditMemo(*w, [&](CScriptedFrames&) {
        // No caret is set: a freshly opened text has it at 0, hence "xold first" below.
        TextView()->ReplaceSelection("x");
        Ui().AnswerYes();
        // Yes asks for the store, No declines to retry after the lock refuses it, and the frame
        // has to survive.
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

TEST_F(TxtWinTest, FindAndReplaceWorkOnTheText)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    EditMemo(*w, [&](CScriptedFrames&) {
        // Replaces all 9 characters of "old first" with a text that holds "first" three times,
        // once after a line break.
        TextView()->Select(0, 9);
        TextView()->ReplaceSelection("first line\r\nsecond first\r\nfirst");
        TextView()->SetCaret(0);
        CFindReplaceController find(*Text()->Frame(), /*replace=*/true);
        EXPECT_FALSE(find.IsColumnBound());
        // Upper case on purpose: the search has to match "first" regardless of case.
        find.findText = "FIRST";
        find.replaceText = "one";
        find.FindNext();
        EXPECT_EQ(TextView()->SelectionStart(), 0u);
        EXPECT_EQ(TextView()->SelectionEnd(), 5u);
        find.Replace();
        EXPECT_TRUE(find.Found()); // the next match is shown at once
        // The second match began at 19: 10 characters, the line break's 2 and "second " with 7.
        // Replacing "first" by "one" took away 2, which leaves 17.
        EXPECT_EQ(TextView()->SelectionStart(), 17u);
        TextView()->SetCaret(0);
        // One match was already replaced above, so two remain for the count in the message.
        find.ReplaceAll();
        ASSERT_FALSE(Ui().Messages().empty());
        EXPECT_EQ(Ui().Messages().back().text, Utf8ToCp1251("Сделано 2 замены"));
        find.findText = "none";
        find.FindNext();
        EXPECT_EQ(Ui().Messages().back().id, 769);
        Press(kWcChoose);
    });
    EXPECT_EQ(StoredBody(1), "one line\r\nsecond one\r\none");
}
