/*
 * Draws a scrolling table in a Qt scroll area and turns mouse, key and scroll bar input into
 * cursor moves, size changes and posted commands. The window object supplies columns, colours and
 * cached row texts, while m_grid does the geometry; SyncGrid carries the one over to the other
 * before a full layout. Painting goes through a kept picture: paintEvent has UpdatePicture compare
 * keys of the frame and of the row slots with those last drawn, repaint the bands that differ, and
 * then copies the picture to the viewport. Cell editors are child widgets over the current cell
 * that report by posted commands, so that they are closed after their own event has returned.
 */
#include "windows/qt/tblview.h"

#include <QApplication>
#include <QComboBox>
#include <QSizePolicy>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <cstring>
#include <cstdio>

#include "core/utils.h"
#include "host/qt/qt_keys.h"
#include "host/qt/qt_text.h"
#include "host/qt/qt_ui.h"
#include "windows/qt/getedit.h"
#include "windows/qt/searchbar.h"
#include "windows/tblcol.h"
#include "windows/textcache.h"
#include "windows/wincmd.h"

namespace {

// Red is in the low byte, green in the second and blue in the third, so 0x0000FF is pure red.
// Higher bits are ignored.
QColor ToQColor(CHostColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Goes through width and height because QRect counts its own right() and bottom() as pixels inside
// the rectangle.
QRect ToQRect(const CGridRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// With both bits set, right wins over centre; with neither, the text stands left.
int QtAlignment(int drawFlags)
{
    int flags = Qt::AlignTop;
    if (drawFlags & kDrawRight)
        flags |= Qt::AlignRight;
    else if (drawFlags & kDrawCentre)
        flags |= Qt::AlignHCenter;
    else
        flags |= Qt::AlignLeft;
    flags |= (drawFlags & kDrawWordBreak) ? Qt::TextWordWrap : Qt::TextSingleLine;
    return flags;
}

// SliderMove is not listed and so becomes Thumb. The caller has dropped SliderNoAction before, and
// hands over the slider position beside the code.
EGridScroll ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return EGridScroll::LineUp;
    case QAbstractSlider::SliderSingleStepAdd: return EGridScroll::LineDown;
    case QAbstractSlider::SliderPageStepSub: return EGridScroll::PageUp;
    case QAbstractSlider::SliderPageStepAdd: return EGridScroll::PageDown;
    case QAbstractSlider::SliderToMinimum: return EGridScroll::Top;
    case QAbstractSlider::SliderToMaximum: return EGridScroll::Bottom;
    default: return EGridScroll::Thumb;
    }
}

// A text placed by hand (the rectangle form lays it out anew every time) at the cell's alignment,
// cut to the cell only when it does not fit.
template <typename Draw>
void PlaceText(QPainter& p, const QRect& r, int drawFlags, int advance, int height, Draw draw)
{
    // With a cell at left 20 and 100 wide and an advance of 40, right alignment gives x = 80 and
    // centring gives 50. An advance of 140 aligned right gives -20, and the clip below cuts what
    // sticks out.
    int x = r.left();
    if (drawFlags & kDrawRight)
        x = r.left() + r.width() - advance;
    else if (drawFlags & kDrawCentre)
        x = r.left() + (r.width() - advance) / 2;
    const bool cut = advance > r.width() || height > r.height();
    if (cut) {
        p.save();
        // Intersecting keeps the band's clip that is already set on the painter; replacing it
        // would let the text paint into rows that are not being redrawn.
        p.setClipRect(r, Qt::IntersectClip);
    }
    // The callback is told of the cut because DrawCellText uses a ready picture only for a text
    // that fits.
    draw(x, cut);
    if (cut)
        p.restore();
}

// A header or footer text: single lines by hand, word-wrapped ones through the layout.
void DrawPlainText(QPainter& p, const QRect& r, int drawFlags, const QString& text)
{
    if (text.isEmpty() || r.width() <= 0 || r.height() <= 0)
        return;
    if (drawFlags & kDrawWordBreak) {
        p.drawText(r, QtAlignment(drawFlags), text);
        return;
    }
    const QFontMetrics metrics = p.fontMetrics();
    // Drawing at a point takes the baseline, hence the ascent added to the top.
    PlaceText(p, r, drawFlags, metrics.horizontalAdvance(text), metrics.height(),
              [&](int x, bool) { p.drawText(x, r.top() + metrics.ascent(), text); });
}

// A scroll bar that keeps the picture of its groove, and of the whole bar as last drawn: each row
// the grid scrolls changes the bar's value, mostly without moving the slider by a pixel, and then
// the picture is copied; else only the slider and the arrow buttons (drawn after the groove) are
// drawn again, onto a copy of the groove. Under the mouse or while dragged it draws as any bar
// does (its hovered and pressed parts).
class CGridScrollBar final : public QScrollBar {
public:
    explicit CGridScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (underMouse() || isSliderDown()) {
            QScrollBar::paintEvent(event);
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        const qreal dpr = devicePixelRatioF();
        // What the groove depends on apart from the slider. Any difference, a moved window to a
        // screen of another scale included, makes a new groove.
        const CLook look{size(), int(option.state), palette().cacheKey(), style(), dpr};
        if (m_groove.isNull() || !(look == m_look)) {
            m_look = look;
            m_groove = Groove(option, look);
            // The bar's picture was built on the old groove. Null makes the next test rebuild it
            // even if the parts above the groove are equal.
            m_bar = QImage();
        }
        // Reaching an end counts by itself, although the slider may stand on the same pixel as
        // before: a style can show the arrow there as disabled.
        const CParts parts{style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                           int(option.activeSubControls), option.sliderPosition == option.minimum,
                           option.sliderPosition == option.maximum};
        if (m_bar.isNull() || !(parts == m_parts)) {
            m_parts = parts;
            // Painted onto a copy, so that the groove stays bare for the next place of the slider.
            m_bar = m_groove.copy();
            QPainter b(&m_bar);
            option.subControls = kOverGroove;
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &b, this);
        }
        QPainter p(this);
        p.drawImage(0, 0, m_bar);
    }

private:
    // The parts drawn by paintEvent over the groove. Groove draws the complement, so that nothing
    // is drawn twice or left out.
    static constexpr QStyle::SubControls kOverGroove = QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarSubLine
                                                       | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarFirst
                                                       | QStyle::SC_ScrollBarLast;
    // The key of a groove picture. The orientation comes in through the state flags, which hold
    // State_Horizontal, and the style is compared by its address alone.
    struct CLook {
        QSize size;
        int state = 0;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        qreal dpr = 1;
        bool operator==(const CLook&) const = default;
    };
    // What the parts over the groove show: the slider's place, the active part, the ends reached.
    struct CParts {
        QRect slider;
        int active = 0;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const CParts&) const = default;
    };
    // The grooves of the bars drawn lately, shared by the grids: a new grid's bars are mostly
    // of a look drawn before.
    QImage Groove(const QStyleOptionSlider& option, const CLook& look)
    {
        // Shared by all bars and kept beyond any of them. A plain search will do for so few
        // entries.
        static std::vector<std::pair<CLook, QImage>> grooves;
        for (const auto& [known, picture] : grooves)
            if (known == look)
                return picture;
        // Sized in device pixels and rounded up: 17 logical pixels at a ratio of 1.25 are 21.25,
        // so 22.
        QImage picture(qCeil(width() * look.dpr), qCeil(height() * look.dpr), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(look.dpr);
        // A new image has undefined content, and a style may leave parts of the groove unpainted.
        picture.fill(Qt::transparent);
        {
            // The inner block ends the painter before the picture is copied into the list, since
            // Qt makes a deep copy of an image that is still being painted on.
            QPainter g(&picture);
            QStyleOptionSlider groove = option;
            groove.subControls = QStyle::SubControls(QStyle::SC_All) & ~kOverGroove;
            style()->drawComplexControl(QStyle::CC_ScrollBar, &groove, &g, this);
        }
        constexpr size_t kMostGrooves = 4;
        // When four looks are held, the one added first goes, however recently it was used.
        if (grooves.size() >= kMostGrooves)
            grooves.erase(grooves.begin());
        grooves.emplace_back(look, picture);
        return picture;
    }

    CLook m_look;
    CParts m_parts;
    QImage m_groove;
    QImage m_bar;
};

// Flips the pixels already there, so it must come after whatever it is to invert, and a second
// call on the same area undoes the first. The black only marks the area; its colour has no effect.
void Invert(QPainter& p, const QRect& r)
{
    p.save();
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(r, Qt::black);
    p.restore();
}

} // namespace

