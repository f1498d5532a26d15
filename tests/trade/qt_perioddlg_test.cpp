// The period dialog on the Qt desktop (offscreen): the form's controls become a dialog whose year and
// day are typed input fields, choosing a month or typing a day changes the period, OK closes it.
#include "tests/trade/trade_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "host/qt/qt_ui.h"
#include "trade/perioddlg.h"
#include "windows/qt/getedit.h"
#include "windows/qt/inputdlg.h"
#include "xbase/codepage.h"

namespace {

// The application object of the Qt tests, made on first use and destroyed with the test
// environment, before the program's static objects.
std::unique_ptr<QApplication> g_app;

class CQtAppEnvironment : public testing::Environment {
public:
    void TearDown() override { g_app.reset(); }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CQtAppEnvironment);

QApplication& App()
{
    static int argc = 1;
    static char name[] = "tests_trade";
    static char* argv[] = {name, nullptr};
    if (!g_app) {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        g_app = std::make_unique<QApplication>(argc, argv);
    }
    return *g_app;
}

using QtPeriodDialogTest = CTradeFixture;

// The typed fields of a dialog in their order (the field is no Q_OBJECT: found by its type).
QList<CGetEdit*> TypedFields(QDialog& dialog)
{
    QList<CGetEdit*> fields;
    for (QWidget* w : dialog.findChildren<QWidget*>())
        if (auto* field = dynamic_cast<CGetEdit*>(w))
            fields << field;
    return fields;
}

// Runs `form` on the Qt desktop while `step` works on its dialog once it shows; OK then closes
// it. Returns what the run returned.
bool RunWithDialog(CHostForm& form, const std::function<void(QDialog&)>& step)
{
    App();
    CInputDlgUi ui;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        step(*dialog);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const bool done = ui.RunForm(form);
    EXPECT_TRUE(seen);
    return done;
}

// The dialog's picture in the temporary folder, for a look.
void Shot(QDialog& dialog, const char* name)
{
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(std::string(testing::TempDir()) + name)));
}

TEST_F(QtPeriodDialogTest, TheDialogChangesTheMonthAndCloses)
{
    CPeriodDlgModel model;
    EXPECT_TRUE(RunWithDialog(model, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Установка Периода");
        QList<QComboBox*> boxes = dialog.findChildren<QComboBox*>();
        ASSERT_EQ(boxes.size(), 3);
        QComboBox* quarter = boxes[0];
        QComboBox* month = boxes[1];
        QComboBox* periods = boxes[2];
        EXPECT_EQ(quarter->itemText(4), "IV квартал");
        EXPECT_EQ(month->currentText(), "Март");
        EXPECT_EQ(periods->count(), 3);
        QList<CGetEdit*> edits = TypedFields(dialog);
        ASSERT_EQ(edits.size(), 2);
        EXPECT_EQ(edits[0]->Input().Kind(), 'N');
        EXPECT_EQ(edits[0]->Text(), "2026");
        EXPECT_EQ(edits[1]->Input().Kind(), 'D');
        EXPECT_EQ(edits[1]->Text(), "14.03.26");
        month->setCurrentIndex(4);
        emit month->activated(4);
        EXPECT_EQ(periods->count(), 2);
        EXPECT_EQ(Cp1251ToUtf8(edits[1]->Text()), "  .  .  "); // the blank date's mask
        dialog.adjustSize();
        Shot(dialog, "period_dialog.png");
    }));
    EXPECT_EQ(m_period.m_month, 4);
    EXPECT_EQ(m_period.m_numberPrefix, "0401");
}

TEST_F(QtPeriodDialogTest, ATypedDaySetsTheMonthThroughTheTypedField)
{
    CPeriodDlgModel model;
    EXPECT_TRUE(RunWithDialog(model, [](QDialog& dialog) {
        QList<CGetEdit*> edits = TypedFields(dialog);
        ASSERT_EQ(edits.size(), 2);
        QWidget* day = edits[1]->Editor();
        day->setFocus();
        edits[1]->SelectAll();
        // The mask keeps the points: "05" "05" "26" are typed as digits only.
        QTest::keyClicks(day, "050526");
        QTest::keyClick(day, Qt::Key_Return);
        QList<QComboBox*> boxes = dialog.findChildren<QComboBox*>();
        ASSERT_EQ(boxes.size(), 3);
        EXPECT_EQ(boxes[1]->currentText(), "Май");
        EXPECT_EQ(edits[1]->Text(), "05.05.26");
    }));
    EXPECT_EQ(m_period.m_month, 5);
}

TEST_F(QtPeriodDialogTest, TheAboutBox)
{
    CAboutForm about;
    EXPECT_TRUE(RunWithDialog(about, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "О программе");
        EXPECT_EQ(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), nullptr);
        Shot(dialog, "about.png");
    }));
}

} // namespace
