// The form editor's dialogs on the Qt desktop (offscreen): each is built from its model with the
// model's values, pages and colour lists, and OK writes what was changed back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "core/msg.h"
#include "forms/blankrow.h"
#include "forms/blankwin.h"
#include "forms/cellparams.h"
#include "forms/rowparams.h"
#include "host/qt/qt_colors.h"
#include "host/qt/qt_ui.h"
#include "qt_test_support.h"
#include "shell/mainapp.h"
#include "shell/printsetup.h"

namespace {

// Runs the check on the dialog once it shows; the check ends it.
void OnDialog(std::function<void(QDialog&)> check, bool& seen)
{
    // The zero timer cannot fire until an event loop turns, so the check is queued before the
    // modal dialog opens and runs inside that dialog's own loop. The function is copied because
    // the parameter is gone by then; the flag is held by reference and must outlive the run of the
    // dialog. A failed assertion leaves just this lambda, so the flag stays false.
    QTimer::singleShot(0, [check, &seen] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        check(*dialog);
    });
}

// The picture goes to the test temp folder for a person to look at: the expectation covers the
// saving, and the pixels are compared with nothing.
void Shot(QWidget& widget, const char* name)
{
    const QString path = QString::fromStdString(std::string(testing::TempDir()) + name);
    EXPECT_TRUE(widget.grab().save(path));
}