CTblView::CTblView(CTblViewWindow& window, QWidget* parent) : QAbstractScrollArea(parent), m_window(window)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // The picture is copied over the whole exposed area, so Qt need not erase the background
    // first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button are needed too, as mouseMoveEvent chooses the resize cursor from
    // them.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bars are replaced before their signals are connected, because the scroll area deletes
    // the bar that a new one takes the place of.
    setVerticalScrollBar(new CGridScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new CGridScrollBar(Qt::Horizontal));
    setVerticalScrollBarPolicy(m_window.AlwaysVScroll() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setEnabled(false);
    // Unlike valueChanged, this signal is not sent by the setValue calls in ApplyBars. It also
    // comes before the bar takes over its new value, so the handler can still correct the
    // position.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(Qt::Horizontal, action); });

    CHostFont font;
    if (!TextToFont(m_window.FontText(), font))
        TextToFont("", font);
    FontHeightToTenthPoints(font, logicalDpiY());
    SetFont(font, /*setExactly=*/false, /*growOnly=*/true);
}

namespace {

// The picture of the last grid closed: the next one of its size takes it, so that a window opened
// after another one closed draws into memory already in use (a new picture is some thousand pages
// the system first has to hand out, a good part of a first paint).
QImage& SparePicture()
{
    static QImage spare;
    return spare;
}

} // namespace

CTblView::~CTblView()
{
    // Deleted here rather than as children by the base class, whose destructor runs when this
    // class's members are already gone.
    delete m_typed.data();
    delete m_list.data();
    // At shutdown there is no next view to take the picture, so it is then freed with this one.
    if (!m_picture.isNull() && !QApplication::closingDown())
        SparePicture() = std::move(m_picture);
}

// ---- layout ----

void CTblView::SyncGrid()
{
    // Hidden columns are pushed too, so that the grid's column numbers stay equal to the window's.
    std::vector<CGridColumn> columns;
    const int count = m_window.ColumnCount();
    columns.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int border = 0;
        const int width = m_window.Column(i).ShownWidth(&border);
        columns.push_back({width, border});
    }
    m_grid.SetColumns(std::move(columns));
    m_grid.SetFixedCount(m_window.FixedCount());
    m_grid.SetShownCount(m_window.ShownCount());
    m_grid.SetHeights(m_rowHeight, m_headerHeight, m_footerHeight);
    m_grid.SetRowCount(m_window.RowCount());
    m_grid.SetAlwaysVScroll(m_window.AlwaysVScroll());
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_grid.SetBarExtents(extent, extent);
    m_grid.SetClientSize(viewport()->width(), viewport()->height());
    // The count is tested first, so that column 0 is asked for only when there is one.
    m_grid.SetMarkerShown(count > 0 && m_window.Column(0).IsShown());
}

// Needs a grid brought up to date by SyncGrid. The text cache gets its row count before the bars
// are fitted, and again from FitBars if the size changes once more.
void CTblView::UpdateScrollRanges()
{
    m_grid.UpdateScrollRanges(viewport()->width(), viewport()->height());
    m_window.TextCache().SetRowCount(m_grid.LayoutRects());
    FitBars();
}

void CTblView::FitBars()
{
    // Showing or hiding a bar resizes the viewport: the ranges are decided again for the new size,
    // which the grid's measure (the shown bars added back) keeps stable.
    for (int pass = 0; pass < 3; ++pass) {
        // resizeEvent ignores the size changes made here, as m_settingBars is set, so the new size
        // is picked up below. A vertical bar appearing can make the columns too wide, and the
        // horizontal bar then takes height in turn; three passes bound that.
        ApplyBars();
        if (viewport()->width() == m_grid.ClientWidth() && viewport()->height() == m_grid.ClientHeight())
            break;
        m_grid.SetClientSize(viewport()->width(), viewport()->height());
        m_grid.UpdateScrollRanges(viewport()->width(), viewport()->height());
        m_window.TextCache().SetRowCount(m_grid.LayoutRects());
    }
}

