// Dialog 108 filled from its model and written back on OK, a value out of its limits refused in the
// field; the colour sample's hatch and the combos of colours and patterns.
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "host/qt/qt_colors.h"
#include "host/qt/qt_text.h"
#include "core/msg.h"
#include "host/qt/qt_ui.h"
#include "host/testing/scripted_ui.h"
#include "qt_test_support.h"
#include "windows/colors.h"
#include "windows/qt/columndlg.h"

namespace {

using M = CColumnDlgModel;

// The limits matter to the tests: maxWidth 10 is the upper bound in the refusal message, and
// maxDecimals 3 lets a 3 through. Alignment 1 is the right radio button and 2 the centre one.
CColumnDlgModel NumberColumn()
{
    CColumnDlgModel m;
    m.typeLetter = 'N';
    m.title = Utf8ToCp1251("Кол-во");
    m.name = "QTY";
    m.number = 2;
    m.width = 10;
    m.decimals = 2;
    m.separator = ".";
    m.alignment = 1;
    m.sumSupport = true;
    m.maxWidth = 10;
    m.maxDecimals = 3;
    m.Initialise();
    return m;
}

// The dialog works on m by reference, so after an accepted Ok the edited values are read from the
// same model. The widgets are looked up by the model's control ids.
TEST(ColumnDlgQt, FilledFromTheModelAndWrittenBackOnOk)
{
    TestApp();
    CColumnDlgModel m = NumberColumn();
    CColumnDlg dialog(nullptr, m);
    dialog.show();
    QApplication::processEvents();
    // qobject_cast gives null for a missing widget as well as for one of another class, so the
    // single assertion below covers both before anything is dereferenced.
    auto* title = qobject_cast<QLineEdit*>(dialog.WidgetOf(M::kTitle));
    auto* width = qobject_cast<QLineEdit*>(dialog.WidgetOf(M::kWidth));
    auto* name = qobject_cast<QLineEdit*>(dialog.WidgetOf(M::kName));
    auto* right = qobject_cast<QRadioButton*>(dialog.WidgetOf(M::kRight));
    auto* centre = qobject_cast<QRadioButton*>(dialog.WidgetOf(M::kCentre));
    auto* wrap = qobject_cast<QCheckBox*>(dialog.WidgetOf(M::kWrap));
    ASSERT_TRUE(title && width && name && right && centre && wrap);
    EXPECT_EQ(FromQt(title->text()), m.title);
    EXPECT_EQ(width->text(), QStringLiteral("10"));
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_TRUE(right->isChecked());
    EXPECT_FALSE(wrap->isEnabled());
    EXPECT_FALSE(dialog.WidgetOf(M::kNumber)->isEnabled());
    dialog.resize(dialog.sizeHint());
    QApplication::processEvents();
    dialog.grab().save("/tmp/larimos_columndlg.png");

    // Out of its limits: our message, the focus on the field, the dialog open.
    width->setText("300");
    // The scope has to be in place before Ok, so that the refusal lands in ui.Messages(), where
    // the test can read it.
    CScriptedUi ui;
    CHostUiScope scope(ui);
    dialog.Ok();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, Utf8ToCp1251("Введите целое число от 1 до 10."));
    // The refused dialog is still usable: the same object takes a width within 1 to 10 and is
    // accepted on the second Ok.
    width->setText("8");
    title->setText(QStringLiteral("Количество"));
    // The two buttons exclude each other, so choosing the centre must clear the right one without
    // a separate click.
    centre->click();
    EXPECT_FALSE(right->isChecked());
    dialog.Ok();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m.width, 8);
    EXPECT_EQ(m.title, Utf8ToCp1251("Количество"));
    EXPECT_EQ(m.alignment, 2);
    EXPECT_TRUE(m.sumSupport);
}

