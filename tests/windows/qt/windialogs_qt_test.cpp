// The window menu's Qt dialogs, run through the Qt desktop's forms as the program registers them:
// filled from their models and written back on OK, offscreen.
#include "windows/qt/windialogs_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/qt/qt_ui.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"
#include "qt_test_support.h"
#include "windows/datawin.h"
#include "windows/tblwin.h"
#include "windows/windialogs.h"

namespace {

// Checks that the window menu's dialogs carry values from model to widgets and back. Each test
// loads a model from windows or system variables, runs it through Run inside WithDialog, and works
// on the live widgets in a step callback. The step has to end the dialog, by PressOk or reject,
// since the run returns only then. Afterwards the test reads the model, where the accepted values
// have landed. Messages go to the scripted desktop in m_ui, so a refusal does not stop the test.
class WinDialogsQtTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterWindowMenuDialogs();
    }
    // Looks a control up by its object name, "c" followed by the id the model uses for it. A
    // missing control is reported with its id and returned as nullptr, so tests that use one
    // repeatedly assert on it first.
    template <class T>
    static T* Widget(QDialog& d, int id)
    {
        auto* w = d.findChild<T*>(QString("c%1").arg(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    // Runs `run` while `step` works on the dialog once it is up; the picture goes to a file
    // (LARIMOS_SHOTS) for a look.
    static bool WithDialog(const std::function<bool()>& run, const std::function<void(QDialog&)>& step,
                           const char* shot)
    {
        // The timer is armed before the run because a modal dialog blocks the caller. With a zero
        // delay it fires as soon as the dialog's own event loop starts, and the step works inside
        // that loop. Both captures are copies, so they do not depend on the arguments.
        QTimer::singleShot(0, [step, shot] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (const char* dir = std::getenv("LARIMOS_SHOTS"))
                dialog->grab().save(QString("%1/%2.png").arg(dir, shot));
            step(*dialog);
        });
        // The form's own result is passed on: true after OK, false after a reject.
        return run();
    }
    static void PressOk(QDialog& d)
    {
        // The button is found by its caption, the one the desktop gives to OK; the search stops at
        // the first match so that it is clicked once.
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(HostButtons::kOk)) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no OK";
    }
    // The program's desktop for the dialog; the scripted one takes the messages.
    static bool Run(CHostForm& form) { return CQtUi().RunForm(form); }

    CEval m_eval{"\\prog\\"};
    CScriptedUi m_ui;
    // Declared after m_ui, so it is destroyed before the desktop it refers to.
    CHostUiScope m_scope{m_ui};
};

TEST_F(WinDialogsQtTest, PrintParametersShowTheModelAndRefuseAnOutOfRangePage)
{
    using M = CPrintParamsModel;
    const CSysVarHandles& v = SysVars();
    // The model is filled from these variables: 9999 turns up in the last page field and 2 in the
    // copies field.
    GetVariable(v.Pg_Start) = CValue::FromInt(1);
    GetVariable(v.Pg_Finish) = CValue::FromInt(9999);
    GetVariable(v.Copy_Print) = CValue::FromInt(2);
    GetVariable(v.Min_Page) = CValue::FromLogical(false);
    CDataWin window;
    CTblWin flat;
    flat.m_type = 2;
    CPrintParamsModel m;
    m.Load(&window, &flat); // in a print: without a form is the print's own choice
    const bool ok = WithDialog([&] { return Run(m); },
                               [](QDialog& d) {
                                   auto* first = Widget<QLineEdit>(d, M::kFirstPage);
                                   auto* last = Widget<QLineEdit>(d, M::kLastPage);
                                   ASSERT_TRUE(first && last);
                                   EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Параметры печати"));
                                   // The page fields start disabled because the dialog opens with
                                   // all pages chosen.
                                   EXPECT_FALSE(first->isEnabled());
                                   EXPECT_EQ(last->text(), "9999");
                                   EXPECT_EQ(Widget<QLineEdit>(d, M::kCopies)->text(), "2");
                                   EXPECT_FALSE(Widget<QCheckBox>(d, M::kWithoutForm)->isEnabled());
                                   Widget<QCheckBox>(d, M::kAllPages)->click(); // off: edits on
                                   EXPECT_TRUE(first->isEnabled());
                                   first->setText("7");
                                   // 5 lies below the first page just typed, so OK must refuse it;
                                   // the message's range starts at 7, not at 1.
                                   last->setText("5");
                                   PressOk(d);
                                   // Refused: our message, the focus on the last page.
                                   EXPECT_TRUE(d.isVisible());
                                   EXPECT_EQ(first->text(), "7");
                                   // 12 falls within 7 to 9999, so the second OK can close the
                                   // dialog.
                                   last->setText("12");
                                   Widget<QCheckBox>(d, M::kEconomy)->click();
                                   PressOk(d);
                               },
                               "dialog114");
    EXPECT_TRUE(ok);
    // One message for two presses of OK: the first was refused and the second went through
    // silently.
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(Utf8(m_ui.Messages()[0].text), "Введите целое число от 7 до 9999.");
    EXPECT_EQ(m.firstPage, 7);
    EXPECT_EQ(m.lastPage, 12);
    EXPECT_EQ(m.copies, 2);
    EXPECT_TRUE(m.economy);
    // Switching all pages off in the dialog is written back along with the page numbers.
    EXPECT_FALSE(m.allPages);
}