void CTblView::ApplyBars()
{
    // While m_settingBars is set, resizeEvent and OnScrollAction return at once as well, so
    // setting the bars by code does not come back as a user's scroll.
    if (m_settingBars)
        return;
    m_settingBars = true;
    QScrollBar* v = verticalScrollBar();
    setVerticalScrollBarPolicy(m_grid.VerticalBarShown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    v->setEnabled(m_grid.VerticalBarEnabled());
    // A QScrollBar's maximum is the last top position, while the grid's maximum includes the page.
    // With VerticalMax 99 and VerticalPage 20 the range is 0 to 80, and 80 shows rows 80 to 99.
    v->setRange(0, std::max(0, m_grid.VerticalMax() - m_grid.VerticalPage() + 1));
    v->setPageStep(std::max(1, m_grid.VerticalPage()));
    v->setSingleStep(1);
    // Comes after the range, because setValue clamps to the range in force.
    v->setValue(m_grid.VerticalPos());
    QScrollBar* h = horizontalScrollBar();
    setHorizontalScrollBarPolicy(m_grid.HorizontalBarShown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Here the maximum is taken as it is, without the page subtracted.
    h->setRange(0, m_grid.HorizontalMax());
    h->setPageStep(1);
    h->setSingleStep(1);
    h->setValue(m_grid.HorizontalPos());
    m_settingBars = false;
}

// Takes over the stored heights and lays the grid out. It runs again after a font change or an
// edit of column parameters, but fills the text cache from the top only the first time.
void CTblView::InitialUpdate()
{
    const bool first = m_initialPending;
    // Cleared before the layout: resizeEvent does nothing while it is set, and Relayout may change
    // the view's size through FitFrame.
    m_initialPending = false;
    const CGridHeights stored = m_window.Heights();
    // A missing header or footer has height 0 whatever is stored, and a negative stored height
    // counts as 0.
    m_headerHeight = m_window.HasHeader() ? std::max(0, stored.header) : 0;
    m_footerHeight = m_window.HasFooter() ? std::max(0, stored.footer) : 0;
    m_rowHeight = EffectiveRowHeight(stored.row, m_charHeight);
    Relayout();
    // Filled after Relayout, which has told the cache how many rows to hold.
    if (first)
        m_window.TextCache().FillFrom(0);
}

void CTblView::ConvertCharacterWidths()
{
    // The table browser's columns, built anew for each file, come in characters.
    if (!m_window.WidthsInCharacters())
        return;
    // Starts at 1, so column 0 keeps its width.
    for (int i = 1; i < m_window.ColumnCount(); ++i) {
        CTblCol& c = m_window.Column(i);
        // Ten characters at an average width of 7 become 70 pixels plus a margin on both sides.
        c.m_displayWidth = static_cast<int16_t>(c.m_displayWidth * m_avgCharWidth + 2 * kGridHMargin);
    }
    // Without this the next Relayout would multiply the widths, by then in pixels, once more.
    m_window.ClearWidthsInCharacters();
}

void CTblView::Relayout()
{
    // Comes first so that SyncGrid finds the widths in pixels. It is done even if the rows are not
    // loaded yet and the layout has to wait.
    ConvertCharacterWidths();
    if (!m_window.RowsLoaded())
        return;
    // Fitting the frame can resize the viewport, so it comes before SyncGrid reads the size.
    if (m_window.AutoSizeFrame())
        m_window.FitFrame();
    SyncGrid();
    m_grid.Relayout(m_keepFirstRow, m_window.CurrentRow(), m_window.CurrentColumn());
    // The wish to keep the first row holds for one layout.
    m_keepFirstRow = false;
    m_window.TextCache().SetRowCount(m_grid.LayoutRects());
    FitBars();
    viewport()->update();
}

void CTblView::ShowCurrent()
{
    SyncGrid();
    m_grid.LayoutRects();
    m_grid.ShowCell(m_window.CurrentRow(), m_window.CurrentColumn());
    // The grid holds the first row and the bar's position apart, so the position has to follow
    // after ShowCell may have scrolled.
    m_grid.SetVerticalPos(m_grid.FirstRow());
    FitBars();
    // Marking all rows costs little: UpdatePicture tells by their keys which ones to draw, and the
    // rest is copied.
    Invalidate({{0, m_grid.RowsRect().top, m_grid.ClientWidth(), m_grid.RowsRect().bottom}});
    if (m_window.HasFooter())
        Invalidate({{0, m_grid.RowsRect().bottom, m_grid.ClientWidth(), m_grid.ClientHeight()}});
}

// Describes a move for InvalidateChanged. The two arguments must be read from the grid before it
// scrolls, and the window's previous cell must still be the old one, for which mousePressEvent and
// OnScrollAction call SetPreviousToCurrent first.
CGridLayout::CMove CTblView::MoveFrom(int previousFirstRow, int previousFirstColumn) const
{
    CGridLayout::CMove move;
    move.previousFirstRow = previousFirstRow;
    move.previousFirstColumn = previousFirstColumn;
    move.previousRow = m_window.PreviousRow();
    move.previousColumn = m_window.PreviousColumn();
    move.currentRow = m_window.CurrentRow();
    move.currentColumn = m_window.CurrentColumn();
    move.wholeRow = m_window.WholeRowMode();
    return move;
}

// Without repaint only the grid's position changes; marking the changed cells and moving the bars
// is then left to a later call.
void CTblView::ShowCell(int row, int column, bool repaint)
{
    const int firstRow = m_grid.FirstRow();
    const int firstColumn = m_grid.FirstColumn();
    // The row count may have changed since the last SyncGrid, so it is brought up to date before
    // the row is looked for.
    m_grid.SetRowCount(m_window.RowCount());
    m_grid.ShowCell(row, column);
    if (repaint) {
        Invalidate(m_grid.InvalidateChanged(MoveFrom(firstRow, firstColumn)));
        ApplyBars();
    }
}

// Sets both the first row and the bar's position, which the grid holds apart. A negative row
// counts as 0.
void CTblView::SetFirstVisibleRow(int row)
{
    m_grid.SetFirstRow(std::max(0, row));
    m_grid.SetVerticalPos(m_grid.FirstRow());
    ApplyBars();
    viewport()->update();
}

void CTblView::Invalidate(const std::vector<CGridRect>& rects)
{
    for (const CGridRect& r : rects)
        viewport()->update(ToQRect(r));
}

// Works from the window's columns and the character size alone, not from the grid, so SetFont can
// use it before there has been any layout.
CGridHeights CTblView::MeasureRows() const
{
    std::vector<CGridMeasureColumn> columns;
    for (int i = 0; i < m_window.ColumnCount(); ++i) {
        const CTblCol& c = m_window.Column(i);
        columns.push_back(
            {c.m_included, c.m_wordWrap, c.m_dataWidth, static_cast<int>(c.m_title.size()), c.m_displayWidth});
    }
    return MeasureGridHeights(m_fontOk, m_avgCharWidth, m_charHeight, columns, m_window.Number() == 6);
}

int CTblView::MinRowHeight() const { return GridLineHeight(1, m_charHeight); }

// Replaces the font and what is derived from it: the caches, the character size and the heights. A
// font that cannot be measured leaves the former character size in place.
void CTblView::SetFont(const CHostFont& font, bool setExactly, bool growOnly)
{
    m_font = ToQFont(font);
    // The keys of both caches hold texts, colours and heights but not the font, so old entries
    // would be found again and drawn in the old font.
    m_laidOut.Clear();
    m_cellPictures.Clear();
    // Part of FrameKey, so the whole picture is redrawn even when the new font leaves every size
    // as it was.
    ++m_fontGeneration;
    CHostSize size;
    const int length = MeasureSampleText(size, font);
    m_fontOk = size.height > 0 && size.width > 0 && length > 0;
    if (m_fontOk) {
        // Whole pixels, rounded down: a sample of 80 characters that is 520 wide gives 6. The
        // least is 1.
        m_avgCharWidth = std::max(1, size.width / length);
        m_charHeight = size.height;
    }
    CGridHeights heights = m_window.Heights();
    // MeasureRows uses the character size set just above, so the order matters.
    if (ApplyGridHeights(heights, MeasureRows(), setExactly, growOnly, m_window.Number() == 19)) {
        m_window.SetHeights(heights);
        if (growOnly)
            m_window.SetLayoutChanged();
    }
    // Before the first layout the heights are merely stored; the InitialUpdate still to come reads
    // them.
    if (!m_initialPending)
        InitialUpdate();
}

CGridRect CTblView::CellRect() const { return m_grid.EditorRect(m_window.CurrentRow(), m_window.CurrentColumn()); }

CGridLayout::CExtent CTblView::GetExtent() const { return m_grid.GetExtent(); }

// ---- painting ----

void CTblView::paintEvent(QPaintEvent* event)
{
    // PreparePaint calls out to the window, so a second paint event could arrive while this one is
    // at work; it is dropped.
    if (m_painting || QApplication::closingDown())
        return;
    m_painting = true;
    // While suspended the cached texts are drawn as they are: the window may be moving its record.
    if (!IsSuspended())
        m_window.PreparePaint();
    UpdatePicture();
    QPainter p(viewport());
    const QRect r = event->rect();
    const qreal dpr = m_picture.devicePixelRatio();
    // The target is in logical pixels and the source in pixels of the image: at a ratio of 1.5 the
    // part at 10, 20 of 100 by 40 is read from 15, 30 at 150 by 60.
    p.drawImage(r, m_picture, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    // The line that follows a drag is drawn on the viewport and not into the picture, so the next
    // paint removes it by copying the picture over it.
    if (m_resize.mode != EGridResize::None && (m_trackX >= 0 || m_trackY >= 0)) {
        if (m_resize.mode == EGridResize::ColumnWidth)
            Invert(p, QRect(m_trackX, 0, 2, m_grid.ClientHeight()));
        else
            Invert(p, QRect(0, m_trackY, m_grid.ClientWidth(), 2));
    }
    m_painting = false;
}

namespace {

// Adds eight raw bytes whatever the value, so numbers in a row cannot run together.
void Put(std::string& key, int64_t v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }

void Put(std::string& key, const std::string& text)
{
    // The length goes first; otherwise the texts "ab" and "c" would give the same key as "a" and
    // "bc".
    Put(key, static_cast<int64_t>(text.size()));
    key += text;
}

} // namespace

// Covers what the header, footer, lines and colours are drawn from. Whatever PaintBackground or
// PaintHeaderFooter comes to depend on has to be added here, or a change of it leaves old pixels
// standing.
std::string CTblView::FrameKey()
{
    std::string key;
    key.reserve(1024);
    const CGridRect& rows = m_grid.RowsRect();
    const CTblViewColors c = m_window.Colors();
    const bool header = m_window.HasHeader();
    const bool footer = m_window.HasFooter();
    // The selection counts only with a footer, whose ticked box shows it; the selected rows
    // themselves have it in their own keys.
    for (const int64_t v : {int64_t(viewport()->width()),
                            int64_t(viewport()->height()),
                            int64_t(m_grid.ClientWidth()),
                            int64_t(m_grid.ClientHeight()),
                            int64_t(rows.left),
                            int64_t(rows.top),
                            int64_t(rows.right),
                            int64_t(rows.bottom),
                            int64_t(m_grid.RowHeight()),
                            int64_t(m_headerHeight),
                            int64_t(m_footerHeight),
                            int64_t(header),
                            int64_t(footer),
                            int64_t(m_window.WholeRowMode()),
                            int64_t(m_window.ShowsDeleted()),
                            int64_t(footer && m_window.HasSelection()),
                            int64_t(m_fontGeneration),
                            int64_t(palette().cacheKey()),
                            int64_t(reinterpret_cast<intptr_t>(style())),
                            int64_t(c.background),
                            int64_t(c.text),
                            int64_t(c.selectedBack),
                            int64_t(c.selectedText),
                            int64_t(c.currentBack),
                            int64_t(c.currentText),
                            int64_t(c.deletedBack),
                            int64_t(c.deletedText),
                            int64_t(c.grid)})
        Put(key, v);
    // Scrolling sideways or changing a width moves these edges, which redraws the whole picture.
    for (const auto& d : m_drawn) {
        const CTblCol& column = m_window.Column(d.column);
        for (const int64_t v : {int64_t(d.column), int64_t(d.left), int64_t(d.right), int64_t(d.border),
                                int64_t(column.DrawFlags()), int64_t(column.HasDisplayCode())})
            Put(key, v);
        if (header)
            Put(key, column.m_title);
        if (footer)
            Put(key, column.m_footer);
    }
    return key;
}

// Describes how a row looks, without its number: a row keeps its key when ScrollPicture moves its
// pixels to another slot, and a different row that looks the same need not be drawn again.
std::string CTblView::RowKey(int row)
{
    std::string key;
    if (row >= m_window.RowCount())
        return "n"; // no row: the background only
    const CTextCacheEntry* entry = m_window.TextCache().EntryOfRow(row);
    key.reserve(256);
    // The letter tells a row with cached texts from one without, so the row is drawn again once
    // its texts arrive.
    key += entry ? 'r' : 'u';
    const bool current = row == m_window.CurrentRow();
    Put(key, m_window.IsRowSelected(row));
    Put(key, entry && entry->deleted);
    // -1 is a row that is not current and -2 one marked as a whole; otherwise the column counts,
    // so moving along a row changes its key.
    Put(key, !current ? -1 : m_window.WholeRowMode() ? -2 : m_window.CurrentColumn());
    if (entry) {
        for (const auto& d : m_drawn) {
            // A column the entry has no text for puts -1 where a length would stand. As lengths
            // are not negative, that differs from an empty text.
            if (d.column < static_cast<int>(entry->texts.size()))
                Put(key, entry->texts[static_cast<size_t>(d.column)]);
            else
                Put(key, -1);
        }
    }
    return key;
}

// Moves the rows' pixels by whole rows and their keys along with them. A positive shift means that
// the first row has grown, so the pixels go up.
void CTblView::ScrollPicture(int shift, int slotCount, std::vector<std::string>& keys)
{
    const CGridRect& rows = m_grid.RowsRect();
    const int rh = m_grid.RowHeight();
    // Rows 200 high with a row height of 20 and a shift of 3 keep 140 lines.
    const int kept = rows.Height() - std::abs(shift) * rh;
    // Starts with empty keys, which mean a redraw, as RowKey gives at least one character.
    std::vector<std::string> moved(static_cast<size_t>(slotCount));
    // The second test keeps the copy inside the image. If either fails, all slots keep empty keys
    // and are drawn anew.
    if (kept > 0 && rows.bottom <= m_picture.height()) {
        const qsizetype line = m_picture.bytesPerLine();
        uchar* bits = m_picture.bits();
        const int from = shift > 0 ? rows.top + shift * rh : rows.top;
        const int to = shift > 0 ? rows.top : rows.top - shift * rh;
        // Source and target overlap, which memmove allows and memcpy does not. Whole lines are
        // moved, the marker column included.
        std::memmove(bits + to * line, bits + from * line, static_cast<size_t>(kept) * static_cast<size_t>(line));
        // Slot k now shows what slot k + shift showed: with 10 slots and a shift of 3, slots 0 to
        // 6 take the keys of 3 to 9, and 7 to 9 stay empty.
        for (int k = 0; k < slotCount; ++k) {
            const int source = k + shift;
            if (source >= 0 && source < slotCount)
                moved[static_cast<size_t>(k)] = std::move(keys[static_cast<size_t>(source)]);
        }
        // The first slot has the header's line at its top and the last one is cut by the rows'
        // bottom: what moved into or out of them is drawn anew.
        moved.front().clear();
        moved.back().clear();
        // Where the old last and first slots ended up: with 10 slots and a shift of 3 these are 6
        // and -3, of which the second lies outside and needs nothing.
        const int fromLast = slotCount - 1 - shift;
        const int fromFirst = -shift;
        if (fromLast >= 0 && fromLast < slotCount)
            moved[static_cast<size_t>(fromLast)].clear();
        if (fromFirst >= 0 && fromFirst < slotCount)
            moved[static_cast<size_t>(fromFirst)].clear();
    }
    keys = std::move(moved);
}

// Brings the picture up to date with as little drawing as the keys allow: all of it after a change
// of size or frame, otherwise the rows whose key differs.
void CTblView::UpdatePicture()
{
    // Fixed once for the whole pass; both keys and all painting methods below read m_drawn.
    m_drawn = m_grid.DrawnColumns();
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize size = viewport()->size();
    const QSize pixels(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    // With no area there is nothing to draw, and a QImage of that size would be null.
    if (pixels.isEmpty())
        return;
    bool all = false;
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != dpr) {
        QImage& spare = SparePicture();
        // The spare serves only at exactly this size. In either case it is given up afterwards, so
        // no unused picture stays in memory.
        if (spare.size() == pixels)
            m_picture = std::move(spare);
        else
            m_picture = QImage(pixels, QImage::Format_RGB32); // opaque: copied, not blended
        spare = QImage();
        m_picture.setDevicePixelRatio(dpr);
        // The widget's resolution, so that the font has the size it has on the screen.
        m_picture.setDotsPerMeterX(qRound(viewport()->logicalDpiX() / 0.0254));
        // An inch is 0.0254 metres, so 96 dots per inch become 3780 per metre.
        m_picture.setDotsPerMeterY(qRound(viewport()->logicalDpiY() / 0.0254));
        all = true;
    }
    std::string frame = FrameKey();
    if (frame != m_frameKey) {
        m_frameKey = std::move(frame);
        all = true;
    }
    const CGridRect& rows = m_grid.RowsRect();
    const int rh = m_grid.RowHeight();
    // Rounded up, so that a partly visible row has a slot: rows 205 high with a row height of 20
    // make 11. Without a row height there are none.
    const int slotCount = rh > 0 && rows.Height() > 0 ? (rows.Height() + rh - 1) / rh : 0;
    if (all || static_cast<int>(m_rowKeys.size()) != slotCount) {
        m_rowKeys.assign(static_cast<size_t>(slotCount), std::string());
        all = true;
    } else if (const int shift = m_grid.FirstRow() - m_pictureFirstRow; shift != 0) {
        // Rows that scrolled keep their pixels (whole pixels only).
        if (dpr == 1.0 && std::abs(shift) < slotCount)
            ScrollPicture(shift, slotCount, m_rowKeys);
        else
            m_rowKeys.assign(static_cast<size_t>(slotCount), std::string());
    }
    // The next call measures the scrolling from here, so it is stored whichever way this one went.
    m_pictureFirstRow = m_grid.FirstRow();
    // Drawn in bands of a few rows, each under a plain rectangle clip: Qt hands fills and lines of
    // many scanlines, and those under a clip of many rectangles, to its painting threads, whose
    // wake-ups cost more than the drawing.
    constexpr int kMostBandHeight = 90;
    std::vector<QRect> bands;
    const auto addBand = [&](int top, int bottom) {
        if (bottom <= top)
            return;
        // QRect's bottom() is the last line inside, so adding 1 gives the next free one. Adjoining
        // rows of 20 join up to 80 lines; a fifth would make 100 and opens a new band. A single
        // row higher than the limit still gets its own band.
        if (!bands.empty() && bands.back().bottom() + 1 == top && bottom - bands.back().top() <= kMostBandHeight)
            bands.back().setBottom(bottom - 1);
        else
            bands.emplace_back(0, top, size.width(), bottom - top);
    };
    if (all)
        addBand(0, rows.top);
    for (int k = 0; k < slotCount; ++k) {
        std::string key = RowKey(m_grid.FirstRow() + k);
        std::string& drawn = m_rowKeys[static_cast<size_t>(k)];
        if (key == drawn && !all)
            continue;
        drawn = std::move(key);
        const int top = rows.top + k * rh;
        // The last slot ends at the rows' bottom, so that it does not reach into the footer.
        addBand(top, std::min(top + rh, rows.bottom));
    }
    if (all) {
        // Without slots the loop above has covered nothing between header and footer.
        if (slotCount == 0)
            addBand(rows.top, rows.bottom);
        // The footer and any space below it, in pieces of at most the band height.
        for (int top = rows.bottom; top < size.height(); top += kMostBandHeight)
            addBand(top, std::min(size.height(), top + kMostBandHeight));
    }
    if (bands.empty())
        return;
    QPainter p(&m_picture);
    p.setFont(m_font);
    // Measured on the picture's own resolution. DrawCellText needs it to tell whether a text fits
    // its cell.
    m_lineHeight = p.fontMetrics().height();
    for (const QRect& band : bands) {
        // Replaces the clip of the band before, so each round of Paint touches its own band alone.
        p.setClipRect(band);
        Paint(p, band);
    }
}

// Goes from back to front: fills and lines, then header texts, row texts and footer texts. It runs
// once for each band and leaves out what does not touch it.
void CTblView::Paint(QPainter& p, const QRect& band)
{
    PaintBackground(p, band);
    const CGridRect& rows = m_grid.RowsRect();
    if (m_window.HasHeader() && band.intersects(QRect(0, 0, m_grid.ClientWidth(), rows.top)))
        PaintHeaderFooter(p, /*header=*/true);
    const CTblViewColors colors = m_window.Colors();
    const int rh = m_grid.RowHeight();
    // y is the top of the row's text, a margin below the row's own top.
    int y = rows.top + kGridVMargin;
    for (int row = m_grid.FirstRow(); y < rows.bottom && row < m_window.RowCount(); ++row, y += rh) {
        // One pixel more than the row, so that the line at the top of the next row is taken in.
        const QRect strip(0, y - kGridVMargin, m_grid.ClientWidth(), rh + 1);
        if (!band.intersects(strip))
            continue;
        const bool current = row == m_window.CurrentRow();
        // -1 marks no cell as current, either because it is another row or because the whole row
        // is marked.
        PaintRow(p, y, row, current && !m_window.WholeRowMode() ? m_window.CurrentColumn() : -1);
        // Equal back and text colours mean that the current place is shown by inverting it. That
        // works on finished pixels, so it follows PaintRow; the lines at the left and top edges
        // are spared.
        if (current && m_window.WholeRowMode() && colors.currentBack == colors.currentText)
            Invert(p, QRect(rows.left + 1, y - kGridVMargin + 1, rows.Width() - 1, rh - 1));
    }
    if (m_window.HasFooter()
        && band.intersects(QRect(0, rows.bottom, m_grid.ClientWidth(), m_grid.ClientHeight() - rows.bottom)))
        PaintHeaderFooter(p, /*header=*/false);
}

void CTblView::PaintBackground(QPainter& p, const QRect& band)
{
    const CTblViewColors colors = m_window.Colors();
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Light);
    const CGridRect& rows = m_grid.RowsRect();
    const int width = m_grid.ClientWidth();
    const int height = m_grid.ClientHeight();
    const int rh = m_grid.RowHeight();
    const bool header = m_window.HasHeader() && m_headerHeight > 0;
    const bool footer = m_window.HasFooter() && m_footerHeight > 0;
    const auto& drawn = m_drawn;
    const bool column0 = !drawn.empty() && drawn.front().column == 0;
    // Only what reaches into the band is drawn (the clip cuts the rest as it would).
    const auto reaches = [&](int top, int bottom) { return top <= band.bottom() && bottom >= band.top(); };
    // Lines go out in one call per colour (a call costs more than a short line).
    std::vector<QLine>& lines = m_lineScratch;
    lines.clear();
    QColor penColour;
    const auto flush = [&] {
        if (!lines.empty()) {
            p.setPen(penColour);
            p.drawLines(lines.data(), static_cast<int>(lines.size()));
            lines.clear();
        }
    };
    // Lines already gathered still belong to the old colour and go out before the switch.
    const auto pen = [&](const QColor& colour) {
        flush();
        penColour = colour;
    };
    const auto line = [&](int x1, int y1, int x2, int y2) {
        if (reaches(std::min(y1, y2), std::max(y1, y2)))
            lines.emplace_back(x1, y1, x2, y2);
    };
    const auto fill = [&](const QRect& r, const QColor& colour) {
        // Pending lines go out before a fill, which keeps the order of the calls: a later fill
        // covers earlier lines, and not the other way round.
        if (const QRect part = r & band; !part.isEmpty()) {
            flush();
            p.fillRect(part, colour);
        }
    };

    fill(QRect(0, 0, width, height), ToQColor(colors.background));
    if (header)
        fill(QRect(0, 0, rows.right, m_headerHeight), face);
    if (footer)
        fill(QRect(0, rows.bottom, rows.right, m_footerHeight), face);
    fill(QRect(0, rows.top, rows.left, rows.Height()), face);

    // Row fills: selected, deleted, the current row in whole-row mode; never over the footer.
    const CTextCache& cache = m_window.TextCache();
    // Goes one row past the visible count, for the row cut by the bottom edge.
    for (int k = 0, row = m_grid.FirstRow(); k <= m_grid.VisibleRows() && row < m_window.RowCount(); ++k, ++row) {
        const QRect strip =
            QRect(rows.left, rows.top + k * rh, rows.Width(), rh) & QRect(0, rows.top, width, rows.Height());
        if (!band.intersects(strip))
            continue;
        const CTextCacheEntry* entry = cache.EntryOfRow(row);
        // Selected comes before deleted, and the current row's fill, tested apart, covers either.
        // PaintRow works out the colour behind the text by the same order, so both have to change
        // together.
        if (m_window.IsRowSelected(row))
            fill(strip, ToQColor(colors.selectedBack));
        else if (m_window.ShowsDeleted() && entry && entry->deleted)
            fill(strip, ToQColor(colors.deletedBack));
        if (m_window.WholeRowMode() && row == m_window.CurrentRow() && colors.currentBack != colors.currentText)
            fill(strip, ToQColor(colors.currentBack));
    }

    // Lines: shadow in the strips and the marker column, the grid colour inside the rows.
    const int bottom = footer ? rows.bottom + m_footerHeight : rows.bottom;
    // The last row line at or above the band's top: with rows from 30, a row height of 20 and a
    // band from 95, 65 / 20 is 3, which gives 90. At least 1, as the line at the rows' top belongs
    // to the header.
    const int firstLine = rows.top + rh * std::max(1, rh > 0 ? (band.top() - rows.top) / rh : 1);
    const int lastLine = std::min(rows.bottom - 1, band.bottom());
    pen(shadow);
    line(0, 0, 0, bottom - 1);
    if (header)
        line(0, 0, rows.right - 1, 0);
    // The test of rh also keeps the loop from running for ever, since y would not grow with a
    // height of 0.
    for (int y = firstLine; rh > 0 && y <= lastLine; y += rh)
        line(0, y, rows.left - 1, y);
    if (footer) {
        line(0, rows.bottom, rows.right - 1, rows.bottom);
        line(0, bottom - 1, rows.right - 1, bottom - 1);
    }
    if (header)
        line(0, m_headerHeight, rows.right - 1, m_headerHeight);
    for (const auto& c : drawn) {
        if (header)
            line(c.right, 0, c.right, m_headerHeight);
        if (footer)
            line(c.right, rows.bottom, c.right, bottom - 1);
    }
    pen(ToQColor(colors.grid));
    for (int y = firstLine; rh > 0 && y <= lastLine; y += rh)
        line(rows.left, y, rows.right - 1, y);
    for (const auto& c : drawn)
        line(c.right, rows.top + 1, c.right, rows.bottom - 1);
    for (const auto& c : drawn) {
        // A border as wide as its column or wider is left out.
        if (c.border > 0 && c.border < c.right - c.left) {
            const QRect strip(c.right - c.border, rows.top, c.border, rows.Height());
            if (!band.intersects(strip))
                continue;
            fill(strip, face);
            pen(shadow);
            line(strip.left(), strip.top(), strip.left(), strip.bottom());
            line(c.right - 1, strip.top(), c.right - 1, strip.bottom());
        }
    }
    // The raised look of header, footer and marker cells.
    pen(light);
    for (const auto& c : drawn) {
        if (header) {
            line(c.left + 1, 1, c.right - 1, 1);
            line(c.left + 1, 1, c.left + 1, m_headerHeight - 1);
        }
        if (footer) {
            line(c.left + 1, rows.bottom + 1, c.right - 1, rows.bottom + 1);
            line(c.left + 1, rows.bottom + 1, c.left + 1, bottom - 2);
        }
    }
    if (rows.left > 1 && rh > 0) {
        // Begins a row earlier than the band, because the light line at a cell's left runs down
        // its full height: rows from 30, a row height of 20 and a band from 95 give 3 - 1 = 2 and
        // so 70.
        for (int y = rows.top + rh * std::max(0, (band.top() - rows.top) / rh - 1);
             y < rows.bottom && y <= band.bottom(); y += rh) {
            line(1, y + 1, rows.left - 1, y + 1);
            line(1, y + 1, 1, std::min(y + rh, rows.bottom) - 1);
        }
    }
    // Sends out the last lines; the box below is drawn directly and has to lie above them.
    flush();
    // A ticked box in the footer's marker cell while rows are selected.
    if (footer && column0 && m_window.HasSelection() && reaches(rows.bottom, bottom)) {
        QStyleOptionButton box;
        box.rect = QRect(kGridHMargin, rows.bottom + kGridVMargin, rows.left - 2 * kGridHMargin,
                         m_footerHeight - 2 * kGridVMargin);
        box.state = QStyle::State_On | QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
    }
}

void CTblView::PaintHeaderFooter(QPainter& p, bool header)
{
    const CGridRect& rows = m_grid.RowsRect();
    p.setPen(palette().color(QPalette::ButtonText));
    const int top = header ? kGridVMargin : rows.bottom + kGridVMargin;
    const int height = (header ? m_headerHeight : m_footerHeight) - 2 * kGridVMargin;
    for (const auto& c : m_drawn) {
        const int x = c.left + kGridHMargin + 2;
        const QRect r(x, top, c.right - c.left - 2 * kGridHMargin - c.border, height);
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        const CTblCol& column = m_window.Column(c.column);
        // Titles wrap and stand left whatever the column's flags say, while footers are aligned as
        // the column's cells are.
        if (header)
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ToQt(column.m_title));
        else
            DrawPlainText(p, r, column.DrawFlags(), ToQt(column.m_footer));
    }
}

namespace {

// A text laid out as one line the way a QStaticText lays it out (leading included, no width).
void LayOutLine(QTextLayout& layout)
{
    // Keeps the shaped glyphs after the layout ends, so that measuring and drawing do not shape
    // the text again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLeadingIncluded(true);
        line.setPosition(QPointF(0, 0));
    }
    // Takes up any further lines of a text that breaks, so that the callers can rely on
    // lineCount() to recognise a single line.
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
}

} // namespace

