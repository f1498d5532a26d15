// Dialog 110 over the seed's window 4, run as the program runs it: "Шрифт" sets the two edits'
// font and keeps it on window 4, F1 asks the dialog's help context, and the position and font the
// dialog closed with are written into window 4's row with the layouts at exit, where the next run
// opens them.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/utils.h"
#include "qt_test_support.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/calc.h"
#include "windows/qt/calcdlg.h"

namespace {

class CalcDlgWindowTest : public TblWinTest {
protected:
    CalcDlgWindowTest()
    {
        TestApp();
        m_previous = SetCalculatorDialog(nullptr);
        RegisterCalculatorDialog();
        Build();
    }
    ~CalcDlgWindowTest() override { SetCalculatorDialog(m_previous); }

    static QPushButton* Button(QWidget* dialog, const QString& text)
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    CCalculatorDialog m_previous;
};

TEST_F(CalcDlgWindowTest, TheFontHelpAndPositionGoBackToWindowFourAndIntoTheLayouts)
{
    CHostFont font;
    font.face = "DejaVu Sans Mono";
    font.height = 140;
    font.weight = 700;
    Ui().AnswerFont(font);
    QPoint moved;
    WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CCalcDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        QPushButton* fontButton = Button(dialog, QString::fromUtf8("&Шрифт..."));
        ASSERT_NE(fontButton, nullptr);
        QTest::mouseClick(fontButton, Qt::LeftButton);
        for (QLineEdit* edit : {dialog->Expression(), dialog->Result()}) {
            EXPECT_EQ(edit->font().family(), "DejaVu Sans Mono");
            EXPECT_TRUE(edit->font().bold());
            EXPECT_EQ(edit->font().pointSize(), 14);
        }
        QTest::keyClicks(dialog->Expression(), "6*7");
        QTest::keyClick(dialog->Expression(), Qt::Key_F1);
        EXPECT_TRUE(dialog->isVisible()); // help leaves the dialog as it is
        moved = dialog->pos() + QPoint(40, 25);
        dialog->move(moved);
        QTest::keyClick(dialog->Expression(), Qt::Key_Escape);
    });
    EXPECT_FALSE(RunCalculator(true));
    ASSERT_EQ(m_desktop.help.Requests().size(), 1u);
    EXPECT_EQ(m_desktop.help.Requests()[0].context, 131182);
    EXPECT_FALSE(m_desktop.help.Requests()[0].popup);
    CDataWin* calc = Win(CCalculator::kWindow);
    ASSERT_NE(calc, nullptr);
    EXPECT_TRUE(calc->m_layoutChanged);
    EXPECT_EQ(calc->m_font, FontToText(font));

    // At exit the layouts go into table 6: the position in tenths of a millimetre, the font text.
    m_objects->SaveLayouts();
    const uint32_t record = WindowRecord(CCalculator::kWindow);
    ASSERT_NE(record, 0u);
    EXPECT_EQ(Field(6, record, "W_LEFT"), std::to_string(PixelsToTenthsMmX(moved.x())));
    EXPECT_EQ(Field(6, record, "W_TOP"), std::to_string(PixelsToTenthsMmY(moved.y())));
    EXPECT_EQ(Field(6, record, "W_FONT"), FontToText(font));

    // The next program run reads window 4 from its row and opens the dialog there, in that font.
    m_objects->DeleteWindows();
    Build();
    QPoint reopened;
    QString family;
    WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CCalcDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        reopened = dialog->pos();
        family = dialog->Expression()->font().family();
        dialog->reject();
    });
    RunCalculator(true);
    // Within the rounding of pixels to tenths of a millimetre and back.
    EXPECT_LE(std::abs(reopened.x() - moved.x()), 1);
    EXPECT_LE(std::abs(reopened.y() - moved.y()), 1);
    EXPECT_EQ(family, "DejaVu Sans Mono");
}

} // namespace
