/*
 * Puts a form on screen as a scrollable sheet and carries out the commands given on it. Painting
 * and mouse handling work in sheet coordinates, which are viewport coordinates plus the scroll
 * position, and use the page geometry that LayoutPage leaves in the renderer. A mouse press either
 * selects a cell or starts dragging a line, which changes the form on release; keys and double
 * clicks become command numbers. The view object forwards calls to the widget while it exists and
 * runs the dialogs, printing and preview, after which the screen layout is measured again because
 * printing uses the same renderer.
 */
#include "forms/qt/blankview.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "core/msg.h"
#include "core/utils.h"
#include "forms/blankwin.h"
#include "forms/cellparams.h"
#include "forms/formdlg.h"
#include "forms/qt/blankpreview.h"
#include "forms/rowparams.h"
#include "host/qt/qt_canvas.h"
#include "host/qt/qt_colors.h"
#include "host/qt/qt_keys.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "shell/printsetup.h"
#include "shell/winservices.h"
#include "core/eval.h"
#include "core/value.h"
#include "windows/windesc.h"
#include "xbase/codepage.h"

namespace {

constexpr int kKeyReturn = 0x0D;
constexpr int kPreviewMenu = 6;
constexpr int kCmdCalculatorItem = 33068;
constexpr int kLineStep = 16;
constexpr int kDragLine = 2;
constexpr int kBlack = 0;

CBlankColors ColorsOf(const CBlankWin& form)
{
    const auto& c = form.m_colors;
    CBlankColors colors;
    colors.background = c[kColorBack];
    colors.selectedBand = c[kColorSelBack];
    colors.otherBand = c[kColorDeleted];
    colors.grid = c[kColorGrid];
    colors.currentFill = c[kColorFixBack];
    colors.currentText = c[kColorFixText];
    return colors;
}

// True for lines that run up and down and so move along x. kHitNothing answers false like a
// horizontal line, so callers test for it first.
bool Vertical(int kind) { return kind == kHitCellEdge || kind == kHitLeftMargin || kind == kHitRightMargin; }

// Painting is not re-entered; the flag goes down however the paint ends.
class CPaintFlag {
public:
    explicit CPaintFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CPaintFlag() { m_flag = false; }
    CPaintFlag(const CPaintFlag&) = delete;
    CPaintFlag& operator=(const CPaintFlag&) = delete;

private:
    bool& m_flag;
};

} // namespace

CBlankViewWidget::CBlankViewWidget(CBlankWin& form, QWidget* parent)
    : QAbstractScrollArea(parent), m_form(form), m_renderer(form)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over an edge.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::ArrowCursor);
    m_renderer.m_ScreenDpiY = logicalDpiY();
    UpdateScrollSizes();
}

// Measures the sheet anew and fits the scroll bars to it. A widget may be painted on only inside
// its paint event, so the layout runs on a one-pixel image with the screen's resolution: 96 dpi /
// 0.0254 rounds to 3780 dots per metre.
void CBlankViewWidget::UpdateScrollSizes()
{
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    probe.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    QPainter painter(&probe);
    CQtCanvas canvas(painter, logicalDpiX(), logicalDpiY(), false);
    m_renderer.LayoutPage(canvas);
    const QSize page(m_renderer.m_PageSize.width, m_renderer.m_PageSize.height);
    const QSize client = viewport()->size();
    // A page 1000 wide in a client of 600 scrolls from 0 to 400; a page narrower than the client
    // gets 0, where the difference would be negative.
    horizontalScrollBar()->setRange(0, std::max(0, page.width() - client.width()));
    horizontalScrollBar()->setPageStep(client.width());
    horizontalScrollBar()->setSingleStep(kLineStep);
    verticalScrollBar()->setRange(0, std::max(0, page.height() - client.height()));
    verticalScrollBar()->setPageStep(client.height());
    verticalScrollBar()->setSingleStep(kLineStep);
    viewport()->update();
}