// The way a single-line text is drawn depends on how often it has come up while in the cache: the
// first two times through a fresh layout, from the third on as a ready picture if it fits its
// cell, else as a static text. Word-wrapped texts depend on the rectangle and are not cached.
void CTblView::DrawCellText(QPainter& p, const QRect& r, int drawFlags, const std::string& text, QRgb back)
{
    if (text.empty() || r.width() <= 0 || r.height() <= 0)
        return;
    if (drawFlags & kDrawWordBreak) {
        p.drawText(r, QtAlignment(drawFlags), ToQt(text));
        return;
    }
    CLaidOutText* found = m_laidOut.Find(text);
    if (!found) {
        // Seen the first time (as most texts of a page scrolled into view): laid out, measured
        // and drawn in one go.
        QTextLayout layout(ToQt(text), p.font(), p.device());
        LayOutLine(layout);
        const bool oneLine = layout.lineCount() == 1;
        // The reference is used within this call, before anything else is inserted into m_laidOut.
        CLaidOutText& laid = m_laidOut.Insert(text, CLaidOutText{});
        // The one laid-out line gives its own width; a text of several lines is measured through
        // the font instead and drawn by DrawLaidOut.
        laid.advance =
            oneLine ? qRound(layout.lineAt(0).horizontalAdvance()) : p.fontMetrics().horizontalAdvance(layout.text());
        laid.seen = 1;
        PlaceText(p, r, drawFlags, laid.advance, m_lineHeight, [&](int x, bool) {
            if (oneLine)
                layout.draw(&p, QPointF(x, r.top()));
            else
                DrawLaidOut(p, QPointF(x, r.top()), text, laid);
        });
        return;
    }
    CLaidOutText& laid = *found;
    ++laid.seen;
    PlaceText(p, r, drawFlags, laid.advance, m_lineHeight, [&](int x, bool cut) {
        // A text seen twice may be only a row seen again as a page moves on: it is kept laid
        // out, or as a picture, once it keeps coming back.
        if (laid.seen < 3 && laid.text.text().isEmpty()) {
            QTextLayout layout(ToQt(text), p.font(), p.device());
            LayOutLine(layout);
            if (layout.lineCount() == 1) {
                layout.draw(&p, QPointF(x, r.top()));
                return;
            }
        }
        const QImage* picture = cut || laid.seen < 3 ? nullptr : CellPicture(p, text, laid, r.height(), back);
        // The picture has its pad at the left and a pixel above the text, so it is placed that
        // much farther left and up.
        if (picture)
            p.drawImage(x - kPicturePad, r.top() - 1, *picture);
        else
            DrawLaidOut(p, QPointF(x, r.top()), text, laid);
    });
}

