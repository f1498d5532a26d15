// The form view offscreen: the sheet painted into an image (margin lines, grid lines, bands), a
// long sheet of three pages, and the mouse: drags of margins, cell borders and the bottom line of
// a long sheet, clicks beside a row, a double click.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "core/utils.h"
#include "forms/blankwin.h"
#include "forms/qt/blankview.h"
#include "host/qt/qt_colors.h"
#include "qt_test_support.h"
#include "windows/windesc.h"
#include "xbase/codepage.h"

namespace {

constexpr CHostColor kBack = 0xFFFFFF, kOtherBand = 0xF4F4F4, kSelectedBand = 0xC0FFFF, kGrid = 0xC0C0C0,
                     kFixBack = 0xFFE0C0;

class FormView : public testing::Test {
protected:
    FormView()
    {
        TestApp();
        m_win.m_colors[kColorBack] = kBack;
        m_win.m_colors[kColorDeleted] = kOtherBand;
        m_win.m_colors[kColorSelBack] = kSelectedBand;
        m_win.m_colors[kColorGrid] = kGrid;
        m_win.m_colors[kColorFixBack] = kFixBack;
        AddRows(3);
    }

    void AddRows(int n)
    {
        for (int r = 0; r < n; ++r) {
            CBlankRow row;
            row.m_Owner = &m_win;
            row.InsertCell(nullptr);
            row.InsertCell(nullptr);
            row.m_Cells[1].m_Width = 1000;
            row.EnsureEndCell();
            m_win.m_Rows.push_back(row);
        }
    }

    // The view at a size; the renderer's rectangles are then the screen's.
    CBlankViewWidget& Show(QSize size = {900, 700})
    {
        m_view = std::make_unique<CBlankViewWidget>(m_win);
        m_view->resize(size);
        m_view->show();
        m_view->UpdateScrollSizes();
        m_view->onPost = [this](int id) { m_posted.push_back(id); };
        return *m_view;
    }
    QImage Grab() { return m_view->viewport()->grab().toImage(); }
    QColor At(const QImage& image, int x, int y) const { return image.pixelColor(x, y); }
    const CHostRect& Printable() { return m_view->Renderer().m_ScreenPrintable; }
    int Dpi() const { return m_view->logicalDpiX(); }
    QPoint ToView(int x, int y) const
    {
        return {x - m_view->horizontalScrollBar()->value(), y - m_view->verticalScrollBar()->value()};
    }
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(m_view->viewport(), to);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, to);
    }

    CBlankWin m_win;
    std::unique_ptr<CBlankViewWidget> m_view;
    std::vector<int> m_posted;
};

int DarkPixels(const QImage& image, const QRect& area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    return dark;
}

TEST_F(FormView, TheSheetHasItsMarginLinesGridBandsAndCells)
{
    for (int r = 0; r < 3; ++r)
        m_win.m_Rows[static_cast<size_t>(r)].m_Height = 1000;
    m_win.m_Rows[1].m_Selected = true;
    m_win.m_Rows[1].m_Kind = '*';
    m_win.m_Rows[0].m_Cells[0].m_Text = Utf8ToCp1251("Жук");
    m_win.m_Rows[2].m_Cells[0].m_FillColor = HostRgb(255, 0, 0);
    m_win.m_Rows[2].m_Cells[1].m_Pattern = 5;
    Show();
    const QImage image = Grab();
    EXPECT_TRUE(image.save(QString::fromStdString(std::string(testing::TempDir()) + "form_view.png")));
    const CHostRect p = Printable();
    const int rowHeight = m_win.m_Rows[0].HeightInDevice(m_view->logicalDpiY());
    const int firstEdge = p.left + MulDiv(2540, Dpi(), 2540);
    const int secondEdge = p.left + MulDiv(3540, Dpi(), 2540);
    // Black margin lines on the printable rectangle.
    EXPECT_EQ(At(image, p.left, p.top + 200), QColor(Qt::black));
    EXPECT_EQ(At(image, p.left + 300, p.top), QColor(Qt::black));
    EXPECT_EQ(At(image, p.right, p.top + 200), QColor(Qt::black));
    // Grid lines at the cell edges and under each row.
    EXPECT_EQ(At(image, firstEdge, p.top + rowHeight / 2), HostToQColor(kGrid));
    EXPECT_EQ(At(image, secondEdge + 100, p.top + rowHeight), HostToQColor(kGrid));
    // The current cell in W_BKFIX with its text; the band of the row beside it.
    EXPECT_EQ(At(image, firstEdge - 3, p.top + 3), HostToQColor(kFixBack));
    EXPECT_GT(DarkPixels(image, QRect(p.left + 2, p.top + 2, firstEdge - p.left - 4, rowHeight - 4)), 10);
    EXPECT_EQ(At(image, firstEdge + 5, p.top + rowHeight / 2), HostToQColor(kOtherBand));
    // The selected row's band and its strip in the margin, with the block's marker there.
    EXPECT_EQ(At(image, firstEdge + 5, p.top + rowHeight * 3 / 2), HostToQColor(kSelectedBand));
    EXPECT_EQ(At(image, p.left - 3, p.top + 2 * rowHeight - 3), HostToQColor(kSelectedBand));
    EXPECT_GT(DarkPixels(image, QRect(0, p.top + rowHeight + 1, p.left - 1, rowHeight - 2)), 4);
    EXPECT_EQ(At(image, p.left / 2, p.top + rowHeight / 2), HostToQColor(kBack));
    // A filled cell and a hatched one.
    EXPECT_EQ(At(image, p.left + 10, p.top + rowHeight * 5 / 2), QColor(255, 0, 0));
    const QRect hatched(firstEdge + 3, p.top + 2 * rowHeight + 3, secondEdge - firstEdge - 6, rowHeight - 6);
    const int dark = DarkPixels(image, hatched);
    EXPECT_GT(dark, 10);
    EXPECT_LT(dark, hatched.width() * hatched.height() / 2);
    EXPECT_EQ(At(image, p.left + 20, p.top + rowHeight * 4), HostToQColor(kBack));
}