// The match is on the whole caption, with the & of a shortcut key where there is one. Null means
// no such button, and the callers use the result at once, so the caption has to exist below the
// given parent.
QAbstractButton* ButtonNamed(QWidget& parent, const QString& text)
{
    for (QAbstractButton* b : parent.findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The field is the first line edit found anywhere below the label's parent, so two captions lead
// to two fields just when each label shares a container with its own field. A matching label
// without a field is passed over and the search goes on.
QLineEdit* FieldBeside(QWidget& parent, const QString& caption)
{
    for (QLabel* label : parent.findChildren<QLabel*>())
        if (label->text() == caption && label->parentWidget())
            if (auto* edit = label->parentWidget()->findChild<QLineEdit*>())
                return edit;
    return nullptr;
}

void Ok(QDialog& dialog) { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

// The form window holds one row of two cells plus the end-of-row cell. A test queues its check
// with OnDialog first and then makes the call that blocks in the dialog; what OK stored is
// examined after that call returns.
class FormDialogsQt : public testing::Test {
protected:
    FormDialogsQt() : m_scope(m_ui)
    {
        TestApp();
        CBlankRow row;
        row.m_Owner = &m_win;
        row.InsertCell(nullptr);
        row.InsertCell(nullptr);
        row.EnsureEndCell();
        m_win.m_Rows.push_back(row);
    }

    // Declaration order matters: members are built from top to bottom and destroyed in reverse, so
    // the interface exists before the scope takes it and outlives the scope.
    CQtUi m_ui;
    CHostUiScope m_scope;
    CBlankWin m_win;
};

TEST_F(FormDialogsQt, CellSheetHasItsPagesAndWritesBack)
{
    CBlankCell& cell = m_win.m_Rows[0].m_Cells[0];
    cell.m_Formula = "Date()";
    cell.m_Type = kCellResult;
    // This colour is not one of the sixteen standard ones, so the fill list needs an extra entry
    // for it, while the text colour list keeps its sixteen.
    cell.m_FillColor = 0x123456;
    cell.m_Pattern = 3;
    // 15 is 8 + 4 + 2 + 1, the four sides, so the box for the whole frame starts checked. The
    // click on the top line takes away 8 and leaves the 7 expected at the end.
    cell.m_Borders = 15;
    bool seen = false;
    OnDialog(
        [](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Параметры ячейки");
            auto* tabs = dialog.findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            ASSERT_EQ(tabs->count(), 4);
            EXPECT_EQ(tabs->tabText(0), "Параметры");
            EXPECT_EQ(tabs->tabText(3), "Заливка");
            EXPECT_EQ(tabs->currentIndex(), 0);
            QWidget& formula = *tabs->widget(0);
            EXPECT_EQ(FieldBeside(formula, "Формула")->text(), "Date()");
            EXPECT_TRUE(ButtonNamed(formula, "Только результат")->isChecked());
            EXPECT_TRUE(ButtonNamed(formula, "Обычная")->isChecked());
            dialog.resize(dialog.sizeHint());
            Shot(dialog, "cell_sheet_formula.png");
            ButtonNamed(formula, "Текст + результат")->click();

            tabs->setCurrentIndex(1);
            Shot(dialog, "cell_sheet_align.png");
            QLineEdit* width = FieldBeside(*tabs->widget(1), "Ширина  (мм)");
            // Widths are held in hundredths of a millimetre: 2540 shows as 25.4, and the 33.3
            // typed below is stored as 3330.
            EXPECT_EQ(width->text(), "25.4");
            width->setText("33.3");
            // Setting the text from code does not make a line edit emit this signal, so it is sent
            // by hand, as if the user had left the field.
            emit width->editingFinished();
            ButtonNamed(*tabs->widget(1), "По центру")->click();

            tabs->setCurrentIndex(2);
            Shot(dialog, "cell_sheet_frame.png");
            auto* all = qobject_cast<QCheckBox*>(ButtonNamed(*tabs->widget(2), "Рамка вокруг"));
            EXPECT_TRUE(all->isChecked());
            ButtonNamed(*tabs->widget(2), "Линия сверху")->click();
            EXPECT_FALSE(all->isChecked()); // the model cleared it and the dialog followed

            tabs->setCurrentIndex(3);
            // The swatch combos have no meta-object of their own: told apart by their C++ class.
            std::vector<CColorCombo*> combos;
            std::vector<CPatternCombo*> patterns;
            for (QComboBox* box : tabs->widget(3)->findChildren<QComboBox*>()) {
                if (auto* colours = dynamic_cast<CColorCombo*>(box))
                    combos.push_back(colours);
                else if (auto* hatches = dynamic_cast<CPatternCombo*>(box))
                    patterns.push_back(hatches);
            }
            // These counts guard the indexes below. The first colour combo is the text colour and
            // the second the fill, as the stored values at the end of the test confirm.
            ASSERT_EQ(combos.size(), 2u);
            ASSERT_EQ(patterns.size(), 1u);
            EXPECT_EQ(combos[0]->count(), 16);
            EXPECT_EQ(combos[1]->count(), 17); // the fill outside the sixteen
            EXPECT_EQ(combos[1]->ColorAt(combos[1]->currentIndex()), 0x123456u);
            EXPECT_EQ(patterns[0]->count(), 7);
            EXPECT_EQ(patterns[0]->currentIndex(), 3);
            combos[0]->setCurrentIndex(12);
            // Qt emits activated for a choice made by the user and not for setCurrentIndex, so a
            // dialog that listens for it has to be told. Entry 12 is the red expected in the cell
            // afterwards.
            emit combos[0]->activated(12);
            Shot(dialog, "cell_sheet_colours.png");
            Ok(dialog);
        },
        seen);
    // The call returns when the dialog ends, so the queued check has already run by the next line.
    ASSERT_TRUE(RunCellParams({&cell}));
    EXPECT_TRUE(seen);
    EXPECT_EQ(cell.m_Type, kCellTextResult);
    EXPECT_EQ(cell.m_Width, 3330);
    EXPECT_EQ(cell.m_HAlign, 2);
    EXPECT_EQ(cell.m_Borders, 7);
    EXPECT_EQ(cell.m_TextColor, HostRgb(255, 0, 0));
    // The fill was not touched in the dialog, so it has to come back unchanged through the
    // seventeenth entry of its list.
    EXPECT_EQ(cell.m_FillColor, 0x123456u);
}

TEST_F(FormDialogsQt, ABadWidthKeepsTheSheetOpenAtItsPage)
{
    CBlankCell& cell = m_win.m_Rows[0].m_Cells[0];
    bool seen = false;
    OnDialog(
        [](QDialog& dialog) {
            auto* tabs = dialog.findChild<QTabWidget*>();
            // No editingFinished is sent here, so the text is still waiting in the field when OK
            // is pressed, and OK itself has to pick it up and refuse it.
            FieldBeside(*tabs->widget(1), "Ширина  (мм)")->setText("0.1");
            // The message box of the check comes up over the sheet; answer it, then cancel.
            QTimer::singleShot(0, [&dialog, tabs] {
                // This timer is queued before OK is clicked because the click does not return
                // while the message box is up; the box's own loop fires it. The active modal
                // widget is then the box, and finding the sheet instead would mean that no message
                // came.
                QWidget* box = QApplication::activeModalWidget();
                ASSERT_NE(box, &dialog);
                box->close();
                // One more deferral moves these checks past the closing of the box, when the sheet
                // is in front again.
                QTimer::singleShot(0, [&dialog, tabs] {
                    EXPECT_TRUE(dialog.isVisible());
                    // The sheet starts on page 0, as the first test shows, and nothing here
                    // switches pages, so index 1 means that the refusal itself brought up the page
                    // with the bad width.
                    EXPECT_EQ(tabs->currentIndex(), 1);
                    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
                });
            });
            Ok(dialog);
        },
        seen);
    EXPECT_FALSE(RunCellParams({&cell}));
    EXPECT_TRUE(seen);
    // Cancel leaves the width the cell was created with.
    EXPECT_EQ(cell.m_Width, 2540);
}

TEST_F(FormDialogsQt, RowDialog)
{
    CBlankRow& row = m_win.m_Rows[0];
    row.m_Kind = '#';
    row.m_Repeat = 2;
    row.m_Height = 620;
    bool seen = false;
    OnDialog(
        [](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Параметры строки");
            EXPECT_EQ(FieldBeside(dialog, "Высота (мм)")->text(), "6.2");
            QLineEdit* repeat = FieldBeside(dialog, "Число повторов:");
            EXPECT_EQ(repeat->text(), "2");
            EXPECT_TRUE(repeat->isEnabled());
            // One row is passed to EditParams, and with that the choice of a height for the
            // selected rows is disabled.
            EXPECT_FALSE(ButtonNamed(dialog, "Высота для выделенных")->isEnabled());
            auto* kind = dialog.findChild<QComboBox*>();
            EXPECT_EQ(kind->currentText(), "Фиксированный Блок");
            dialog.resize(dialog.sizeHint());
            Shot(dialog, "row_dialog.png");
            // Entry 4 is the kind stored as '$'. It takes no repeat count: the field is disabled
            // at once, and the 2 set above ends up as 0.
            kind->setCurrentIndex(4);
            emit kind->activated(4);
            EXPECT_FALSE(repeat->isEnabled());
            ButtonNamed(dialog, "Только на последнем")->click();
            Ok(dialog);
        },
        seen);
    ASSERT_TRUE(row.EditParams({&row}));
    EXPECT_TRUE(seen);
    EXPECT_EQ(row.m_Kind, '$');
    EXPECT_EQ(row.m_Repeat, 0);
    EXPECT_EQ(row.m_PrintOn, 2);
    // The height went out as the text 6.2 and came back as 620, so a value left alone survives the
    // trip through its field.
    EXPECT_EQ(row.m_Height, 620);
}

TEST_F(FormDialogsQt, PageDialogTurnsThePage)
{
    int32_t width = 21000, height = 29700;
    // Four different margins in the order left, top, right, bottom, so that each move can be seen.
    // Turning the page shifts them by one place: the old top 2000 becomes the left margin and the
    // old left 1000 becomes the bottom one.
    std::array<int32_t, 4> margins{1000, 2000, 3000, 4000};
    bool seen = false;
    OnDialog(
        [](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Параметры страницы");
            EXPECT_EQ(FieldBeside(dialog, "&Левое:")->text(), "10");
            dialog.resize(dialog.sizeHint());
            Shot(dialog, "page_dialog.png");
            ButtonNamed(dialog, "&Горизонтальная")->click();
            // The fields show the turned margins right after the click, before OK is pressed.
            EXPECT_EQ(FieldBeside(dialog, "&Левое:")->text(), "20");
            EXPECT_EQ(FieldBeside(dialog, "&Нижнее:")->text(), "10");
            Ok(dialog);
        },
        seen);
    ASSERT_TRUE(RunPageSetup(width, height, margins));
    EXPECT_TRUE(seen);
    EXPECT_EQ(width, 29700);
    EXPECT_EQ(margins, (std::array<int32_t, 4>{2000, 3000, 4000, 1000}));
}

TEST_F(FormDialogsQt, PrintSetupDialog)
{
    CMainApp app;
    // Two printers are given and the list has three entries, because the PDF file is added after
    // them. The second argument names the printer selected at the start.
    CPrintSetupModel model({"HP_LaserJet", "Office"}, "Office", app);
    bool seen = false;
    OnDialog(
        [](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Настройка печати");
            auto* printer = dialog.findChild<QComboBox*>();
            ASSERT_EQ(printer->count(), 3);
            EXPECT_EQ(printer->currentText(), "Office");
            EXPECT_EQ(printer->itemText(2), "Файл PDF");
            EXPECT_TRUE(ButtonNamed(dialog, "A4")->isChecked());
            dialog.resize(dialog.sizeHint());
            Shot(dialog, "print_setup.png");
            printer->setCurrentIndex(2);
            emit printer->activated(2);
            ButtonNamed(dialog, "Альбомная")->click();
            Ok(dialog);
        },
        seen);
    ASSERT_TRUE(m_ui.RunForm(model));
    // The application object is read after Apply has carried the model's choices over to it;
    // orientation 2 is landscape.
    model.Apply(app);
    EXPECT_TRUE(app.m_printToPdf);
    EXPECT_EQ(app.m_printerOrientation, 2);
}

TEST_F(FormDialogsQt, EnterOnAChoiceIsOkAndInAFieldEndsTheFieldOnly)
{
    // The printer list has the focus when the print set-up opens: Enter takes the printer chosen.
    CMainApp app;
    CPrintSetupModel setup({"Office"}, "Office", app);
    bool seen = false;
    OnDialog(
        [](QDialog& dialog) {
            auto* printer = dialog.findChild<QComboBox*>();
            printer->setFocus();
            // With one printer the list is that printer and the PDF file, so End lands on the PDF
            // entry. Real key events are sent here, so no signal has to be emitted by hand.
            QTest::keyClick(printer, Qt::Key_End);
            QTest::keyClick(printer, Qt::Key_Return);
            EXPECT_FALSE(dialog.isVisible());
            // A way out for a failed expectation: without it the modal loop would go on and the
            // test would hang.
            if (dialog.isVisible())
                dialog.reject();
        },
        seen);
    ASSERT_TRUE(m_ui.RunForm(setup));
    EXPECT_TRUE(seen);
    setup.Apply(app);
    EXPECT_TRUE(app.m_printToPdf);

    // In a margin field Enter ends that field's input; the dialog stays until OK.
    int32_t width = 21000, height = 29700;
    std::array<int32_t, 4> margins{1000, 1000, 1000, 1000};
    // The flag is still true from the first dialog and would hide the second one failing to
    // appear.
    seen = false;
    OnDialog(
        [](QDialog& dialog) {
            QLineEdit* left = FieldBeside(dialog, "&Левое:");
            left->setFocus();
            left->setText("25");
            // Return makes the line edit finish its input, so 25 is taken as 2500. The same key
            // must not reach the dialog as OK, which the next line checks.
            QTest::keyClick(left, Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible());
            auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            ok->setFocus();
            QTest::keyClick(ok, Qt::Key_Return);
            EXPECT_FALSE(dialog.isVisible());
            if (dialog.isVisible())
                Ok(dialog);
        },
        seen);
    ASSERT_TRUE(RunPageSetup(width, height, margins));
    EXPECT_TRUE(seen);
    EXPECT_EQ(margins[0], 2500);
}

} // namespace
