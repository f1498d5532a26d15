// Dialog 110 offscreen: Enter evaluates, Ctrl+Enter substitutes, the keypad's decimal key types a
// point, the decimals spin wraps and reformats, an error keeps the dialog open, a caller without
// substitution gets a disabled "Подставить".
#include "windows/qt/calcdlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "core/eval.h"
#include "core/msg.h"
#include "host/testing/scripted_ui.h"
#include "qt_test_support.h"
#include "windows/calc.h"

namespace {

class CalcDlgTest : public testing::Test {
protected:
    void SetUp() override { TestApp(); }

    CEval m_eval{"\\prog\\"};
    CScriptedUi m_ui;
    CHostUiScope m_scope{m_ui};
};

TEST_F(CalcDlgTest, EnterEvaluatesTheKeypadTypesAPointAndCtrlEnterSubstitutes)
{
    CCalculator calc(true);
    CCalcDlg dialog(nullptr, calc);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Калькулятор");
    EXPECT_TRUE(dialog.SubstituteButton()->isEnabled());
    QLineEdit* expression = dialog.Expression();
    EXPECT_EQ(expression->maxLength(), 300);
    QTest::keyClicks(expression, "1");
    // A layout whose keypad gives a comma still types a point.
    QTest::keyClick(expression, Qt::Key_Comma, Qt::KeypadModifier);
    QTest::keyClicks(expression, "5*3");
    EXPECT_EQ(expression->text(), "1.5*3");
    QTest::keyClick(expression, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Result()->text(), "4.50");
    EXPECT_TRUE(expression->hasFocus() || !QApplication::focusWidget());
    // The spin wraps and the result follows without a new evaluation.
    dialog.Decimals()->setValue(0);
    EXPECT_EQ(dialog.Result()->text(), "5");
    dialog.Decimals()->stepBy(-1);
    EXPECT_EQ(dialog.Decimals()->value(), 6);
    EXPECT_EQ(dialog.Result()->text(), "4.500000");
    dialog.Decimals()->stepBy(1);
    EXPECT_EQ(dialog.Decimals()->value(), 0);
    QTest::keyClick(expression, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(calc.m_confirmed);
    EXPECT_EQ(calc.m_value.ToDouble(), 4.5);
}

TEST_F(CalcDlgTest, AnErrorOrACallerWithoutSubstitutionKeepsTheDialogOpen)
{
    CCalculator calc(true);
    CCalcDlg dialog(nullptr, calc);
    dialog.show();
    QTest::keyClicks(dialog.Expression(), "2 *");
    QTest::keyClick(dialog.Expression(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Result()->text().isEmpty()); // the interpreter's error text
    EXPECT_TRUE(calc.m_error);
    EXPECT_FALSE(calc.m_confirmed);
    dialog.reject();

    CCalculator preview(false);
    CCalcDlg without(nullptr, preview);
    without.show();
    EXPECT_FALSE(without.SubstituteButton()->isEnabled());
    QTest::keyClicks(without.Expression(), "2*2");
    QTest::keyClick(without.Expression(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(without.isVisible());
    EXPECT_FALSE(preview.m_confirmed);
    QTest::keyClick(without.Expression(), Qt::Key_Escape);
    EXPECT_FALSE(without.isVisible());
    EXPECT_FALSE(preview.m_confirmed);
}

} // namespace
