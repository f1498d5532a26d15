// The value-input dialog over the typed input field, offscreen: dates and their message, hidden
// echo, a list of choices, a refusing callback and Cancel.
#include "windows/qt/inputdlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/date.h"
#include "core/eval.h"
#include "core/msg.h"
#include "host/form.h"
#include "host/testing/scripted_ui.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "tests/shell/desktop.h"
#include "host/testing/text.h"
#include "qt_test_support.h"
#include "windows/qt/getedit.h"
#include "xbase/codepage.h"

namespace {

// The scripted UI takes the messages, so a refused value can be checked by message number without
// a second box waiting for a click.
class InputDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        SetDateWindowYear(2026);
    }
    void TearDown() override { SetDateWindowYear(0); }

    // A date request in the form the dialog takes: the prompt in code page 1251, the value as
    // dd.mm.yy text.
    static CHostInputRequest DateRequest()
    {
        CHostInputRequest request;
        request.prompt = Utf8ToCp1251("Дата документа");
        request.kind = 'D';
        request.text = "14.03.26";
        return request;
    }
    // Needs a dialog with a typed single-line field; one built from choices has no Field() at all.
    QLineEdit* Line(CInputDlg& dialog) { return static_cast<QLineEdit*>(dialog.Field()->Editor()); }
    // Looks the button up by its caption. If no caption matches, nothing is clicked and the
    // failure shows up only in the checks that follow.
    void PressOk(CInputDlg& dialog)
    {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "ОК")
                button->click();
    }

    CEval m_eval{"\\prog\\"};
    CScriptedUi m_ui;
    CHostUiScope m_scope{m_ui};
};

TEST_F(InputDlgTest, ABadDateGives779AndKeepsTheDialogOpen)
{
    const CHostInputRequest request = DateRequest();
    CInputDlg dialog(nullptr, request);
    // Shown without a modal loop, so the test keeps control and can read result() after each key
    // or click.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Ввод Значения");
    EXPECT_EQ(Line(dialog)->text(), "14.03.26");
    // Six digits are enough because the points belong to the mask. 31 February can be typed in
    // full; it is refused only when OK asks for the value.
    QTest::keyClicks(dialog.Field()->Editor(), "310226");
    EXPECT_EQ(Line(dialog)->text(), "31.02.26");
    PressOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 779);
    EXPECT_EQ(Line(dialog)->selectedText(), "31.02.26");

    // The refused date is still selected, so the new digits replace it. Return in the field then
    // accepts as the OK button does.
    QTest::keyClicks(dialog.Field()->Editor(), "280226");
    QTest::keyClick(dialog.Field()->Editor(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Text(), "28.02.26");
}

TEST_F(InputDlgTest, APasswordIsNotShown)
{
    CHostInputRequest request;
    request.prompt = Utf8ToCp1251("Пароль");
    request.width = 10;
    request.password = true;
    CInputDlg dialog(nullptr, request);
    dialog.show();
    EXPECT_EQ(Line(dialog)->echoMode(), QLineEdit::Password);
    // Eleven characters go into a field of width ten, so the final 5 is lost.
    QTest::keyClicks(dialog.Field()->Editor(), "secret12345");
    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Text(), "secret1234"); // ten at most
}

// A password reaches only the caller's check and is wiped where the field held it: in the line
// edit's own buffer (a copy sharing it sees blanks) and in the field's rules.
TEST_F(InputDlgTest, APasswordGoesOnlyToItsCheckAndIsWipedInTheField)
{
    CHostInputRequest request;
    request.prompt = Utf8ToCp1251("Пароль");
    request.width = 10;
    CInputDlgUi ui;
    std::string seen;
    int uses = 0;
    // The callback gets a view, not a string of its own, so the text is copied for the check after
    // the loop.
    auto use = [&](std::string_view typed) {
        seen = typed;
        ++uses;
    };
    // OK comes first: it raises uses to 1, and the Cancel pass then has to leave it there. The
    // other order would fail the count in its first pass.
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        QString held;
        // Set up before InputSecret, which does not return until the dialog is closed. Both
        // branches below close it.
        WhenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<CInputDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(Line(*dialog)->echoMode(), QLineEdit::Password);
            QTest::keyClicks(dialog->Field()->Editor(), "tajna7");
            // Taken before the dialog closes and never modified here, so by Qt's implicit sharing
            // it keeps pointing at the line edit's own characters. A wipe that merely gave the
            // field a new string would leave tajna7 readable in it.
            held = Line(*dialog)->text();
            if (confirm)
                QTest::keyClick(dialog->Field()->Editor(), Qt::Key_Return);
            else
                dialog->reject();
        });
        // The return value tells OK from Cancel; the password itself is not returned.
        EXPECT_EQ(ui.InputSecret(request, use), confirm);
        EXPECT_EQ(uses, 1); // a cancel checks nothing
        EXPECT_EQ(held, QString(6, ' '));
    }
    EXPECT_EQ(seen, "tajna7");

    CGetEdit field(nullptr, /*multiLine=*/false, /*password=*/true);
    field.SetText("tajna7");
    const QString shared = static_cast<QLineEdit*>(field.Editor())->text();
    // The six characters are overwritten in place first and the field is emptied as well: the
    // shared copy shows six blanks, while both Text() calls give nothing.
    field.WipeText();
    EXPECT_EQ(shared, QString(6, ' '));
    EXPECT_TRUE(field.Text().empty());
    EXPECT_TRUE(field.Input().Text().empty());
}

