// The print preview offscreen: page 1 laid out and drawn on white paper, the next page, two pages,
// a form shorter than its first page, Esc and the print button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "form_fixture.h"
#include "forms/blankrender.h"
#include "forms/qt/blankpreview.h"
#include "forms/rowparams.h"
#include "windows/windialogs.h"
#include "qt_test_support.h"

namespace {

CHostPageCaps A4At(int dpi)
{
    CHostPageCaps caps;
    caps.dpiX = caps.dpiY = dpi;
    caps.physicalWidth = caps.printableWidth = 210 * dpi * 10 / 254;
    caps.physicalHeight = caps.printableHeight = 297 * dpi * 10 / 254;
    return caps;
}

int DarkPixels(const QImage& image, const QRect& area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

QPushButton* Button(QWidget& parent, const char* text)
{
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(text))
            return b;
    return nullptr;
}

class PreviewTest : public FormTest {
protected:
    PreviewTest() : FormTest(80)
    {
        TestApp();
        // Title, heading, a block of one row that steps the source, its end, a foot.
        Build({{' ', 1, 1}, {' '}, {'*', 0}, {' ', 2, 0, 0, "", 500, "SRC_NO()", "SRC_SKIP()"}, {'@', 0}, {' '}});
        m_form.BeginPrint(true);
    }

