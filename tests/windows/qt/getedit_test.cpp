/*
 * Drives a CGetEdit with no dialog around it: key events go to the widget that Editor() returns,
 * and the checks read back its text, caret and selection, the status text, the typed value and the
 * two callbacks. The fixture puts a scripted UI in the host's place, so a message is recorded
 * under its number and stops nothing. The calculator and the look-up block are supplied by the
 * test that uses them.
 */
#include "windows/qt/getedit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "core/date.h"
#include "core/eval.h"
#include "core/msg.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"
#include "qt_test_support.h"

namespace {

class CPickingWindow : public CTypedInputWindow {
public:
    CValue BlockArgument() override { return CValue::FromInt(1); }
    bool CallWindow(int, const CValue&) override { return true; }
};

class GetEditTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // Two-digit years are read around 2026. The setting lives outside the fixture, so TearDown
        // has to put it back to 0 or later tests in the process would inherit it.
        SetDateWindowYear(2026);
    }
    void TearDown() override { SetDateWindowYear(0); }

    // Valid for a single-line field only: a multi-line one has a QPlainTextEdit, for which this
    // unchecked cast would be wrong.
    QLineEdit* Line(CGetEdit& edit) { return static_cast<QLineEdit*>(edit.Editor()); }

    CEval m_eval{"\\prog\\"};
    CScriptedUi m_ui;
    CHostUiScope m_scope{m_ui};
};

} // namespace

TEST_F(GetEditTest, DateTypingAndTheBadDateMessage)
{
    CGetEdit edit(nullptr, /*multiLine=*/false, /*password=*/false);
    int accepted = 0;
    edit.onAccepted = [&accepted] { ++accepted; };
    edit.SetFromValue(CValue::EmptyDate());
    EXPECT_EQ(Line(edit)->text(), "  .  .  ");

    // The point ends the day early: 5 becomes 05 and the caret lands at position 3, behind the
    // first separator.
    QTest::keyClicks(edit.Editor(), "5.");
    EXPECT_EQ(Line(edit)->text(), "05.  .  ");
    EXPECT_EQ(Line(edit)->cursorPosition(), 3);
    EXPECT_EQ(Utf8(edit.StatusText()), "Дата: 3 / 8");

    // Return fills the blank month and year with zeros, and 05.00.00 is no date, so the field
    // reports it instead of calling onAccepted.
    QTest::keyClick(edit.Editor(), Qt::Key_Return);
    EXPECT_EQ(Line(edit)->text(), "05.00.00");
    EXPECT_EQ(accepted, 0);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 779);
    EXPECT_EQ(Line(edit)->selectedText(), "05.00.00"); // all of it selected for typing over

    QTest::keyClicks(edit.Editor(), "070326");
    EXPECT_EQ(Line(edit)->text(), "07.03.26");
    // Backspace blanks the last digit but keeps its place in the mask.
    QTest::keyClick(edit.Editor(), Qt::Key_Backspace);
    EXPECT_EQ(Line(edit)->text(), "07.03.2 ");
    QTest::keyClicks(edit.Editor(), "5");
    QTest::keyClick(edit.Editor(), Qt::Key_Return);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(edit.Input().TextValue().ToDateKey(), "20250307");
}

TEST_F(GetEditTest, NumbersRefuseLettersAndTakeTheCommaAsPoint)
{
    CGetEdit edit(nullptr, false, false);
    edit.SetFromValue(CValue::FromNumber(12.5, 10, 2));
    edit.SelectAll();
    // The x is dropped and the comma starts the decimals, so 42,5 becomes 42.50, padded to the
    // width of ten.
    QTest::keyClicks(edit.Editor(), "4x2,5");
    EXPECT_EQ(Line(edit)->text(), "     42.50");
    int cancelled = 0;
    edit.onCancelled = [&cancelled] { ++cancelled; };
    QTest::keyClick(edit.Editor(), Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
}

TEST_F(GetEditTest, PasswordEchoAndLengthLimit)
{
    CGetEdit edit(nullptr, false, /*password=*/true);
    EXPECT_EQ(Line(edit)->echoMode(), QLineEdit::Password);
    // Five blanks are an empty value that still fixes the width at 5.
    edit.SetFromValue(CValue::FromText("     ", 'C'));
    QTest::keyClicks(edit.Editor(), "secret1");
    EXPECT_EQ(edit.Text(), "secre"); // a text field keeps to its width
    EXPECT_EQ(Utf8(edit.StatusText()), "Строка: 5 / 5");

    CGetEdit wrapped(nullptr, /*multiLine=*/true, false);
    EXPECT_TRUE(wrapped.IsMultiLine());
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(wrapped.Editor()), nullptr);
    wrapped.SetFromValue(CValue::FromText(Cp1251("Гвозди"), 'C'));
    EXPECT_EQ(Utf8(wrapped.Text()), "Гвозди");
}

TEST_F(GetEditTest, CalculatorAndLookupTextAreUndoable)
{
    const CCalculatorHook previous = SetCalculatorHook([](CValue& result) {
        result = CValue::FromText("123", 'C');
        return true;
    });
    CGetEdit edit(nullptr, false, false);
    edit.SetFromValue(CValue::FromText("abcdef    ", 'C'));
    Line(edit)->setCursorPosition(3);
    QTest::keyClick(edit.Editor(), Qt::Key_F11);
    EXPECT_EQ(edit.Text(), "abc123def");
    // One undo takes back the whole inserted result.
    QTest::keyClick(edit.Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.Text(), "abcdef");

    // A masked number: the result replaces all of it and is merged with the mask.
    CGetEdit number(nullptr, false, false);
    number.SetFromValue(CValue::FromNumber(5, 10, 2));
    QTest::keyClick(number.Editor(), Qt::Key_F11);
    EXPECT_EQ(Line(number)->text(), "    123.00");
    SetCalculatorHook(previous);

    // F10's look-up text replaces the selection (all of it, as step 4 says) and can be undone.
    CPickingWindow window;
    CEvalBlock search;
    // The block gets a step number in s: step 3 yields the text and step 4 answers .F., so xyz
    // replaces abcdef as a whole.
    ASSERT_TRUE(CompileCodeBlock("|w,s,v| IF(s = 3, 'xyz', IF(s = 4, .F., 5))", search));
    edit.Input().SetBlockWindow(&window);
    edit.Input().SetSearchBlock(&search);
    QTest::keyClick(edit.Editor(), Qt::Key_F10);
    EXPECT_EQ(edit.Text(), "xyz");
    QTest::keyClick(edit.Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.Text(), "abcdef");
}