void CTblView::DrawLaidOut(QPainter& p, QPointF at, const std::string& text, CLaidOutText& laid)
{
    // An empty text marks a static text not prepared yet. DrawCellText has turned away empty cell
    // texts before, so the mark is clear.
    if (laid.text.text().isEmpty()) {
        laid.text = QStaticText(ToQt(text));
        // By default Qt guesses the format, and a cell text that looks like markup would lose its
        // signs.
        laid.text.setTextFormat(Qt::PlainText);
        laid.text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared with the font it will be drawn in, so that the first drawing does not lay it
        // out again.
        laid.text.prepare(QTransform(), p.font());
    }
    p.drawStaticText(at, laid.text);
}

// Gives the text as a picture on its cell's background, or null if it has to be drawn directly.
// The pointer leads into m_cellPictures, and the caller draws from it before another picture is
// inserted.
const QImage* CTblView::CellPicture(QPainter& p, const std::string& text, CLaidOutText& laid, int height, QRgb back)
{
    // The pictures are made pixel for pixel, without a scale of their own.
    if (m_picture.devicePixelRatio() != 1.0)
        return nullptr;
    const QRgb pen = p.pen().color().rgb();
    std::string& key = m_pictureKey;
    // The text is followed by a fixed 24 bytes, so no separator is needed. The colours and height
    // count because they are part of the pixels.
    key.assign(text);
    for (const int64_t v : {int64_t(back), int64_t(pen), int64_t(height)})
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
    if (const QImage* found = m_cellPictures.Find(key))
        return found;
    // The picture covers the text's box, a pad to each side and a pixel above and below, all on
    // the cell's own background: a text whose ink reaches farther is drawn as it is.
    if (laid.inkFits < 0) {
        const QFontMetrics metrics = p.fontMetrics();
        const QRect ink = metrics.boundingRect(ToQt(text));
        // The ink is measured from the baseline, with what lies above it negative: at an ascent of
        // 12 it may start at -13, the pixel above the text's box.
        laid.inkFits = ink.left() >= -kPicturePad && ink.right() < laid.advance + kPicturePad
                       && ink.top() >= -metrics.ascent() - 1 && ink.bottom() < metrics.descent() + 1;
    }
    if (!laid.inkFits)
        return nullptr;
    QImage picture(laid.advance + 2 * kPicturePad, height + 2, QImage::Format_RGB32);
    // The same resolution as the large picture, or the font would come out in another size.
    picture.setDotsPerMeterX(m_picture.dotsPerMeterX());
    picture.setDotsPerMeterY(m_picture.dotsPerMeterY());
    // Filled before drawing, because smoothed glyph edges are blended with what lies beneath.
    picture.fill(back);
    {
        QPainter t(&picture);
        t.setFont(p.font());
        t.setPen(p.pen());
        DrawLaidOut(t, QPointF(kPicturePad, 1), text, laid);
    }
    return &m_cellPictures.Insert(key, std::move(picture));
}

