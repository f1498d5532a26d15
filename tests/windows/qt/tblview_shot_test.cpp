// The view as a user sees it, checked on its own picture: run offscreen and, as its own test entry,
// under a virtual X server. LARIMOS_SCREENSHOT_DIR keeps the picture for a look.
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <cstdlib>

#include "core/msg.h"
#include "fake_tblwindow.h"
#include "host/qt/qt_ui.h"
#include "host/testing/text.h"
#include "qt_test_support.h"
#include "windows/qt/tblview.h"

namespace {

// Widths in 0.1 mm, as table 7 stores them.
constexpr int kWidths[] = {50, 400, 200, 200};

bool Near(QRgb a, QColor b, int tolerance = 8)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
           && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QColor Q(CHostColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The columns [first, last] of ink in a band: pixels far from the band's background.
std::pair<int, int> InkSpan(const QImage& image, int left, int right, int top, int bottom, QColor background)
{
    int first = -1;
    int last = -1;
    for (int x = left; x < right; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (!Near(image.pixel(x, y), background, 60)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

class TblViewShot : public testing::Test {
protected:
    void SetUp() override { TestApp(); }
    CQtUi m_ui;
    CHostUiScope m_scope{m_ui};
    CFakeTblWindow m_window;
};

} // namespace

TEST_F(TblViewShot, TheGridAsDrawn)
{
    CHostFont font;
    font.height = 100;
    font.face = Cp1251("DejaVu Sans");
    m_window.font = FontToText(font);
    m_window.colors.currentBack = HostRgb(0, 0, 255);
    m_window.colors.currentText = HostRgb(255, 255, 255);
    m_window.heights = {0, 0, 0}; // W_ROWH and W_HEADH 0: the measured heights apply

    // Widths from 0.1 mm at the screen's resolution, as the description reader converts them.
    QWidget probe;
    const int dpi = probe.logicalDpiX();
    const char* titles[] = {"", "Наименование", "Кол-во", "Цена"};
    for (int i = 0; i < 4; ++i)
        m_window.AddColumn(Cp1251(titles[i]), MulDiv(kWidths[i], dpi, 254), i >= 2 ? kColAlignRight : kColAlignLeft);
    m_window.AddRow({"", Cp1251("Гвозди 100 мм"), "120", "2.50"});
    m_window.AddRow({"", Cp1251("Шурупы"), "45", "1.20"});
    m_window.AddRow({"", Cp1251("Дюбель"), "5", "0.80"}, /*deleted=*/true);
    m_window.SelectRow(1, true);

    CTblView& view = m_window.MakeView();
    view.resize(640, 240);
    view.show();
    view.InitialUpdate();
    QApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage();
    if (const char* dir = std::getenv("LARIMOS_SCREENSHOT_DIR"))
        image.save(QString::fromLocal8Bit(dir) + "/tblview-" + QGuiApplication::platformName() + ".png");

    const CGridLayout& grid = view.Layout();
    // Heights from the sample text's metrics by the grid's formulas.
    EXPECT_EQ(grid.RowHeight(), GridLineHeight(1, view.CharHeight()));
    EXPECT_EQ(grid.HeaderHeight(), GridLineHeight(1, view.CharHeight()));
    EXPECT_EQ(grid.FooterHeight(), view.CharHeight() + 2 * kGridVMargin);
    EXPECT_EQ(QFontInfo(view.GridFont()).family().isEmpty(), false);

    const CGridRect& rows = grid.RowsRect();
    const int rh = grid.RowHeight();
    const auto rowTop = [&](int row) { return rows.top + row * rh; };
    const QColor gridColour = Q(m_window.colors.grid);
    // The grid colour at each column's right edge, not inside the columns.
    for (int c = 1; c < 4; ++c) {
        const int right = grid.ColumnRight(c);
        ASSERT_LT(right, image.width());
        EXPECT_TRUE(Near(image.pixel(right, rowTop(3) + rh / 2), gridColour)) << "column " << c;
        EXPECT_FALSE(Near(image.pixel(right - 6, rowTop(3) + rh / 2), gridColour)) << "column " << c;
    }
    // Row boundaries at the header height + k x the row height.
    const int probeX = grid.ColumnRight(3) - 6;
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(Near(image.pixel(probeX - 30, rows.top + k * rh), gridColour)) << "boundary " << k;
    // The current cell in W_BKFIX, the selected row in W_BKSLT, the deleted one in W_BKDEL.
    EXPECT_TRUE(Near(image.pixel(grid.ColumnRight(1) - 4, rowTop(0) + rh / 2), Q(m_window.colors.currentBack)));
    EXPECT_TRUE(Near(image.pixel(grid.ColumnRight(2) - 60, rowTop(0) + rh / 2), Q(m_window.colors.background)));
    EXPECT_TRUE(Near(image.pixel(grid.ColumnRight(1) - 4, rowTop(1) + rh / 2), Q(m_window.colors.selectedBack)));
    EXPECT_TRUE(Near(image.pixel(grid.ColumnRight(1) - 4, rowTop(2) + rh / 2), Q(m_window.colors.deletedBack)));

    // Texts: a left-aligned one starts within the margin, a right-aligned one ends within it, and
    // each is as wide as the font says: its characters are in the font, not substitutes.
    const QFontMetrics metrics(view.GridFont());
    const QColor deletedBack = Q(m_window.colors.deletedBack);
    const int top = rowTop(2) + kGridVMargin;
    const int bottom = rowTop(2) + rh - kGridVMargin;
    const int left1 = grid.ColumnRight(0);
    const auto [inkLeft, inkRight] = InkSpan(image, left1 + 1, grid.ColumnRight(1), top, bottom, deletedBack);
    ASSERT_GE(inkLeft, 0);
    EXPECT_LE(inkLeft - left1, kGridHMargin + 2);
    const QString dubel = QString::fromUtf8("Дюбель");
    for (const QChar ch : dubel)
        EXPECT_TRUE(metrics.inFont(ch));
    EXPECT_NEAR(inkRight - inkLeft + 1, metrics.horizontalAdvance(dubel), 2);
    const int right2 = grid.ColumnRight(2);
    const auto [numberLeft, numberRight] = InkSpan(image, grid.ColumnRight(1) + 1, right2, top, bottom, deletedBack);
    ASSERT_GE(numberRight, 0);
    EXPECT_LE(right2 - numberRight, kGridHMargin + 2);
    EXPECT_GE(right2 - numberRight, 1);
    for (const char* title : titles)
        for (const QChar ch : QString::fromUtf8(title))
            EXPECT_TRUE(metrics.inFont(ch));
}

TEST_F(TblViewShot, WholeRowModeAndInvertedCursor)
{
    for (const bool inverted : {false, true}) {
        CFakeTblWindow window;
        window.wholeRow = true;
        window.colors.currentBack = HostRgb(0, 0, 255);
        window.colors.currentText = inverted ? HostRgb(0, 0, 255) : HostRgb(255, 255, 255);
        for (int w : {20, 120, 80})
            window.AddColumn("", w);
        window.AddRow({"", "a", "1"});
        window.AddRow({"", "b", "2"});
        CTblView& view = window.MakeView();
        view.resize(400, 200);
        view.show();
        view.InitialUpdate();
        const QImage image = view.viewport()->grab().toImage();
        const CGridLayout& grid = view.Layout();
        const int y = grid.RowsRect().top + grid.RowHeight() / 2;
        // The whole row, not one cell: W_BKFIX, or the background inverted when both are equal.
        const QColor expected = inverted ? QColor(0, 0, 0) : QColor(0, 0, 255);
        for (const int x : {grid.ColumnRight(1) - 4, grid.ColumnRight(2) - 30})
            EXPECT_TRUE(Near(image.pixel(x, y), expected)) << inverted << " " << x;
        EXPECT_TRUE(Near(image.pixel(grid.ColumnRight(1) - 4, y + grid.RowHeight()), QColor(255, 255, 255)));
    }
}

namespace {

// Forty goods rows, every seventh deleted, the name cut by its column, on a fake window.
void FillGoods(CFakeTblWindow& window)
{
    CHostFont font;
    font.height = 100;
    font.face = Cp1251("DejaVu Sans");
    window.font = FontToText(font);
    window.AddColumn("", 20);
    window.AddColumn(Cp1251("Наименование"), 110);
    window.AddColumn(Cp1251("Кол-во"), 60, kColAlignRight);
    window.AddColumn(Cp1251("Примечание"), 400);
    for (int i = 0; i < 40; ++i)
        window.AddRow({"", Cp1251("Гвозди строительные ") + std::to_string(i), std::to_string(i * 7),
                       Cp1251("Склад № ") + std::to_string(i % 3)},
                      /*deleted=*/i % 7 == 3);
}

} // namespace

// A repaint draws anew only the rows whose look changed and moves scrolled rows as pixels: after
// moves, scrolls, a selection and a footer's change the picture is the one a new view paints.
TEST_F(TblViewShot, ARepaintShowsWhatANewViewPaints)
{
    FillGoods(m_window);
    CTblView& view = m_window.MakeView();
    view.resize(420, 260);
    view.show();
    view.InitialUpdate();
    int shots = 0;
    const auto expectAsNew = [&](const std::string& step) {
        CFakeTblWindow fresh;
        FillGoods(fresh);
        for (int r = 0; r < m_window.RowCount(); ++r)
            fresh.SelectRow(r, m_window.IsRowSelected(r));
        fresh.GoToRow(m_window.CurrentRow());
        fresh.SetCurrentColumn(m_window.CurrentColumn());
        for (int c = 0; c < m_window.ColumnCount(); ++c)
            fresh.Column(c).m_footer = m_window.Column(c).m_footer;
        CTblView& other = fresh.MakeView();
        other.resize(view.size());
        other.show();
        other.InitialUpdate();
        other.SetFirstVisibleRow(view.FirstVisibleRow());
        const QImage drawn = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = other.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(drawn == expected) << step;
        if (const char* dir = std::getenv("LARIMOS_SCREENSHOT_DIR"))
            view.grab().save(QString::fromLocal8Bit(dir) + "/tblview-goods-" + QString::number(++shots) + "-"
                             + QGuiApplication::platformName() + ".png");
    };
    expectAsNew("first paint");
    const int bottom = view.VisibleRows() - 1;
    for (int i = 0; i < bottom + 3; ++i) {
        m_window.RunCommand(CommandId(kWcDown));
        if (i < 2 || i >= bottom - 1)
            expectAsNew("down " + std::to_string(i + 1));
    }
    m_window.SelectRow(m_window.CurrentRow() - 1, true);
    view.viewport()->update();
    expectAsNew("a row selected");
    for (const int shift : {3, -2, -1, 20}) {
        view.SetFirstVisibleRow(view.FirstVisibleRow() + shift);
        expectAsNew("scrolled by " + std::to_string(shift));
    }
    m_window.RunCommand(CommandId(kWcUp));
    m_window.Column(2).m_footer = "1234";
    expectAsNew("a footer total");
}

// The vertical bar keeps pictures of its groove and of itself: at each place of the slider, reached
// by steps and by jumps, it shows what a plain bar of the same state shows.
TEST_F(TblViewShot, TheBarShowsWhatAPlainBarShows)
{
    FillGoods(m_window);
    for (int i = 40; i < 400; ++i)
        m_window.AddRow({"", std::to_string(i), std::to_string(i), ""}, false);
    CTblView& view = m_window.MakeView();
    view.resize(420, 260);
    view.show();
    view.InitialUpdate();
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 20);
    QScrollBar plain(Qt::Vertical);
    plain.resize(bar->size());
    plain.setRange(bar->minimum(), bar->maximum());
    plain.setPageStep(bar->pageStep());
    for (const int value :
         {0, 1, 2, 3, bar->maximum() / 2, bar->maximum() / 2 + 1, bar->maximum() - 1, bar->maximum(), 0}) {
        view.SetFirstVisibleRow(value);
        ASSERT_EQ(bar->value(), value);
        plain.setValue(value);
        const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(drawn == plain.grab().toImage().convertToFormat(QImage::Format_RGB32)) << value;
    }
}