    CBlankRenderer m_renderer{m_form};
};

TEST_F(PreviewTest, PagesOneByOneAndTwoAtATime)
{
    CBlankPreview preview(m_form, m_renderer, A4At(300));
    preview.resize(1000, 800);
    preview.show();
    EXPECT_EQ(preview.Page(), 1);
    EXPECT_EQ(preview.LastPage(), 0);
    const QImage first = preview.grab().toImage();
    EXPECT_TRUE(first.save(QString::fromStdString(std::string(testing::TempDir()) + "preview_page1.png")));
    // The paper is white with the first rows' texts on it, the desk grey.
    const QPoint centre(500, 400);
    EXPECT_EQ(first.pixelColor(5, 400), QColor(128, 128, 128));
    EXPECT_GT(DarkPixels(first, QRect(centre.x() - 250, 60, 500, 200)), 30);

    Button(preview, "Следующая")->click();
    EXPECT_EQ(preview.Page(), 2);
    EXPECT_EQ(preview.LastPage(), 2);
    EXPECT_FALSE(Button(preview, "Следующая")->isEnabled());
    Button(preview, "Следующая")->click();
    EXPECT_EQ(preview.Page(), 2);
    Button(preview, "Предыдущая")->click();
    EXPECT_EQ(preview.Page(), 1);
    Button(preview, "Две страницы")->click();
    EXPECT_TRUE(preview.TwoPages());
    EXPECT_NE(Button(preview, "Одна страница"), nullptr);
    const QImage two = preview.grab().toImage();
    EXPECT_TRUE(two.save(QString::fromStdString(std::string(testing::TempDir()) + "preview_two.png")));
}

TEST_F(PreviewTest, AZoomedPageScrollsToItsEnd)
{
    CBlankPreview preview(m_form, m_renderer, A4At(300));
    preview.resize(1000, 800);
    preview.show();
    auto* scroll = preview.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Fitted, the page needs no scrolling; four steps larger, it runs past the window both ways.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    Button(preview, "Увеличить")->click();
    for (int i = 0; i < 3; ++i)
        preview.Zoom(1);
    QApplication::processEvents();
    QScrollBar* down = scroll->verticalScrollBar();
    ASSERT_GT(down->maximum(), 0);
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    // At the end of the scroll the paper's bottom edge shows, with the desk below it.
    down->setValue(down->maximum());
    const QImage bottom = scroll->viewport()->grab().toImage();
    const int x = bottom.width() / 2;
    EXPECT_EQ(bottom.pixelColor(x, bottom.height() - 2), QColor(128, 128, 128));
    int paper = 0;
    for (int y = 0; y < bottom.height(); ++y)
        paper += bottom.pixelColor(x, y) == Qt::white;
    EXPECT_GT(paper, bottom.height() / 2);
    // Back to the fitted size: nothing to scroll again.
    preview.Zoom(-4);
    QApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(PreviewTest, EscClosesAndPrintAsksForThePrint)
{
    {
        CBlankPreview preview(m_form, m_renderer, A4At(300));
        QTimer::singleShot(0, [&] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
        EXPECT_EQ(preview.Run(), CBlankPreview::kClosed);
    }
    m_form.BeginPrint(true);
    CBlankPreview preview(m_form, m_renderer, A4At(300));
    QTimer::singleShot(0, [&] { Button(preview, "Печать")->click(); });
    EXPECT_EQ(preview.Run(), CBlankPreview::kPrint);
}

TEST_F(PreviewTest, AFormShorterThanItsFirstPageShowsItsLastPage)
{
    Set("Pg_Start", CValue::FromDouble(5));
    m_form.BeginPrint(true);
    CBlankPreview preview(m_form, m_renderer, A4At(300));
    EXPECT_EQ(preview.Page(), 2);
    EXPECT_EQ(preview.LastPage(), 2);
    Set("Pg_Start", CValue::FromDouble(1));
}

TEST_F(PreviewTest, PageSetUpAndThePrintableFrame)
{
    CBlankPreview preview(m_form, m_renderer, A4At(300));
    preview.resize(1000, 800);
    preview.GoToPage(2);
    ASSERT_EQ(preview.Page(), 2);
    // The same orientation: page 1 again with the new margins.
    m_ui.AnswerForm({CFormStep::Type(CPageSetupModel::kTop, "30"), CFormStep::Confirm()});
    preview.OnCommand(CBlankPreview::kCmdPageSetup);
    EXPECT_EQ(preview.Page(), 1);
    EXPECT_EQ(m_form.m_Margins[1], 3000);
    EXPECT_TRUE(m_form.IsModified());
    ASSERT_NE(preview.LaidOut(1), nullptr);

    preview.OnCommand(CBlankPreview::kCmdPrintableFrame);
    EXPECT_TRUE(preview.ShowsPrintableFrame());
    const QImage framed = preview.grab().toImage();
    EXPECT_TRUE(framed.save(QString::fromStdString(std::string(testing::TempDir()) + "preview_frame.png")));
    preview.OnCommand(CBlankPreview::kCmdPrintableFrame);
    EXPECT_FALSE(preview.ShowsPrintableFrame());

    // Another orientation closes the preview to open it again on other paper.
    m_ui.AnswerForm({CFormStep::Choose(CPageSetupModel::kOrientation, 1), CFormStep::Confirm()});
    QTimer::singleShot(0, [&] { preview.OnCommand(CBlankPreview::kCmdPageSetup); });
    EXPECT_EQ(preview.Run(), CBlankPreview::kAgain);
    EXPECT_GT(m_form.m_PageWidth, m_form.m_PageHeight);
}

TEST_F(PreviewTest, PrintParametersRestartTheWalkAndShowPageOneAgain)
{
    CBlankPreview preview(m_form, m_renderer, A4At(300));
    preview.GoToPage(2);
    ASSERT_EQ(preview.Page(), 2);
    m_ui.AnswerForm({CFormStep::Type(CPrintParamsModel::kCopies, "3"), CFormStep::Confirm()});
    preview.OnCommand(CBlankPreview::kCmdPrintParams);
    EXPECT_EQ(Number("Copy_Print"), 3);
    EXPECT_EQ(m_form.m_Copies, 3);
    EXPECT_EQ(preview.Page(), 1);
    ASSERT_NE(preview.LaidOut(1), nullptr);
    // Cancelled, the preview stays where it is.
    preview.GoToPage(2);
    m_ui.AnswerForm({CFormStep::Abort()});
    preview.OnCommand(CBlankPreview::kCmdPrintParams);
    EXPECT_EQ(preview.Page(), 2);
    Set("Copy_Print", CValue::FromDouble(1));
}

} // namespace