// Draws a row's texts over the fills that PaintBackground has made. A row without a cache entry
// gets no texts yet.
void CTblView::PaintRow(QPainter& p, int y, int row, int currentColumn)
{
    const CTblViewColors colors = m_window.Colors();
    const CGridRect& rows = m_grid.RowsRect();
    const CTextCacheEntry* entry = m_window.TextCache().EntryOfRow(row);
    // The last row is cut at the rows' bottom; if nothing is left, it is not drawn.
    const int height = std::min(m_grid.RowHeight() - 2 * kGridVMargin + 1, rows.bottom - y);
    if (height <= 0)
        return;
    const bool selected = m_window.IsRowSelected(row);
    QColor text = ToQColor(colors.text);
    if (selected)
        text = ToQColor(colors.selectedText);
    else if (m_window.ShowsDeleted() && entry && entry->deleted)
        text = ToQColor(colors.deletedText);
    else if (m_window.WholeRowMode() && row == m_window.CurrentRow() && colors.currentBack != colors.currentText)
        text = ToQColor(colors.currentText);
    // The row's fill as the background painted it.
    CHostColor back = colors.background;
    // Repeats the order of fills in PaintBackground. Cell pictures are filled with this colour, so
    // a difference would show as a box around the text.
    if (selected)
        back = colors.selectedBack;
    else if (m_window.ShowsDeleted() && entry && entry->deleted)
        back = colors.deletedBack;
    if (m_window.WholeRowMode() && row == m_window.CurrentRow() && colors.currentBack != colors.currentText)
        back = colors.currentBack;
    for (const auto& c : m_drawn) {
        const int x = c.left + kGridHMargin + (c.column == 0 ? 2 : 0);
        const int right = c.left + (c.right - c.left) - kGridHMargin + 1 - c.border;
        const QRect r(x, y, right - x, height);
        const CTblCol& column = m_window.Column(c.column);
        // A selected row shows a ticked box in place of column 0's text, unless that column has
        // display code.
        if (c.column == 0 && selected && !column.HasDisplayCode()) {
            QStyleOptionButton box;
            box.rect = QRect(x, y, std::max(0, right - x), height);
            box.state = QStyle::State_On | QStyle::State_Enabled;
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
            continue;
        }
        const bool current = c.column == currentColumn;
        // Grows the text's rectangle to one pixel short of the margins, which leaves the grid
        // lines around the cell visible.
        const QRect cell = r.adjusted(-(kGridHMargin - 1), -(kGridVMargin - 1), kGridHMargin - 1, kGridVMargin - 1);
        const bool invert = current && colors.currentBack == colors.currentText;
        if (current && !invert)
            p.fillRect(cell, ToQColor(colors.currentBack));
        p.setPen(current && !invert ? ToQColor(colors.currentText) : text);
        if (entry && c.column < static_cast<int>(entry->texts.size()) && r.width() > 0)
            DrawCellText(p, r, column.DrawFlags(), entry->texts[static_cast<size_t>(c.column)],
                         ToQColor(current && !invert ? colors.currentBack : back).rgb());
        // Filling comes before the text, but inverting after it, since it flips the text along
        // with the background.
        if (invert)
            Invert(p, cell);
    }
}