TEST_F(WinDialogsQtTest, WindowParametersOfATextWindowKeepTitlesAndFootersOff)
{
    using M = CWinParamsModel;
    CDataWin text;
    // Type 1 makes this the text window of the test, the case in which the headings and footers
    // boxes are disabled.
    text.m_type = 1;
    text.m_title = true;
    CWinParamsModel m;
    m.Load(text);
    const bool ok = WithDialog([&] { return Run(m); },
                               [](QDialog& d) {
                                   EXPECT_TRUE(Widget<QCheckBox>(d, M::kTitle)->isChecked());
                                   EXPECT_FALSE(Widget<QCheckBox>(d, M::kHeads)->isEnabled());
                                   EXPECT_FALSE(Widget<QCheckBox>(d, M::kFoots)->isEnabled());
                                   // The title starts on and auto size off, so one click on each
                                   // turns both round, and the checks after OK cover both
                                   // directions.
                                   Widget<QCheckBox>(d, M::kTitle)->click();
                                   Widget<QCheckBox>(d, M::kAutoSize)->click();
                                   PressOk(d);
                               },
                               "dialog112");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(m.title);
    EXPECT_TRUE(m.autoSize);
    EXPECT_FALSE(m.heads); // not the dialog's to change for this window
}

TEST_F(WinDialogsQtTest, ColoursChosenInTheCombosGoIntoTheModel)
{
    using M = CColorDlgModel;
    CTblWin w;
    w.m_type = 3;
    // Standard colour 15 is expected at combo index 15: the index in the list is the colour's
    // number.
    w.m_colors[kColorBack] = StandardColor(15);
    CColorDlgModel m;
    m.Load(w);
    // The same model is run twice. The first run is rejected, and the second still finds the
    // background at 15.
    bool cancelled = WithDialog([&] { return Run(m); },
                                [](QDialog& d) {
                                    auto* list = Widget<QListWidget>(d, M::kList);
                                    ASSERT_NE(list, nullptr);
                                    EXPECT_EQ(list->count(), 4);
                                    EXPECT_EQ(list->currentRow(), 0);
                                    d.reject();
                                },
                                "dialog111");
    EXPECT_FALSE(cancelled);
    const bool ok = WithDialog([&] { return Run(m); },
                               [](QDialog& d) {
                                   auto* list = Widget<QListWidget>(d, M::kList);
                                   auto* back = Widget<QComboBox>(d, M::kBack);
                                   ASSERT_TRUE(list && back);
                                   EXPECT_EQ(back->count(), 16);
                                   EXPECT_EQ(back->currentIndex(), 15);
                                   back->setCurrentIndex(9);
                                   // setCurrentIndex does not emit activated, which Qt keeps for a
                                   // choice made by the user, so the test emits it to have the new
                                   // colour taken over.
                                   emit back->activated(9);
                                   list->setCurrentRow(3); // the grid line: no background of its own
                                   EXPECT_FALSE(back->isEnabled());
                                   EXPECT_FALSE(Widget<QPushButton>(d, M::kOtherBack)->isEnabled());
                                   // The disabled combo goes on showing 9, the colour chosen for
                                   // the earlier entry.
                                   EXPECT_EQ(back->currentIndex(), 9);
                                   PressOk(d);
                               },
                               "dialog111-grid");
    EXPECT_TRUE(ok);
    // The colour went to entry 0, which was current when it was chosen, though row 3 was current
    // at OK.
    EXPECT_EQ(m.entries[0].back, StandardColor(9));
    // The model also keeps the list row that was current when the dialog closed.
    EXPECT_EQ(m.line, 3);
}

} // namespace