QPoint CBlankViewWidget::Document(const QPoint& p) const
{
    return p + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// A QRect made from two corners includes both, so the result is one pixel larger than right - left
// and takes in the line on the far edge.
QRect CBlankViewWidget::ViewRect(const CHostRect& r) const
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom))
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void CBlankViewWidget::Post(int id)
{
    if (id == 0)
        return;
    if (onPost)
        onPost(id);
    else if (CFrame* frame = m_form.Frame())
        frame->PostCommand(id);
}

// Repaints the cell left behind to take its mark off, scrolls, then repaints the new cell.
// m_prevRow may name no row, hence the test. The last rectangle is computed after scrolling, as
// ViewRect reads the scroll bars.
void CBlankViewWidget::EnsureCellVisible(int row, int cell)
{
    const int dpiX = logicalDpiX(), dpiY = logicalDpiY();
    if (m_form.RowAt(m_form.m_prevRow))
        viewport()->update(ViewRect(CellRect(m_renderer, m_form, m_form.m_prevRow, m_form.m_prevCol, dpiX, dpiY)));
    const CHostRect r = CellRect(m_renderer, m_form, row, cell, dpiX, dpiY);
    const CHostSize scroll{horizontalScrollBar()->value(), verticalScrollBar()->value()};
    const CHostSize to = ScrollToShow(r, row, cell, scroll, {viewport()->width(), viewport()->height()});
    horizontalScrollBar()->setValue(to.width);
    verticalScrollBar()->setValue(to.height);
    viewport()->update(ViewRect(r));
}

// Clip and drawing are in sheet coordinates. Later steps cover earlier ones: background, bands,
// margin lines, grid, cell contents, then the drag line.
void CBlankViewWidget::PaintSheet(QPainter& painter, const QRect& clip)
{
    const int dpiX = logicalDpiX(), dpiY = logicalDpiY();
    CQtCanvas canvas(painter, dpiX, dpiY, false);
    m_renderer.m_Colors = ColorsOf(m_form);
    m_renderer.LayoutPage(canvas);
    const CBlankColors& colors = m_renderer.m_Colors;
    const CHostRect& p = m_renderer.m_ScreenPrintable;
    const CHostSize page = m_renderer.m_PageSize;
    painter.fillRect(clip, HostToQColor(colors.background));

    // Bands of the rows in sight, the margin strip beside a selected one.
    struct CVisibleRow {
        int index, top, height;
    };
    std::vector<CVisibleRow> visible;
    int top = p.top;
    // Row tops are sums of the heights above, so counting starts at row 0 however far the sheet is
    // scrolled. QRect's bottom is the last pixel inside, hence + 1: with a clip of 300 to 499 and
    // rows 100 high from 0, rows 3 and 4 are kept and row 5, starting at 500, ends the loop.
    for (size_t i = 0; i < m_form.m_Rows.size() && top < clip.bottom() + 1; ++i) {
        CBlankRow& row = m_form.m_Rows[i];
        const int height = row.HeightInDevice(dpiY);
        if (top + height > clip.top()) {
            visible.push_back({static_cast<int>(i), top, height});
            const CHostColor band = row.m_Selected ? colors.selectedBand : colors.otherBand;
            canvas.FillRect({p.left, top, p.left + row.WidthInDevice(dpiX), top + height}, band);
            if (row.m_Selected)
                canvas.FillRect({0, top, p.left, top + height}, colors.selectedBand);
        }
        top += height;
    }

    m_renderer.m_CopyOriginX = p.left;
    canvas.Line(0, p.top, page.width, p.top, 1, false, kBlack);
    canvas.Line(0, p.bottom, page.width, p.bottom, 1, false, kBlack);
    canvas.Line(p.left, 0, p.left, page.height, 1, false, kBlack);
    canvas.Line(p.right, 0, p.right, page.height, 1, false, kBlack);

    for (const CVisibleRow& v : visible) {
        const CBlankRow& row = m_form.m_Rows[static_cast<size_t>(v.index)];
        const int bottom = v.top + v.height;
        canvas.Line(0, bottom, page.width, bottom, 1, false, colors.grid);
        for (size_t c = 0; c < row.m_Cells.size(); ++c) {
            const int right = m_renderer.CellRight(row, c, dpiX);
            // Cell edges run from left to right, so the first one at or past the margin line ends
            // the row; the margin line stands there already.
            if (right >= p.right)
                break;
            canvas.Line(right, v.top, right, bottom, 1, false, colors.grid);
        }
    }

    // Cell contents are left out while a print job has the renderer. Evaluation is off in the
    // call, as a repaint should show values, not compute them.
    if (!m_renderer.m_PrintJobRunning)
        for (const CVisibleRow& v : visible) {
            int rightEdge = 0;
            m_renderer.DrawRow(canvas, v.index, m_form.m_Rows[static_cast<size_t>(v.index)], v.top, rightEdge,
                               /*evaluate=*/false, /*markCurrent=*/v.index == m_form.CurrentRow(), nullptr);
        }

    if (m_drag.kind != kHitNothing) {
        const CHostRect line = Vertical(m_drag.kind)
                                   ? CHostRect{m_dragAt - kDragLine / 2, 0, m_dragAt + kDragLine / 2, page.height}
                                   : CHostRect{0, m_dragAt - kDragLine / 2, page.width, m_dragAt + kDragLine / 2};
        canvas.InvertRect(line);
    }
}

