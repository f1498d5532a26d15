// The Qt text view over the text window (typing, Esc with its question, a read-only paste) and the
// Qt find dialog, modeless over a table window.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "host/qt/qt_text.h"
#include "qt_test_support.h"
#include "tests/windows/txtwin_fixture.h"
#include "windows/qt/finddlg.h"
#include "windows/qt/txtview.h"

namespace {

// Runs the text editor and the find dialog with their Qt faces over the notes window. The
// constructor installs both makers, and the destructor puts the earlier find dialog maker back.
// The memo tests do their work in a callback given to EditMemo, where Editor finds the live view
// in frame 7; stored text and the closed state are checked after EditMemo returns. The find test
// needs no callback, since its dialog is modeless: the command is posted, drained, and the dialog
// is then used directly.
class TxtViewTest : public NotesTest {
protected:
    TxtViewTest()
    {
        TestApp();
        m_desktop.frames.RegisterViewMaker(kViewText, QtTextViewMaker());
        // The setter hands back the maker it replaces, and keeping it lets the destructor undo the
        // change for later tests.
        m_previous = SetFindDialogMaker(QtFindDialogMaker());
    }
    ~TxtViewTest() override { SetFindDialogMaker(m_previous); }

    // Gives nullptr when frame 7 is absent, has another kind of view or has no editor yet, so
    // callers assert before use. It also sizes and shows the widget before keys are sent.
    CTxtView* Editor()
    {
        auto* host = FrameOf(7) ? dynamic_cast<CQtTextView*>(FrameOf(7)->View()) : nullptr;
        if (!host || !host->Editor())
            return nullptr;
        host->Editor()->resize(420, 200);
        host->Editor()->show();
        QApplication::processEvents();
        return host->Editor();
    }

    CFindDialogMaker m_previous;
};

} // namespace

TEST_F(TxtViewTest, TypingInTheViewThenEscAsksAndStores)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    w->m_font = "-16;0;0;0;400;0;0;0;204;3;2;1;49;DejaVu Sans";
    // An assertion that fails in the callback leaves only the callback, and a callback that is not
    // called checks nothing; the flag proves that the editing really took place.
    bool ran = false;
    EditMemo(*w, [&](CScriptedFrames&) {
        ran = true;
        CTxtView* view = Editor();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->toPlainText(), QStringLiteral("old first"));
        EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // The caret goes to the end first, so that " more" follows "old first".
        view->moveCursor(QTextCursor::End);
        QTest::keyClicks(view, " more");
        QTest::keyClick(view, Qt::Key_Return); // breaks the line in the editor
        QTest::keyClick(view, Qt::Key_Left);   // a move: the editor's own
        // Left steps back over the new line break and Right returns, so "line" still begins the
        // second line.
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClicks(view, "line");
        Drain();
        EXPECT_TRUE(Text()->m_open);
        EXPECT_EQ(Text()->GetStatusPosition(), 2);
        EXPECT_EQ(Text()->GetStatusTotal(), 5);
        view->grab().save("/tmp/larimos_txtview.png");
        // The answer is set before Esc because the question comes up while the close is being
        // handled, with nobody there to reply.
        Ui().AnswerYes();
        QTest::keyClick(view, Qt::Key_Escape); // posted to the frame: the close with its question
    });
    EXPECT_TRUE(ran);
    ASSERT_EQ(Ui().Questions().size(), 1u);
    EXPECT_EQ(Ui().Questions()[0].id, 762);
    // The break typed in the view is stored as a carriage return and line feed pair.
    EXPECT_EQ(StoredBody(1), "old first more\r\nline");
    EXPECT_FALSE(Text()->m_open);
}

TEST_F(TxtViewTest, PastingIntoAReadOnlyViewGives500)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    // Set on the table window before the memo is opened, so the text view comes up read-only.
    w->m_readOnly = true;
    Ui().SetClipboardText("pasted");
    EditMemo(*w, [&](CScriptedFrames&) {
        CTxtView* view = Editor();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isReadOnly());
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        Drain();
        // The paste is answered with one message, and the text below shows that nothing was
        // inserted.
        ASSERT_EQ(Ui().Messages().size(), 1u);
        EXPECT_EQ(Ui().Messages()[0].id, 500);
        EXPECT_EQ(view->toPlainText(), QStringLiteral("old first"));
        // No answer is prepared for this Esc, as the text has not been changed.
        QTest::keyClick(view, Qt::Key_Escape);
    });
    EXPECT_FALSE(Text()->m_open);
}

TEST_F(TxtViewTest, TheFindDialogIsModelessOverATableWindow)
{
    CTblWin* w = OpenNotes();
    ASSERT_NE(w, nullptr);
    // The current column decides which field is searched; its title ends the dialog's caption.
    w->m_col = 0;
    m_desktop.frames.PostCommand(FrameOf(40), kIdReplace);
    Drain();
    CFindSlot& slot = w->Frame()->FindSlot();
    ASSERT_TRUE(slot.open);
    // The slot owns the dialog's controller, the controller leads to its Qt view, and the view to
    // the actual dialog.
    auto* controller = dynamic_cast<CFindReplaceController*>(slot.dialog.get());
    ASSERT_NE(controller, nullptr);
    CFindDialog* dialog = static_cast<CQtFindView*>(controller->View())->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->isVisible());
    // The caption is converted from Qt's Unicode to code page 1251 before comparing, because the
    // column title is held in that encoding.
    EXPECT_EQ(FromQt(dialog->windowTitle()), Utf8ToCp1251("Замена: Поле ") + w->Columns()[0].m_title);
    // No find text: the buttons are off.
    dialog->FindEdit()->clear();
    EXPECT_FALSE(dialog->FindNextButton()->isEnabled());
    EXPECT_FALSE(dialog->ReplaceAllButton()->isEnabled());
    QTest::keyClicks(dialog->FindEdit(), "sec");
    QTest::keyClicks(dialog->ReplaceEdit(), "2nd");
    EXPECT_TRUE(dialog->ReplaceAllButton()->isEnabled());
    dialog->resize(dialog->sizeHint());
    QApplication::processEvents();
    dialog->grab().save("/tmp/larimos_finddlg.png");
    QTest::mouseClick(dialog->ReplaceAllButton(), Qt::LeftButton);
    // The click runs its handler directly, so the replacement is finished here without a Drain.
    ASSERT_FALSE(Ui().Messages().empty());
    EXPECT_EQ(Ui().Messages().back().id, 770);
    // Only the matched part is replaced, not the whole name: "second" loses "sec" and becomes
    // "2ndond".
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"first", "2ndond"}));
    // The user closes it: the texts stay for the next dialog.
    QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(w->Frame()->FindDialogOpen());
    EXPECT_EQ(GetApp()->m_lastFindText, "sec");
    EXPECT_EQ(GetApp()->m_lastReplaceText, "2nd");
    QApplication::processEvents();
}