TEST_F(InputDlgTest, ARefusingCallbackKeepsTheTextSelectedAndCancelLeavesTheValue)
{
    CHostInputRequest request;
    request.prompt = Utf8ToCp1251("Количество");
    request.kind = 'N';
    request.width = 8;
    request.decimals = 2;
    request.text = "5";
    int asked = 0;
    // Called with the field's text, which may be padded on the left; std::stod skips leading
    // blanks. For 250 the answer is false, so OK must not close the dialog.
    request.valid = [&asked](const std::string& text) {
        ++asked;
        return std::stod(text) < 100;
    };
    CInputDlg dialog(nullptr, request);
    dialog.show();
    EXPECT_EQ(Line(dialog)->text(), "    5.00");
    // Typing replaces the initial 5.00 instead of adding to it, so the callback sees 250.
    QTest::keyClicks(dialog.Field()->Editor(), "250");
    PressOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(asked, 1);
    // The refused number is selected from end to end, padding included, ready to be typed over.
    EXPECT_EQ(Line(dialog)->selectedText(), Line(dialog)->text());
    QTest::keyClick(dialog.Field()->Editor(), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(InputDlgTest, ChoicesAreAList)
{
    CHostInputRequest request;
    request.prompt = Utf8ToCp1251("Склад");
    // A request with choices gets a list in place of the typed field, and its text picks the entry
    // shown first, here the second one.
    request.choices = {Utf8ToCp1251("Основной"), Utf8ToCp1251("Розница")};
    request.text = Utf8ToCp1251("Розница");
    CInputDlg dialog(nullptr, request);
    dialog.show();
    ASSERT_NE(dialog.List(), nullptr);
    EXPECT_EQ(dialog.Field(), nullptr);
    EXPECT_EQ(dialog.List()->currentText(), "Розница");
    dialog.List()->setCurrentIndex(0);
    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The dialog returns the chosen entry's text in code page 1251, not its index.
    EXPECT_EQ(Cp1251ToUtf8(dialog.Text()), "Основной");
}

TEST_F(InputDlgTest, Picture)
{
    const CHostInputRequest request = DateRequest();
    CInputDlg dialog(nullptr, request);
    dialog.show();
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    const QImage image = dialog.grab().toImage();
    EXPECT_GT(image.width(), 300);
    if (const char* dir = std::getenv("LARIMOS_SHOTS"))
        image.save(QString(dir) + "/inputdlg.png");
}

TEST_F(InputDlgTest, APasswordFieldLeavesTheStatusPaneToTheActiveWindow)
{
    // Declared before the application so that it is destroyed after it.
    CTestDesktop desktop;
    CMainApp app;
    ASSERT_TRUE(app.OpenFrames(desktop));
    CMainFrame* main = app.MainFrame();
    ASSERT_NE(main, nullptr);
    for (bool password : {false, true}) {
        CHostInputRequest request;
        request.prompt = Utf8ToCp1251("Пароль");
        request.kind = 'C';
        // Ten blanks give both fields the same width, so the password flag is the only difference
        // between the passes.
        request.text = "          ";
        request.password = password;
        CInputDlg dialog(nullptr, request);
        dialog.show();
        // The focus events are sent by hand, so the result does not depend on the window system
        // activating the dialog.
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(dialog.Field()->Editor(), &in);
        // A plain field tells its caret and width; a password's would give away its length.
        EXPECT_EQ(main->ActiveInputField() != nullptr, !password) << password;
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(dialog.Field()->Editor(), &out);
        // Losing the focus has to clear the pane's field in both cases, or the frame would go on
        // pointing at a field whose dialog is about to be destroyed.
        EXPECT_EQ(main->ActiveInputField(), nullptr);
    }
}

// Esc in a dialog's number field cancels the dialog, as it does from any other control.
TEST_F(InputDlgTest, EscInATypedFieldOfAFormDialogCancelsIt)
{
    struct CCancelled : CHostForm {
        void OnCancel() override { cancelled = true; }
        bool cancelled = false;
    } form;
    form.caption = Utf8ToCp1251("Поля");
    CHostControl number;
    number.id = 1;
    number.kind = EHostControl::Number;
    number.label = Utf8ToCp1251("Левое:");
    number.value = "10.00";
    number.width = 6;
    number.decimals = 2;
    form.controls.push_back(number);
    bool seen = false;
    // Queued before RunForm, which blocks in its own event loop; the timer fires inside that loop,
    // when the dialog is the active modal widget.
    QTimer::singleShot(0, [&seen] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>(); // the typed field's editor
        ASSERT_NE(field, nullptr);
        seen = true;
        QTest::keyClick(field, Qt::Key_Escape);
        if (dialog->isVisible())
            dialog->reject(); // the test goes on either way
    });
    CInputDlgUi ui(nullptr);
    EXPECT_FALSE(ui.RunForm(form));
    // Shows that the key was really sent: a failed ASSERT inside the lambda leaves only the
    // lambda.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(form.cancelled);
}

} // namespace
