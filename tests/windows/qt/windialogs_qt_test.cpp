// The window menu's Qt dialogs filled from their models and written back on OK, offscreen.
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
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"
#include "qt_test_support.h"
#include "windows/datawin.h"
#include "windows/tblwin.h"
#include "windows/windialogs.h"

namespace {

class WinDialogsQtTest : public testing::Test {
protected:
    void SetUp() override { TestApp(); }

    // Runs `run` while `step` works on the dialog once it is up; the picture goes to a file
    // (LARIMOS_SHOTS) for a look.
    static bool WithDialog(const std::function<bool()>& run, const std::function<void(QDialog&)>& step,
                           const char* shot)
    {
        QTimer::singleShot(0, [step, shot] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (const char* dir = std::getenv("LARIMOS_SHOTS"))
                dialog->grab().save(QString("%1/%2.png").arg(dir, shot));
            step(*dialog);
        });
        return run();
    }
    static QCheckBox* CheckNamed(QDialog& d, const char* text)
    {
        for (QCheckBox* box : d.findChildren<QCheckBox*>())
            if (box->text() == QString::fromUtf8(text))
                return box;
        ADD_FAILURE() << text;
        return nullptr;
    }
    static void PressOk(QDialog& d)
    {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == "OK") {
                b->click();
                return;
            }
        ADD_FAILURE() << "no OK";
    }

    CEval m_eval{"\\prog\\"};
    CScriptedUi m_ui;
    CHostUiScope m_scope{m_ui};
};

TEST_F(WinDialogsQtTest, PrintParametersShowTheModelAndRefuseAnOutOfRangePage)
{
    CPrintParamsModel m;
    m.firstPage = 1;
    m.lastPage = 9999;
    m.copies = 2;
    m.allPages = true;
    m.pagesEnabled = false;
    m.withoutFormEnabled = false;
    const bool ok = WithDialog([&] { return RunPrintParamsDialog(nullptr, m); },
                               [](QDialog& d) {
                                   auto* first = d.findChild<QLineEdit*>("edit1029");
                                   auto* last = d.findChild<QLineEdit*>("edit1030");
                                   ASSERT_TRUE(first && last);
                                   EXPECT_FALSE(first->isEnabled());
                                   EXPECT_EQ(last->text(), "9999");
                                   EXPECT_FALSE(CheckNamed(d, "Печать без бланка")->isEnabled());
                                   CheckNamed(d, "Печатать все страницы")->click(); // off: edits on
                                   EXPECT_TRUE(first->isEnabled());
                                   first->setText("7");
                                   last->setText("5");
                                   PressOk(d);
                                   // Refused: our message, the focus on the last page.
                                   EXPECT_TRUE(d.isVisible());
                                   last->setText("12");
                                   CheckNamed(d, "Экономная печать")->click();
                                   PressOk(d);
                               },
                               "dialog114");
    EXPECT_TRUE(ok);
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(Utf8(m_ui.Messages()[0].text), "Введите целое число от 7 до 9999.");
    EXPECT_EQ(m.firstPage, 7);
    EXPECT_EQ(m.lastPage, 12);
    EXPECT_EQ(m.copies, 2);
    EXPECT_TRUE(m.economy);
    EXPECT_FALSE(m.allPages);
}

TEST_F(WinDialogsQtTest, WindowParametersOfATextWindowKeepTitlesAndFootersOff)
{
    CWinParamsModel m;
    m.title = true;
    m.heads = true;
    m.tableWindow = false;
    const bool ok = WithDialog([&] { return RunWinParamsDialog(nullptr, m); },
                               [](QDialog& d) {
                                   EXPECT_TRUE(CheckNamed(d, "Заголовок Окна")->isChecked());
                                   EXPECT_FALSE(CheckNamed(d, "Названия Столбцов")->isEnabled());
                                   EXPECT_FALSE(CheckNamed(d, "Подвалы Столбцов")->isEnabled());
                                   CheckNamed(d, "Заголовок Окна")->click();
                                   CheckNamed(d, "Авторазмер")->click();
                                   PressOk(d);
                               },
                               "dialog112");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(m.title);
    EXPECT_TRUE(m.autoSize);
    EXPECT_TRUE(m.heads); // not the dialog's to change for this window
}

TEST_F(WinDialogsQtTest, ColoursChosenInTheCombosGoIntoTheModel)
{
    CTblWin w;
    w.m_type = 3;
    w.m_colors[kColorBack] = StandardColor(15);
    CColorDlgModel m;
    m.Load(w);
    bool cancelled = WithDialog([&] { return RunColorDialog(nullptr, m); },
                                [](QDialog& d) {
                                    auto* list = d.findChild<QListWidget*>();
                                    ASSERT_NE(list, nullptr);
                                    EXPECT_EQ(list->count(), 4);
                                    EXPECT_EQ(list->currentRow(), 0);
                                    d.reject();
                                },
                                "dialog111");
    EXPECT_FALSE(cancelled);
    const bool ok = WithDialog([&] { return RunColorDialog(nullptr, m); },
                               [](QDialog& d) {
                                   auto* list = d.findChild<QListWidget*>();
                                   const auto combos = d.findChildren<QComboBox*>();
                                   ASSERT_EQ(combos.size(), 2);
                                   QComboBox* back = combos[1];
                                   EXPECT_EQ(back->count(), 16);
                                   EXPECT_EQ(back->currentIndex(), 15);
                                   back->setCurrentIndex(9);
                                   emit back->activated(9);
                                   list->setCurrentRow(3); // the grid line: no background of its own
                                   EXPECT_FALSE(d.findChildren<QComboBox*>()[1]->isEnabled());
                                   EXPECT_EQ(d.findChildren<QComboBox*>()[1]->currentIndex(), 9);
                                   PressOk(d);
                               },
                               "dialog111-grid");
    EXPECT_TRUE(ok);
    EXPECT_EQ(m.entries[0].back, StandardColor(9));
    EXPECT_EQ(m.line, 3);
}

} // namespace