TEST(ColumnDlgQt, TheDesktopRunsItForTheModel)
{
    TestApp();
    RegisterColumnDialog();
    CQtUi ui;
    CColumnDlgModel m = NumberColumn();
    bool seen = false;
    // RunForm does not return until the dialog is finished, so the timer is queued first and fires
    // inside the dialog's own event loop. It runs once; seen tells whether it found the dialog.
    QTimer::singleShot(0, [&] {
        // RunForm creates the dialog itself and hands out no pointer, so it is found among the
        // visible top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CColumnDlg*>(w); dialog && dialog->isVisible()) {
                seen = true;
                qobject_cast<QLineEdit*>(dialog->WidgetOf(M::kDecimals))->setText("3");
                dialog->Ok();
            }
    });
    EXPECT_TRUE(ui.RunForm(m));
    EXPECT_TRUE(seen);
    // Three is exactly maxDecimals, so this also shows that the upper limit itself is accepted.
    EXPECT_EQ(m.decimals, 3);
}

TEST(ColorSampleQt, AHatchedSampleDrawsItsLinesInTheTextColour)
{
    TestApp();
    CColorSample sample;
    sample.resize(64, 32);
    // The first colour is the background and the second the text colour, which the hatch lines
    // share. Blue pixels are therefore ground and yellow ones lines.
    sample.SetColors(HostRgb(0, 0, 255), HostRgb(255, 255, 0));
    sample.SetPattern(1); // horizontal lines
    const QImage image = sample.grab().toImage();
    int blue = 0, yellow = 0, rowsWithYellow = 0;
    for (int y = 0; y < image.height(); ++y) {
        int inRow = 0;
        for (int x = 0; x < 8; ++x) { // left of the (empty) text
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 0 or 1, so inRow reaches 8 only when all eight pixels looked at
            // are yellow.
            blue += c == QColor(0, 0, 255);
            inRow += c == QColor(255, 255, 0);
        }
        yellow += inRow;
        rowsWithYellow += inRow == 8; // a line is a whole row
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(yellow, 0);
    // Both bounds are needed: with 32 rows, 3 to 15 full yellow rows mean separate lines, where a
    // solid yellow fill would give 32.
    EXPECT_GT(rowsWithYellow, 2);
    EXPECT_LT(rowsWithYellow, image.height() / 2);
    // Framed: a white border of three pixels.
    sample.SetFramed(true);
    const QImage framed = sample.grab().toImage();
    EXPECT_EQ(framed.pixelColor(1, 1), QColor(Qt::white));
    sample.SetPattern(0);
    sample.SetText(QStringLiteral("Текст"));
    sample.grab().save("/tmp/larimos_colorsample.png");
    // Pixel 5,5 lies inside the border, which takes up pixels 0 to 2, and pattern 0 draws no lines
    // over the background.
    EXPECT_EQ(sample.grab().toImage().pixelColor(5, 5), QColor(0, 0, 255));
}

TEST(ColorComboQt, StandardColorsAnotherAddedAtTheEndAndPatterns)
{
    TestApp();
    CColorCombo colors;
    for (int n = 0; n < kStandardColorCount; ++n)
        colors.AddColor(StandardColor(n));
    EXPECT_EQ(colors.count(), 16);
    EXPECT_EQ(colors.FindColor(HostRgb(192, 128, 0)), 6);
    // A lookup that fails gives -1 and adds nothing. SelectColor below does add the unknown
    // colour, so the count goes from 16 to 17 and the new entry has index 16.
    EXPECT_EQ(colors.FindColor(HostRgb(1, 2, 3)), -1);
    colors.SelectColor(HostRgb(1, 2, 3));
    EXPECT_EQ(colors.count(), 17);
    EXPECT_EQ(colors.currentIndex(), 16);
    colors.SelectColor(HostRgb(0, 0, 192));
    // A colour already present is only selected, at its standard place.
    EXPECT_EQ(colors.currentIndex(), 1);
    CPatternCombo patterns;
    patterns.FillPatterns();
    EXPECT_EQ(patterns.count(), 7);
    EXPECT_EQ(patterns.currentIndex(), 0);
    EXPECT_EQ(patterns.PatternAt(6), 6);
    EXPECT_EQ(QtHatchStyle(6), Qt::DiagCrossPattern);
    // Patterns run from 0 to 6, and a number past the end gives no brush instead of a wrong hatch.
    EXPECT_EQ(QtHatchStyle(7), Qt::NoBrush);
    colors.resize(120, 26);
    colors.grab().save("/tmp/larimos_colorcombo.png");
}

} // namespace