void CBlankViewWidget::paintEvent(QPaintEvent* event)
{
    if (m_painting)
        return;
    const CPaintFlag flag(m_painting);
    QPainter painter(viewport());
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The painter moves by minus the scroll and the clip by plus: at scroll 300 the viewport's
    // pixel 0 is sheet pixel 300.
    painter.translate(-scroll);
    PaintSheet(painter, event->rect().translated(scroll));
}

void CBlankViewWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollSizes();
}

void CBlankViewWidget::scrollContentsBy(int, int) { viewport()->update(); }

void CBlankViewWidget::SelectCellAt(const CBlankHit& hit)
{
    CBlankRow* row = m_form.RowAt(hit.row);
    // A negative row is refused apart from the null test, since RowAt also takes -1, as the
    // command that inserts a cell shows.
    if (hit.row < 0 || !row || row->m_Cells.empty())
        return;
    const int last = static_cast<int>(row->m_Cells.size()) - 1;
    // In a row of four cells a hit on 7 becomes 3, -2 becomes the last cell, also 3, and other
    // negative values become 0.
    const int cell = hit.cell >= 0 ? std::min(hit.cell, last) : hit.cell == -2 ? last : 0;
    if (hit.row != m_form.m_row || cell != m_form.CurrentColumn()) {
        // The old place is noted before the new one is set, because EnsureCellVisible repaints it
        // from m_prevRow and m_prevCol.
        m_form.m_prevRow = m_form.m_row;
        m_form.m_prevCol = m_form.CurrentColumn();
        row->m_CurCell = static_cast<int16_t>(cell);
        m_form.m_row = hit.row;
        m_form.SetCurrentColumn(cell);
        EnsureCellVisible(hit.row, cell);
    }
    if (m_form.m_ExtendSelection)
        m_form.SelectCurrentCell();
    else
        m_form.ClearCellSelection();
    viewport()->update();
}

int CBlankViewWidget::DragCoordinate(const QPoint& document) const
{
    // The line stays inside the client area and on its side of the line it must not cross.
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // A drag goes on outside the widget, so the position is held in sight: with scroll 300 and a
    // viewport 200 wide, x stays within 300 to 499.
    const int x = std::clamp(document.x(), scroll.x(), scroll.x() + viewport()->width() - 1);
    const int y = std::clamp(document.y(), scroll.y(), scroll.y() + viewport()->height() - 1);
    return ClampDrag(m_renderer, m_drag, Vertical(m_drag.kind) ? x : y);
}

void CBlankViewWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint at = Document(event->position().toPoint());
    const CBlankHit hit = HitTest(m_renderer, m_form, at.x(), at.y(), logicalDpiX(), logicalDpiY());
    if (hit.kind == kHitNothing) {
        SelectCellAt(hit);
        return;
    }
    // DragCoordinate reads m_drag for the direction and the limit, so m_drag is set first.
    m_drag = hit;
    m_dragAt = DragCoordinate(at);
    viewport()->update();
}

void CBlankViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = Document(event->position().toPoint());
    if (m_drag.kind != kHitNothing) {
        m_dragAt = DragCoordinate(at);
        viewport()->update();
        return;
    }
    const int kind = HitTest(m_renderer, m_form, at.x(), at.y(), logicalDpiX(), logicalDpiY()).kind;
    viewport()->setCursor(kind == kHitNothing ? Qt::ArrowCursor
                          : Vertical(kind)    ? Qt::SizeHorCursor
                                              : Qt::SizeVerCursor);
}

void CBlankViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_drag.kind == kHitNothing)
        return;
    // The last position is taken while m_drag still holds the line; m_drag is then cleared before
    // ApplyDrag, so a repaint it causes shows no drag line.
    m_dragAt = DragCoordinate(Document(event->position().toPoint()));
    const CBlankHit drag = m_drag;
    m_drag = {};
    ApplyDrag(m_renderer, m_form, drag, m_dragAt, logicalDpiX(), logicalDpiY());
    UpdateScrollSizes();
}

void CBlankViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = Document(event->position().toPoint());
    const CBlankHit hit = HitTest(m_renderer, m_form, at.x(), at.y(), logicalDpiX(), logicalDpiY());
    if (hit.kind == kHitNothing && hit.row >= 0)
        Post(m_form.KeyToCommand(kKeyReturn, false, false));
}

void CBlankViewWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = KeyNumberOf(*event);
    if (key == kKeyShift) {
        // A held Shift repeats its key press; an extension already under way is not started again.
        if (!m_form.m_ExtendSelection)
            m_form.StartCellSelection();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Key 0 and keys without a command go on to the scroll area, whose own arrow and paging keys
    // then work.
    if (key != 0)
        if (const int id = m_form.KeyToCommand(key, ctrl, shift)) {
            Post(id);
            return;
        }
    QAbstractScrollArea::keyPressEvent(event);
}

void CBlankViewWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (KeyNumberOf(*event) == kKeyShift)
        m_form.m_ExtendSelection = false;
    QAbstractScrollArea::keyReleaseEvent(event);
}

void CBlankViewWidget::contextMenuEvent(QContextMenuEvent*) { Post(kCmdWindowMenu); }

// ---- the frame's view ----

CBlankView::CBlankView(CBlankWin& form) : m_form(form), m_view(new CBlankViewWidget(form)) { m_form.m_View = this; }

CBlankView::~CBlankView()
{
    // Another view may have taken the form over, so its pointer is cleared only if it is this one.
    // If Qt has already destroyed the widget, data() is null and delete does nothing.
    if (m_form.m_View == this)
        m_form.m_View = nullptr;
    delete m_view.data();
}

void CBlankView::Focus()
{
    if (m_view)
        m_view->setFocus();
}

void CBlankView::EnsureCellVisible(int row, int cell)
{
    if (m_view)
        m_view->EnsureCellVisible(row, cell);
}

void CBlankView::UpdateScrollSizes()
{
    if (m_view)
        m_view->UpdateScrollSizes();
}

void CBlankView::Repaint(bool now)
{
    if (!m_view)
        return;
    if (now)
        m_view->viewport()->repaint();
    else
        m_view->viewport()->update();
}

bool CBlankView::IsPainting() const { return m_view && m_view->IsPainting(); }

void CBlankView::EditFont(bool rows)
{
    std::vector<CBlankCell*> cells;
    if (rows) {
        std::vector<CBlankRow*> list;
        m_form.CollectRows(list);
        for (CBlankRow* row : list)
            for (CBlankCell& cell : row->m_Cells)
                cells.push_back(&cell);
    } else {
        m_form.CollectCells(cells);
    }
    if (cells.empty())
        return;
    // The first cell's font is what the dialog starts from, and the choice then replaces the whole
    // font of every collected cell, differences between them included.
    CHostFont font = cells.front()->m_Font;
    if (!PickFont(font, false))
        return;
    for (CBlankCell* cell : cells)
        cell->m_Font = font;
    m_form.SetModified();
    Repaint(false);
}