// ---- size and scrolling ----

void CTblView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The first layout once the frame shows the view (the window has loaded its rows by then).
    if (m_initialPending && m_window.RowsLoaded())
        InitialUpdate();
}

void CTblView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Before the first layout there is nothing to adapt, and while ApplyBars is at work FitBars
    // reads the new size itself.
    if (m_initialPending || m_settingBars)
        return;
    SyncGrid();
    UpdateScrollRanges();
}

void CTblView::scrollContentsBy(int, int)
{
    // The bars' positions are rows and columns; OnScrollAction moves the grid.
}

void CTblView::OnScrollAction(Qt::Orientation orientation, int action)
{
    if (m_settingBars || action == QAbstractSlider::SliderNoAction)
        return;
    // An open editor stands over a cell that is about to move away from under it.
    CloseEditors();
    // Scrolling does not move the cursor. With the previous cell equal to the current one,
    // MoveFrom describes the change of the first row or column alone.
    m_window.SetPreviousToCurrent();
    const int firstRow = m_grid.FirstRow();
    const int firstColumn = m_grid.FirstColumn();
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const EGridScroll code = ScrollCode(action);
    if (orientation == Qt::Vertical)
        m_grid.SetFirstRow(m_grid.VerticalScroll(code, bar->sliderPosition()));
    else
        m_grid.SetFirstColumn(m_grid.HorizontalScroll(code, bar->sliderPosition()));
    Invalidate(m_grid.InvalidateChanged(MoveFrom(firstRow, firstColumn)));
    // Qt takes the slider position as the bar's value once this signal has returned, so the grid's
    // own position is put there in place of the one asked for.
    bar->setSliderPosition(orientation == Qt::Vertical ? m_grid.VerticalPos() : m_grid.HorizontalPos());
}

// ---- keys ----

void CTblView::PostKey(int key, bool ctrl, bool shift)
{
    // 0 means that the key has no command. The command is posted, so it runs after the present
    // event is done.
    if (const int id = m_window.KeyToCommand(key, ctrl, shift))
        m_window.PostCommand(id);
}

void CTblView::keyPressEvent(QKeyEvent* event)
{
    // Keys before the rows are loaded are dropped.
    if (!m_window.RowsLoaded()) {
        event->accept();
        return;
    }
    const int key = KeyNumberOf(*event);
    // A modifier pressed alone is no command and no text.
    if (key == kKeyShift || key == kKeyControl) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (key != 0) {
        // Commands come before typed characters, so a key that has both runs its command.
        if (const int id = m_window.KeyToCommand(key, ctrl, shift)) {
            m_window.PostCommand(id);
            event->accept();
            return;
        }
    }
    const QString typed = event->text();
    if (!ctrl && typed.size() == 1 && typed[0].isPrint()) {
        const std::string bytes = FromQt(typed);
        // OnTypedChar takes a single byte; a character that needs more is accepted without being
        // passed on.
        if (bytes.size() == 1)
            m_window.OnTypedChar(bytes[0]);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CTblView::OpenSearchBar()
{
    const CGridRect cell = CellRect();
    const QPoint corner = viewport()->mapToGlobal(QPoint(cell.right, cell.bottom));
    m_window.SetSearchBarOpen(true);
    // Keeps focusOutEvent from suspending the view while the search bar has the focus.
    m_searchBarOpen = true;
    CSearchBarDlg bar(m_window, this);
    bar.PlaceAt(corner);
    bar.exec();
    m_searchBarOpen = false;
    m_window.SetSearchBarOpen(false);
    // The key that the bar reports is looked up as if pressed in the grid, after both flags are
    // back, so its command finds the bar closed.
    if (bar.Key() != 0)
        PostKey(bar.Key(), bar.Ctrl(), bar.Shift());
}

// ---- mouse ----

void CTblView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_lockCount > 0)
        return;
    if (m_window.IsEditing() && !m_window.KeepsEditorOnClick())
        CloseEditors();
    const int x = event->position().toPoint().x();
    const int y = event->position().toPoint().y();
    // Tested before the cells, so a press on an edge starts a drag and does not move the cursor.
    const CGridLayout::CResizeZone zone = m_grid.HitTestResize(x, y, m_window.HasHeader(), m_window.HasFooter());
    if (zone.mode != EGridResize::None) {
        m_resize = zone;
        m_trackX = x;
        m_trackY = y;
        m_grid.ClampDragPoint(m_resize, m_trackX, m_trackY);
        viewport()->update();
        return;
    }
    const CGridLayout::CHit hit = m_grid.HitTest(x, y);
    if (hit.row >= 0 && hit.column > 0) {
        // Done before the move, so that ShowCell knows the cell left behind, and again after it,
        // so that a later repaint does not count this move once more.
        m_window.SetPreviousToCurrent();
        m_window.GoToRow(hit.row);
        // A click in a column before the first enterable one goes to that one.
        m_window.SetCurrentColumn(std::max(hit.column, m_window.FirstEnterableColumn()));
        // Asks the window where it stands now rather than taking the row that was hit.
        ShowCell(m_window.CurrentRow(), m_window.CurrentColumn(), /*repaint=*/true);
        m_window.SetPreviousToCurrent();
    } else if (hit.row >= 0 && hit.column == kGridColumnMarker) {
        m_window.SelectRow(hit.row, !m_window.IsRowSelected(hit.row));
        // A click in the marker column leaves the cursor alone; the row and the footer, whose box
        // shows that there is a selection, are enough.
        Invalidate({m_grid.RowStrip(hit.row)});
        if (m_window.HasFooter())
            Invalidate({{0, m_grid.RowsRect().bottom, m_grid.ClientWidth(), m_grid.ClientHeight()}});
    }
}

void CTblView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_lockCount > 0)
        return;
    int x = event->position().toPoint().x();
    int y = event->position().toPoint().y();
    // Without a drag the move only picks the cursor's shape for the edge beneath it.
    if (m_resize.mode == EGridResize::None) {
        const auto zone = m_grid.HitTestResize(x, y, m_window.HasHeader(), m_window.HasFooter());
        viewport()->setCursor(zone.mode == EGridResize::ColumnWidth ? Qt::SizeHorCursor
                              : zone.mode == EGridResize::None      ? Qt::ArrowCursor
                                                                    : Qt::SizeVerCursor);
        return;
    }
    // The cursor stays on the anchor's side: a clamp of the position stands in for confining it.
    m_grid.ClampDragPoint(m_resize, x, y);
    m_trackX = x;
    m_trackY = y;
    viewport()->update();
}

void CTblView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_resize.mode == EGridResize::None)
        return;
    int x = event->position().toPoint().x();
    int y = event->position().toPoint().y();
    // Clamped as during the drag, so the size matches the line last shown.
    m_grid.ClampDragPoint(m_resize, x, y);
    const int size = m_grid.DraggedSize(m_resize, x, y, MinRowHeight());
    CGridHeights heights = m_window.Heights();
    switch (m_resize.mode) {
    case EGridResize::ColumnWidth: {
        CTblCol& column = m_window.Column(m_resize.column);
        // Widths are stored in 16 bits, so a wider drag stops at 32767.
        column.m_displayWidth = static_cast<int16_t>(std::min(size, 32767));
        column.m_changed = true;
        break;
    }
    // The height is set twice, in the view for the layout below and in the stored heights for the
    // next InitialUpdate.
    case EGridResize::HeaderHeight: m_headerHeight = heights.header = size; break;
    case EGridResize::FooterHeight: m_footerHeight = heights.footer = size; break;
    case EGridResize::RowHeight: m_rowHeight = heights.row = size; break;
    case EGridResize::None: break;
    }
    m_window.SetHeights(heights);
    m_window.SetLayoutChanged();
    // Ends the drag before the new layout, so that the next paint shows no tracking line.
    m_resize = {};
    m_trackX = m_trackY = -1;
    SyncGrid();
    UpdateScrollRanges();
    viewport()->update();
}