TEST_F(FormView, ALongSheetIsThreePagesTall)
{
    AddRows(150);
    ASSERT_EQ(m_win.CountPages(), 3);
    Show();
    const int pageHeight = MulDiv(29700, m_view->logicalDpiY(), 2540);
    EXPECT_EQ(m_view->Renderer().m_PageSize.height, 3 * pageHeight);
    EXPECT_EQ(m_view->verticalScrollBar()->maximum(), 3 * pageHeight - m_view->viewport()->height());
    // The bottom line lies on the last page; dragging it up 10 mm stores a 20 mm margin (not
    // nothing, as page height - y would give).
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    const int bottom = Printable().bottom;
    EXPECT_EQ(bottom, 3 * pageHeight - MulDiv(1000, m_view->logicalDpiY(), 2540));
    const QImage image = Grab();
    const QPoint line = ToView(Printable().left + 100, bottom);
    EXPECT_EQ(At(image, line.x(), line.y()), QColor(Qt::black));
    Drag(line, line - QPoint(0, MulDiv(1000, m_view->logicalDpiY(), 2540)));
    EXPECT_NEAR(m_win.m_Margins[3], 2000, 30);
    EXPECT_TRUE(m_win.IsModified());
}

TEST_F(FormView, MarginAndCellDragsAreClamped)
{
    Show();
    const CHostRect p = Printable();
    // The left margin dragged to 1 mm stores 5 mm.
    Drag(ToView(p.left, p.top + 300), ToView(MulDiv(100, Dpi(), 2540), p.top + 300));
    EXPECT_EQ(m_win.m_Margins[0], 500);
    m_view->UpdateScrollSizes();
    // The first cell's edge dragged onto its left edge: 0.2 mm.
    const CHostRect q = Printable();
    const int edge = q.left + MulDiv(2540, Dpi(), 2540);
    Drag(ToView(edge, q.top + 5), ToView(q.left - 30, q.top + 5));
    EXPECT_GE(m_win.m_Rows[0].m_Cells[0].m_Width, 20);
    EXPECT_LE(m_win.m_Rows[0].m_Cells[0].m_Width, 30);
    // The top margin dragged past the bottom line stays above it, then within 100 mm.
    m_view->UpdateScrollSizes();
    Drag(ToView(q.left + 300, q.top), ToView(q.left + 300, 5000));
    EXPECT_EQ(m_win.m_Margins[1], 10000);
}

TEST_F(FormView, ClicksBesideARowAndADoubleClick)
{
    Show();
    const CHostRect p = Printable();
    const int y = p.top + 2 * m_win.m_Rows[0].HeightInDevice(m_view->logicalDpiY()) + 5; // the third row
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, ToView(p.left / 2, y));
    EXPECT_EQ(m_win.CurrentRow(), 2);
    EXPECT_EQ(m_win.CurrentColumn(), 0);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, ToView(p.left + 600, y));
    EXPECT_EQ(m_win.CurrentColumn(), 2); // past the last cell: the end-of-row cell
    EXPECT_EQ(m_win.m_Rows[2].m_CurCell, 2);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, ToView(p.left + 20, y));
    ASSERT_FALSE(m_posted.empty());
    EXPECT_EQ(m_posted.back(), m_win.KeyToCommand(0x0D, false, false));
    EXPECT_NE(m_posted.back(), 0);
}

} // namespace