void CBlankView::OnViewCommand(int id)
{
    switch (id) {
    case kCmdFormInsertRow: m_form.AddRows(1, false, /*insert=*/true, false); break;
    case kCmdFormRowParams: {
        std::vector<CBlankRow*> rows;
        if (m_form.CollectRows(rows) > 0 && rows.front()->EditParams(rows))
            UpdateScrollSizes();
        break;
    }
    case kCmdFormRowFont: EditFont(true); break;
    case kCmdFormCellFont: EditFont(false); break;
    case kCmdFormInsertCell:
        if (CBlankRow* row = m_form.RowAt(-1)) {
            CBlankCell cell;
            cell.m_Owner = &m_form;
            cell.m_Type = kCellText;
            cell.m_Font = m_form.m_Font;
            if (row->InsertCell(&cell))
                m_form.SetModified();
            Repaint(false);
        }
        break;
    case kCmdFormCellParams: {
        std::vector<CBlankCell*> cells;
        if (m_form.CollectCells(cells) > 0 && RunCellParams(cells)) {
            for (CBlankCell* cell : cells)
                cell->Evaluate();
            m_form.SetModified();
            UpdateScrollSizes();
        }
        break;
    }
    case kCmdFormPageSetup: {
        // The dialog edits copies, so a cancelled one leaves the form's page untouched.
        int32_t width = m_form.m_PageWidth, height = m_form.m_PageHeight;
        std::array<int32_t, 4> margins = m_form.m_Margins;
        if (RunPageSetup(width, height, margins)) {
            m_form.m_PageWidth = width;
            m_form.m_PageHeight = height;
            m_form.m_Margins = margins;
            m_form.ApplyPageSetup(nullptr);
        }
        break;
    }
    case kCmdFormEntryFormula: EditFormula(true); break;
    case kCmdFormExitFormula: EditFormula(false); break;
    case kCmdFormFitHeights: FitHeights(); break;
    case kCmdFilePrint: Print(); break;
    case kCmdFilePrintPreview: Preview(); break;
    // The qualified name calls CDataWin's handler itself, passing by an override in the form's
    // class.
    default: m_form.CDataWin::OnWindowCommand(id); break;
    }
}

bool CBlankView::PrintRequest(CFormPrintRequest& request, CHostPageCaps& caps)
{
    return PreparePrintRequest(m_form, request, caps);
}

void CBlankView::Print()
{
    if (!m_view)
        return;
    PrintFormWindow(m_form, m_view->Renderer());
    // The widget is tested again because it may have gone while printing ran. The layout is then
    // measured for the screen, as the renderer was last used for the print job.
    if (m_view)
        m_view->UpdateScrollSizes();
}

void CBlankView::Preview()
{
    CFormPrintRequest request;
    CHostPageCaps caps;
    CMainApp* app = GetApp();
    if (!m_view || !PrintRequest(request, caps)) {
        MessageBoxText({}, 61705); // "Ошибочная команда!"
        m_form.AfterPrintJob(false);
        return;
    }
    CBlankPreview::EEnd end = CBlankPreview::kClosed;
    {
        // The enclosing braces end the preview and the printing scope before Print or another
        // Preview starts below. The preview is declared later than the scope, so it is destroyed
        // first and its run ends inside the scope.
        const CPrintingScope scope(&m_view->Renderer());
        const bool statusIdle = app->m_statusIdle;
        app->m_statusIdle = false;
        m_form.SetPrinterPage();
        m_form.ReadPrinterCaps(caps);
        CBlankPreview preview(m_form, m_view->Renderer(), caps, m_view->window());
        preview.onContextMenu = [this, app] {
            CFrame* frame = m_form.Frame();
            // The menu number is set for as long as the popup is up and taken back to 0 before the
            // chosen command runs.
            if (frame)
                frame->SetWindowMenuNumber(kPreviewMenu);
            const int id = app->TrackPopup(kPreviewMenu, frame);
            if (frame)
                frame->SetWindowMenuNumber(0);
            // The calculator leaves the preview as it is.
            if (id == kCmdCalculatorItem) {
                if (frame && app->CalculatorHandler())
                    app->CalculatorHandler()(*frame);
                return 0;
            }
            return id;
        };
        end = preview.Run();
        // Put back to what it was, not simply to true, so a caller that had turned it off finds it
        // off.
        app->m_statusIdle = statusIdle;
    }
    m_view->UpdateScrollSizes();
    // Both ways start over from the form, which already holds what was changed in the preview; the
    // closed dialog passes nothing on but its result.
    if (end == CBlankPreview::kPrint)
        Print(); // once, with the preview's settings
    else if (end == CBlankPreview::kAgain)
        Preview(); // on the paper of the new orientation
    else
        m_form.AfterPrintJob(false);
}