void CTblView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_lockCount > 0)
        return;
    const CGridLayout::CHit hit = m_grid.HitTest(event->position().toPoint().x(), event->position().toPoint().y());
    if (hit.row >= 0 && hit.column > 0) {
        // The first press of the double click has already made this cell current, so Return acts
        // on it.
        PostKey(kVkReturn, false, false);
    } else if (hit.row == kGridRowHeader && hit.column > 0) {
        if (m_window.EditColumnParams(hit.column)) {
            // Changed column parameters can change the lines a row needs. Only the row height is
            // taken from the measure; header and footer keep theirs.
            const CGridHeights measured = MeasureRows();
            CGridHeights heights = m_window.Heights();
            if (heights.row != measured.row) {
                heights.row = measured.row;
                m_window.SetHeights(heights);
            }
            // The cached texts were made with the old parameters, so they are dropped from the
            // first row on.
            m_window.TextCache().InvalidateFrom(0);
            InitialUpdate();
        }
    } else if (hit.row == kGridRowFooter && m_window.Number() == 19 && m_typed) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Sent and not posted: the event lives on the stack and must be used before this block
        // ends.
        QApplication::sendEvent(m_typed->Editor(), &enter);
    }
}

void CTblView::contextMenuEvent(QContextMenuEvent* event)
{
    // Window 19 keeps its editor open under the menu.
    if (m_window.Number() != 19)
        CloseEditors();
    m_window.PostCommand(CommandId(kWcWindowMenu));
    event->accept();
}

// ---- focus and the paint lock ----

void CTblView::LockRedraw() { ++m_lockCount; }

void CTblView::UnlockRedraw()
{
    // Locks are counted, so they may be nested, and an unlock without a lock is ignored.
    if (m_lockCount > 0)
        --m_lockCount;
    if (!IsSuspended() && !QApplication::closingDown() && !m_window.IsClosing())
        viewport()->update();
}

void CTblView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // While a cell is being edited the grid passes the focus on to its editor.
    if (m_window.IsEditing()) {
        if (m_typed)
            m_typed->setFocus();
        else if (m_list)
            m_list->setFocus();
        return;
    }
    if (!m_window.RowsLoaded())
        return;
    // Ends the state set by focusOutEvent and repaints the rows, so that PreparePaint can run
    // again before they are drawn.
    m_focusSuspended = false;
    if (!IsSuspended())
        Invalidate({{0, m_grid.RowsRect().top, m_grid.ClientWidth(), m_grid.RowsRect().bottom}});
}

// Losing the focus suspends the view, except when it goes to something that works with this table:
// an editor, the find dialog or the search bar. focusInEvent lifts it again.
void CTblView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Another window may work on the same tables meanwhile: paint the cached texts only.
    if (!m_window.IsClosing() && !m_window.IsEditing() && !m_window.FindDialogOpen() && !m_searchBarOpen)
        m_focusSuspended = true;
}

// ---- commands and editors ----

void CTblView::OnViewCommand(int id)
{
    switch (id) {
    case kTblShowCurrent: ShowCurrent(); break;
    case kTblCloseEditors: CloseEditors(); break;
    case kTblAcceptEdit: AcceptEdit(); break;
    // Before the first layout the stored heights have not been taken over yet, so the longer way
    // is needed.
    case kTblRelayout:
        if (m_initialPending)
            InitialUpdate();
        else
            Relayout();
        break;
    case kTblSearchBar: OpenSearchBar(); break;
    default: break;
    }
}

bool CTblView::OpenTypedEditor(const CTblEditorRequest& request)
{
    // There is one typed editor at a time; false tells the caller that none was opened.
    if (m_typed)
        return false;
    auto* edit = new CGetEdit(viewport(), request.multiLine, request.password);
    CTypedInput& input = edit->Input();
    input.SetBlockWindow(request.blockWindow);
    input.SetValidationBlock(request.validation);
    input.SetSearchBlock(request.search);
    if (request.callback)
        input.SetCallback(request.callback);
    edit->setFont(m_font);
    // The editor covers its cell however tall the row is (window 19's one row fills the window).
    edit->Editor()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    edit->SetFromValue(request.value);
    // Posted, because the callbacks run inside the editor's own event handling, and AcceptEdit and
    // CloseEditors put the editor away.
    edit->onAccepted = [this] { m_window.PostViewCommand(kTblAcceptEdit); };
    edit->onCancelled = [this] { m_window.PostViewCommand(kTblCloseEditors); };
    const CGridRect cell = CellRect();
    // Starts a pixel to the right of the cell's edge, and is at least 1 by 1 even for a cell
    // without room.
    edit->setGeometry(cell.left + 1, cell.top, std::max(1, cell.Width() - 1), std::max(1, cell.Height()));
    edit->show();
    // A number is selected even when empty, so that the first key typed replaces what is shown.
    if (!request.value.IsEmpty() || request.value.IsNumeric())
        edit->SelectAll();
    edit->setFocus();
    m_typed = edit;
    return true;
}

bool CTblView::OpenListEditor(const std::vector<std::string>& texts, int selected)
{
    if (m_list)
        return false;
    auto* list = new QComboBox(viewport());
    list->setFont(m_font);
    for (const std::string& t : texts)
        list->addItem(ToQt(t));
    // An index outside the list, such as -1, selects the first entry.
    list->setCurrentIndex(selected >= 0 && selected < list->count() ? selected : 0);
    list->setMaxVisibleItems(5);
    const CGridRect cell = CellRect();
    list->setGeometry(cell.left, cell.top, std::max(1, cell.Width()), std::max(1, cell.Height()));
    // Cleared by Escape and by AcceptEdit, after which a choice reported by the box no longer
    // posts an accept.
    m_listReports = true;
    // Sent when the user picks an entry, the same one included, and not by setCurrentIndex above.
    connect(list, &QComboBox::activated, this, [this](int) {
        if (m_listReports)
            m_window.PostViewCommand(kTblAcceptEdit);
    });
    list->installEventFilter(this);
    list->show();
    list->setFocus();
    m_list = list;
    // Opened after m_list is set, so that eventFilter knows the box when the first key arrives.
    list->showPopup();
    return true;
}

// Takes Return and Escape from the list box before it handles them itself, and turns them into the
// commands a typed editor would send.
bool CTblView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_list && watched == m_list.data() && event->type() == QEvent::KeyPress) {
        const int key = KeyNumberOf(*static_cast<QKeyEvent*>(event));
        if (key == kVkReturn) {
            m_window.PostViewCommand(kTblAcceptEdit);
            return true;
        }
        if (key == kVkEscape) {
            m_listReports = false;
            m_window.PostViewCommand(kTblCloseEditors);
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CTblView::CloseEditors()
{
    // Hiding, ending the edit and moving the focus can all lead back here; the inner call does
    // nothing.
    if (m_closingEditors)
        return;
    m_closingEditors = true;
    // Hidden now, deleted once their own event handling has returned.
    if (m_typed) {
        m_typed->hide();
        m_typed->deleteLater();
        m_typed = nullptr;
    }
    if (m_list) {
        m_list->hide();
        m_list->deleteLater();
        m_list = nullptr;
    }
    // Goes before setFocus, because focusInEvent returns early, without lifting the suspension, as
    // long as the window is editing.
    m_window.EndEdit();
    setFocus();
    m_closingEditors = false;
}

void CTblView::AcceptEdit()
{
    const bool typed = m_typed != nullptr;
    // Text and index are read before CloseEditors, which hides the editors and clears the
    // pointers.
    const std::string text = typed ? m_typed->Text() : std::string();
    int index = -1;
    if (m_list) {
        m_listReports = false;
        index = m_list->currentIndex();
    }
    const bool hadList = m_list != nullptr;
    if (!typed && !hadList)
        return;
    // Closed before the value is handed over, so the window can open the next editor in response;
    // OpenTypedEditor refuses while m_typed is set.
    CloseEditors();
    if (typed)
        m_window.OnEditorAccepted(text);
    else if (index >= 0)
        m_window.OnListAccepted(index);
}