CHostViewMaker BlankViewMaker()
{
    return [](CHostFrame&, CHostViewClient& client) -> std::unique_ptr<CHostView> {
        // A client that is not a frame's, or a frame whose window is no form, gets null and no
        // view.
        auto* frameClient = dynamic_cast<CFrameClient*>(&client);
        auto* form = frameClient ? dynamic_cast<CBlankWin*>(frameClient->Window()) : nullptr;
        if (!form)
            return nullptr;
        auto view = std::make_unique<CBlankView>(*form);
        return std::unique_ptr<CHostView>(static_cast<CQtView*>(view.release()));
    };
}

void CBlankView::EditFormula(bool entry)
{
    CWindowServices* windows = WindowServices();
    if (!windows)
        return;
    CValue value = CValue::FromCString(entry ? m_form.m_Fml : m_form.m_Fml2);
    CPromptRequest request;
    request.prompt = Utf8ToCp1251(entry ? "Формула входа в Бланк" : "Формула выхода из Бланка");
    request.value = &value;
    request.type = 'C';
    request.width = HeaderFieldWidth(entry ? "FML" : "FML2");
    if (!windows->PromptValue(request))
        return;
    std::string text;
    value.GetText(text);
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the text
    // becomes empty.
    text.erase(text.find_last_not_of(' ') + 1);
    m_form.SetModified();
    if (entry) {
        m_form.m_Fml = text;
        m_form.LoadRows(nullptr, /*recompute=*/true, false);
        return;
    }
    // An exit formula that does not compile is not kept.
    CValue block;
    // An empty text is accepted without compiling, which is how the formula is removed.
    if (text.empty() || CompileCodeBlock(text, block))
        m_form.m_Fml2 = text;
}

// Gives the collected rows the height their contents need on the printer. Measuring runs on the
// print target with a renderer of its own, so the view's layout is left alone.
void CBlankView::FitHeights()
{
    CFormPrintRequest request;
    CHostPageCaps caps;
    CMainApp* app = GetApp();
    if (!m_view || !PrintRequest(request, caps))
        return;
    const std::unique_ptr<CHostPageDevice> printer = app->Printing()->OpenMeasuring(request.target);
    if (!printer)
        return;
    std::vector<CBlankRow*> rows;
    m_form.CollectRows(rows);
    CBlankRenderer measure(m_form);
    measure.LayoutPage(*printer);
    measure.m_CopyOriginX = measure.m_Printable.left;
    for (CBlankRow* row : rows) {
        const int index = static_cast<int>(row - m_form.m_Rows.data());
        int right = 0, needed = 0;
        // The rows are drawn at the same top, because just the height in needed is used.
        // Evaluation is on here, so the height is measured on computed values.
        measure.DrawRow(*printer, index, *row, measure.m_Printable.top, right, /*evaluate=*/true,
                        /*markCurrent=*/false, &needed);
        // Device units become hundredths of a millimetre, 2540 to the inch: 300 units at 600 dpi
        // give 1270.
        row->SetHeight(MulDiv(needed, 2540, printer->DpiY()));
    }
    m_form.SetModified();
    UpdateScrollSizes();
}
