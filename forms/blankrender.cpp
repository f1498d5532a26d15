/*
 * Lays out pages, draws rows and fills printed pages from the form's row walk. LayoutPage has to
 * run first, since it sets the rectangles that the rest measures by. RenderPage then asks the form
 * for row after row, evaluates each and draws it through DrawRow and DrawCellFrame while it tracks
 * the vertical position. When a row no longer fits, a trial walk may extend the usable height;
 * otherwise foot rows follow and the page ends. Label copies repeat this pass across and down the
 * page. The outcome stays in members such as m_NextPageStart and m_RanThroughEnd.
 */
#include "forms/blankrender.h"

#include <algorithm>

#include "core/eval.h"
#include "core/names.h"
#include "core/utils.h"
#include "forms/blankwin.h"
#include "forms/printvars.h"

namespace {

// 0.01 mm to device units: 2540 is one inch, so at 96 dpi it gives 96.
int ToDevice(int himetric, int dpi) { return MulDiv(himetric, dpi, 2540); }

std::string CellText(const CBlankCell& cell)
{
    switch (cell.m_Type) {
    case kCellText: return cell.m_Text;
    case kCellResult: return cell.m_Result;
    case kCellTextResult: return cell.m_Text + cell.m_Result;
    case kCellResultText: return cell.m_Result + cell.m_Text;
    default: return {};
    }
}

} // namespace

CBlankRenderer::CBlankRenderer(CBlankWin& form) : m_form(form) {}

CHostSize CBlankRenderer::LayoutPage(CHostCanvas& canvas)
{
    const int dpiX = canvas.DpiX(), dpiY = canvas.DpiY();
    const auto& margins = m_form.m_Margins;
    m_PageSize = {ToDevice(m_form.m_PageWidth, dpiX), ToDevice(m_form.m_PageHeight, dpiY)};
    m_Printable = {ToDevice(margins[0], dpiX), ToDevice(margins[1], dpiY),
                   m_PageSize.width - ToDevice(margins[2], dpiX), m_PageSize.height - ToDevice(margins[3], dpiY)};
    m_ScreenPrintable = m_Printable;
    if (!canvas.IsPrinting()) {
        // On the screen all pages form one tall sheet: three pages of 1000 units give 1000 + 2 *
        // 1000 = 3000. m_Printable keeps the first page's bottom, and only the screen copy runs
        // down to the last page's margin.
        const int pages = m_form.CountPages();
        if (pages > 1) {
            m_PageSize.height += (pages - 1) * m_PageSize.height;
            m_ScreenPrintable.bottom = m_PageSize.height - ToDevice(margins[3], dpiY);
        }
    }
    return {ToDevice(100, dpiX), ToDevice(100, dpiY)};
}

int CBlankRenderer::CellRight(const CBlankRow& row, size_t index, int dpiX) const
{
    // Widths are added up before the conversion, so rounding happens once and does not build up
    // from cell to cell. An index past the end gives the right edge of the whole row.
    int64_t sum = 0;
    for (size_t i = 0; i <= index && i < row.m_Cells.size(); ++i)
        sum += row.m_Cells[i].m_Width;
    const int right = m_CopyOriginX + ToDevice(static_cast<int>(sum), dpiX);
    return std::min(right, m_Printable.right);
}

int CBlankRenderer::SpanRows(int index, int count, int dpiY) const
{
    int height = 0;
    const int rows = static_cast<int>(m_form.m_Rows.size());
    for (int i = index + 1; i <= index + count && i < rows; ++i)
        height += m_form.m_Rows[static_cast<size_t>(i)].HeightInDevice(dpiY);
    return height;
}

int CBlankRenderer::DrawCellFrame(CHostCanvas& canvas, const CBlankCell& cell, CHostRect& rect)
{
    // One screen dot scaled to the canvas: with a 96 dpi screen it is 1 at 96 dpi and 2 at 192.
    // The lower limit of 1 keeps lines and text insets from vanishing on a coarse canvas.
    const int w = std::max(1, MulDiv(1, canvas.DpiY(), m_ScreenDpiY));
    if (cell.HasColours())
        canvas.FillRect(rect, cell.m_FillColor);
    if (cell.HasPattern() && cell.m_Pattern <= 6)
        canvas.HatchRect(rect, cell.m_Pattern, cell.m_TextColor);
    // Border bits: 8 top, 4 left, 2 right, 1 bottom. Style 1 is dotted, 2 a line of double width,
    // 3 two parallel lines; other styles draw a plain line.
    if (cell.m_Borders & 15) {
        const int style = cell.m_BorderStyle;
        const int width = style == 2 ? 2 * w : w;
        const bool dotted = style == 1;
        auto lines = [&](const CHostRect& r) {
            if (cell.m_Borders & 8)
                canvas.Line(r.left, r.top, r.right, r.top, width, dotted, 0);
            if (cell.m_Borders & 2)
                canvas.Line(r.right, r.top, r.right, r.bottom, width, dotted, 0);
            if (cell.m_Borders & 1)
                canvas.Line(r.right, r.bottom, r.left, r.bottom, width, dotted, 0);
            if (cell.m_Borders & 4)
                canvas.Line(r.left, r.top, r.left, r.bottom, width, dotted, 0);
        };
        if (style == 2) {
            rect.left += w;
            rect.top += w;
        }
        lines(rect);
        if (style == 2) {
            if (cell.m_Borders & 2)
                rect.right -= w;
            if (cell.m_Borders & 1)
                rect.bottom -= w;
        }
        if (style == 3) {
            // The second line moves in only on sides that have a border, so at an open side the
            // inner lines still run to the cell's edge.
            CHostRect inner = rect;
            if (cell.m_Borders & 8)
                inner.top += 2 * w;
            if (cell.m_Borders & 4)
                inner.left += 2 * w;
            if (cell.m_Borders & 2)
                inner.right -= 2 * w;
            if (cell.m_Borders & 1)
                inner.bottom -= 2 * w;
            lines(inner);
        }
    }
    // Left and top shrink even without borders, so text starts at the same place in unframed cells
    // and in those with single lines.
    rect.left += w;
    rect.top += w;
    return w;
}

int CBlankRenderer::DrawRow(CHostCanvas& canvas, int index, CBlankRow& row, int top, int& rightEdge, bool evaluate,
                            bool markCurrent, int* neededHeight)
{
    const bool printing = canvas.IsPrinting();
    // On pages before the first wanted one, heights and edges are still worked out, but no cell is
    // drawn or written to RTF.
    const bool hidden = printing && m_form.m_PageNo > 0 && m_form.m_PageNo < m_form.m_FirstPage;
    const int dpiX = canvas.DpiX(), dpiY = canvas.DpiY();
    m_form.m_EvalRow = &row;
    int height = m_form.m_IsSystem && printing ? m_form.m_SystemRowHeight : row.HeightInDevice(dpiY);
    // The row is cut one millimetre above the bottom margin: with a bottom of 1000, a millimetre
    // of 4 and top at 980, a row of 30 gets 16. Below that limit the height becomes 0 instead of
    // negative.
    if (printing)
        height = std::min(height, m_Printable.bottom - m_Mm.height - top);
    else
        height = std::min(height, m_ScreenPrintable.bottom - m_LastPrintMmY - top);
    height = std::max(height, 0);
    const CHostFont& formFont = m_form.m_Font;

    // The screen shows the row's kind in the left margin, with the repeat count after a '#', so a
    // repeat of 3 reads "#3".
    if (!printing && row.m_Kind != ' ') {
        const std::string marker = row.m_Kind == '#' ? "#" + std::to_string(row.m_Repeat) : std::string(1, row.m_Kind);
        canvas.DrawText({0, top, m_Printable.left, top + height}, formFont, marker, 0, 0, 0);
    }
    const bool rtf = m_form.m_ToRtf && printing && !hidden;
    if (rtf)
        m_form.m_Rtf.BeginFormRow(row);

    int left = m_CopyOriginX;
    int rtfRight = 0;
    for (size_t i = 0; i < row.m_Cells.size(); ++i) {
        CBlankCell& cell = row.m_Cells[i];
        // On paper the end cell closes the row, so the right edge handed back is that of the last
        // data cell; on the screen its frame is drawn too.
        if (printing && cell.m_Type == kCellEndOfRow)
            break;
        if (evaluate)
            cell.Evaluate();
        const int right = CellRight(row, i, dpiX);
        CHostRect rect{left, top, right, top + height + SpanRows(index, cell.m_RowSpan, dpiY)};
        // Moved on before the hidden check, so that the right edge is also correct on pages that
        // are not drawn.
        left = right;
        if (hidden)
            continue;
        const int w = DrawCellFrame(canvas, cell, rect);
        const bool current =
            markCurrent && index == m_form.CurrentRow() && static_cast<int>(i) == m_form.CurrentColumn();
        const bool marked = !printing && (current || (m_form.m_SelectedCells != 0 && cell.m_Selected));
        // With two different current-cell colours the mark is a fill laid under the text; with
        // equal colours the finished cell is inverted at the end instead.
        const bool fillMark = marked && m_Colors.currentFill != m_Colors.currentText;
        if (fillMark)
            canvas.FillRect(rect, m_Colors.currentFill);
        if (cell.m_Type == kCellPicture) {
            if (cell.m_Picture)
                canvas.DrawPicture(rect, *cell.m_Picture);
            if (rtf)
                m_form.m_Rtf.FormCell({}, cell, rtfRight, -1);
        } else if (cell.m_Type != kCellEndOfRow) {
            const std::string shown = CellText(cell);
            // An empty text is measured and drawn as one blank, while RTF below still gets the
            // empty text.
            const std::string text = shown.empty() ? std::string(" ") : shown;
            const CHostColor color = cell.HasColours() ? cell.m_TextColor : 0;
            CHostRect box{rect.left + 2 * w, rect.top + w, rect.right - 2 * w, rect.bottom - w};
            const CHostFont& font = m_form.m_IsSystem ? formFont : cell.m_Font;
            const int flags = kHostTextWordBreak | kHostTextExpandTabs;
            const CHostSize size = canvas.MeasureText(font, text, box.Width(), flags);
            // The 3 * w are the top inset made by DrawCellFrame plus one above and one below the
            // box: a text 13 high with w of 1 needs 16. Rotated and spanning cells have no say in
            // the row's height.
            if (neededHeight && cell.m_Angle == 0 && cell.m_RowSpan == 0)
                *neededHeight = std::max(*neededHeight, size.height + 2 * w + w);
            int offset = 0;
            if (cell.m_Angle == 0) {
                // Spare room places the text: vertically 0 is bottom, 2 middle and the rest top;
                // horizontally 1 is right, 0 left and the rest centre. A text as large as the box
                // or larger stays at its top or left.
                if (size.height < box.Height()) {
                    const int spare = box.Height() - size.height;
                    offset = cell.m_VAlign == 0 ? spare : cell.m_VAlign == 2 ? spare / 2 : 0;
                    box.top += offset;
                }
                if (size.width < box.Width()) {
                    const int spare = box.Width() - size.width;
                    if (cell.m_HAlign == 1)
                        box.left += spare;
                    else if (cell.m_HAlign != 0)
                        box.left += spare / 2;
                }
                canvas.DrawText(box, font, text, flags, color, 0);
                // Emphasis comes from drawing the same text a second time, shifted by m_Emph in
                // both directions.
                if (m_form.m_Emph != 0) {
                    CHostRect again = box;
                    again.left += m_form.m_Emph;
                    again.right += m_form.m_Emph;
                    again.top += m_form.m_Emph;
                    again.bottom += m_form.m_Emph;
                    canvas.DrawText(again, font, text, flags, color, 0);
                }
            } else {
                // Rotated text takes no part in alignment or word wrapping, and its offset for RTF
                // stays 0.
                canvas.DrawText(box, font, text, 0, color, cell.m_Angle * 10);
            }
            if (rtf)
                m_form.m_Rtf.FormCell(shown, cell, rtfRight, offset);
        }
        if (marked && !fillMark)
            canvas.InvertRect(rect);
    }
    if (rtf)
        m_form.m_Rtf.EndTableRow();
    rightEdge = left;
    m_form.m_EvalRow = nullptr;
    return height;
}

bool CBlankRenderer::EvaluateForDraw(CBlankRow& row)
{
    // Cleared first, or a SkipStr left over from an earlier row would drop this one too.
    SetLibraryFlag("SkipStr", false);
    row.Evaluate();
    return !LibraryFlag("SkipStr");
}

int CBlankRenderer::DrawPrinted(CHostCanvas& canvas, int index, int y, int& rightmost)
{
    CBlankRow& row = m_form.m_Rows[static_cast<size_t>(index)];
    // The formulas run here, which is why DrawRow is told not to evaluate; otherwise they would
    // run twice for one printed row. A dropped row takes no height and leaves m_DrewAny alone.
    if (!EvaluateForDraw(row))
        return 0;
    int right = 0;
    const int drawn = DrawRow(canvas, index, row, y, right, false, false, nullptr);
    rightmost = std::max(rightmost, right);
    m_DrewAny = true;
    if (row.m_PrintOn == 1)
        m_DrewFirstSheetRow = true;
    return drawn;
}

void CBlankRenderer::RenderPage(CHostCanvas& canvas, CHostSize mm)
{
    CBlankWin& form = m_form;
    const int dpiY = canvas.DpiY();
    const int rows = form.GetRowCount();
    m_Mm = mm;
    m_DrewAny = m_DrewFirstSheetRow = m_RanThroughEnd = false;
    // The limit for ordinary rows. Foot rows may go down to m_Printable.bottom itself.
    int usableBottom = m_Printable.bottom - mm.height;
    m_NextPageStart = -1;
    m_CopyOriginX = m_Printable.left;
    int copyHeight = 0, copyRow = 0, rightmost = 0, lastSheetReserve = 0, footStart = -1;
    // Each further label copy starts again from this row.
    const int startRow = form.CurrentRow();
    const int blockReserve = form.m_ReservedHeight ? ToDevice(form.m_ReservedHeight, dpiY) : 0;
    int y = m_Printable.top;
    form.m_Repeating = false;
    bool blockStarted = false;
    int blockStartRow = -1;
    auto sourceEnded = [&] { return form.m_Source && form.m_Source->AtEnd(); };
    auto escape = [&] { return m_PollEsc && m_PollEsc(); };

    for (;;) { // one pass per label copy
        bool lookAheadDone = false, inBlock = false, fitsRule = false, lookAheadFailed = false;
        int blockHeight = 0, blockTop = -1, blockEnd = -1;
        bool closeBlock = false;
        bool end = false;
        bool pageFull = false;
        const int passOrigin = m_CopyOriginX;
        // A negative row means that the walk has nothing to print now; end marks the form's last
        // row and can come with a row or with a negative answer.
        int d = form.NextRow(false, end, true, &blockStarted, &blockStartRow);
        if (d < 0 && end)
            m_RanThroughEnd = true;
        while (d >= 0) {
            closeBlock = false;
            if (blockStarted && !inBlock) {
                // When a block starts, the limit moves up by the foot's height, so that room for
                // the foot rows stays free below the block.
                if (form.m_FootHeight > 0) {
                    usableBottom = m_Printable.bottom - mm.height - ToDevice(form.m_FootHeight, dpiY);
                    lastSheetReserve = ToDevice(form.m_FootLastHeight, dpiY);
                }
                footStart = form.m_FootStart;
                inBlock = true;
                blockHeight = 0;
                blockTop = form.m_BlockStarts.empty() ? -1 : form.m_BlockStarts.back();
                fitsRule = blockReserve > 0;
            }
            CBlankRow& row = form.m_Rows[static_cast<size_t>(d)];
            const int h = row.HeightInDevice(dpiY);
            if (blockStarted)
                blockHeight += h;
            // The first row reported outside the block ends the measuring: blockHeight now holds
            // the sum of the block's rows, and blockEnd the row from which the walk returns to
            // blockTop.
            if (inBlock && !blockStarted) {
                inBlock = false;
                fitsRule = true;
                blockEnd = blockStartRow;
            }
            int needed = h;
            if (fitsRule) {
                // No open block is left, so this row lies behind it and needs only its own height
                // again.
                if (form.m_BlockStarts.empty()) {
                    fitsRule = false;
                    closeBlock = true;
                } else {
                    blockHeight = std::max(blockHeight, h);
                    // While m_Repeating is set, room for the whole block is asked for: rows of 20
                    // and 30 need 50, unless a reserved height takes its place.
                    if (form.m_Repeating)
                        needed = blockReserve ? blockReserve : blockHeight;
                }
            }
            // A page with nothing on it yet takes its first row anyway, cut at the bottom, so that a
            // row taller than the page cannot leave every page empty.
            if (y + needed > usableBottom && m_DrewAny) {
                // At most one trial is made per pass, and only while the source has more, a block
                // is open and the needed height is below the reserve.
                const bool tryAhead = !lookAheadDone && !sourceEnded() && needed < lastSheetReserve
                                      && !form.m_BlockStarts.empty() && form.m_Source && form.m_Source->Type() == 2
                                      && fitsRule;
                if (!tryAhead) {
                    pageFull = true;
                    break;
                }
                // The trial evaluates rows without drawing them. The source state, and with
                // m_KeepSnapshots the form variables, are saved first and put back after the loop,
                // so that the real printing goes on from the same place.
                std::unique_ptr<CFormSourceState> state = form.m_Source->SaveState();
                CValue snapshot;
                if (form.m_KeepSnapshots)
                    CBlankWin::SnapshotFormVariables(snapshot);
                int remaining = form.m_BlockCounts.back();
                lookAheadDone = true;
                int sum = 0, count = 0, failures = 0;
                bool first = true;
                for (int i = d; i >= 0 && i < rows;) {
                    CBlankRow& tried = form.m_Rows[static_cast<size_t>(i)];
                    // NextRow has already chosen row d, so its condition is not asked again; the
                    // rows after it must pass theirs.
                    const bool passes = first || form.RowCondition(i);
                    first = false;
                    if (passes) {
                        const int th = tried.HeightInDevice(dpiY);
                        if (EvaluateForDraw(tried)) {
                            if (sourceEnded()) {
                                lookAheadDone = false;
                                break;
                            }
                            // With a reserve of 100 and rows of 30, three rows fit, sum is 90 and
                            // the fourth ends the trial; usableBottom then grows by 90.
                            if (sum + th > lastSheetReserve)
                                break;
                            ++count;
                            sum += th;
                            if (LibraryFlag("StopBlock")) {
                                SetLibraryFlag("StopBlock", false);
                                break;
                            }
                        }
                    } else if (sourceEnded() || ++failures > 50) {
                        // The 51st failed condition ends the trial, so a condition that stays
                        // false cannot keep it running.
                        lookAheadDone = false;
                        break;
                    }
                    if (blockEnd < 0 || i >= blockEnd) {
                        // Starting at 0 means no limit. Starting at 2, the first arrival at the
                        // block's end goes back to its top and the second ends the trial.
                        if (remaining > 0 && --remaining == 0) {
                            lookAheadDone = false;
                            break;
                        }
                        if (sum >= lastSheetReserve || blockTop < 0)
                            break;
                        i = blockTop;
                    } else {
                        ++i;
                    }
                }
                form.m_Source->RestoreState(*state);
                if (form.m_KeepSnapshots)
                    CBlankWin::RestoreFormVariables(snapshot);
                // A trial ended by the source or the count still extends the page if it measured
                // any height; with nothing measured the page is full.
                if (lookAheadDone || (sum > 0 && count > 0)) {
                    lookAheadDone = true;
                    usableBottom += sum;
                } else {
                    lookAheadFailed = true;
                    pageFull = true;
                    break;
                }
            }
            const int drawn = DrawPrinted(canvas, d, y, rightmost);
            y += drawn;
            // Only the first copy is measured; the rows of copies below it are spaced by this
            // height.
            if (form.m_LabelCount != 0 && copyRow == 0 && m_CopyOriginX == m_Printable.left)
                copyHeight += drawn;
            form.m_Repeating = false;
            if (end) {
                m_RanThroughEnd = true;
                break;
            }
            if (escape())
                break;
            d = form.NextRow(false, end, false, &blockStarted, &blockStartRow);
            if (d < 0 && end)
                m_RanThroughEnd = true;
        }

        if (pageFull) {
            int breakRow = footStart;
            // The page goes on at the foot's first row, or at d when the walk is already past
            // that; after a block that has just closed it goes on right behind the block.
            if (footStart >= 0 && d > footStart)
                breakRow = d;
            if (closeBlock && !lookAheadFailed)
                breakRow = blockEnd + 1;
            if (breakRow >= 0) {
                const bool blockOpen = !form.m_BlockStarts.empty();
                form.m_BlockStarts.clear();
                form.m_BlockCounts.clear();
                // If a block was still open, the rows between its end and the break row are walked
                // as well.
                form.GoToRow(blockOpen && blockEnd > 0 && blockEnd + 1 < breakRow ? blockEnd + 1 : breakRow);
                for (;;) {
                    bool footEnd = false;
                    const int f = form.NextRow(true, footEnd, false);
                    if (f < 0)
                        break;
                    const int fh = form.m_Rows[static_cast<size_t>(f)].HeightInDevice(dpiY);
                    // A foot row that passes even the full printable bottom is not drawn but kept
                    // as the start of the next page.
                    if (y + fh > m_Printable.bottom) {
                        m_NextPageStart = f;
                        break;
                    }
                    y += DrawPrinted(canvas, f, y, rightmost);
                    if (footEnd || escape())
                        break;
                }
            }
        }

        // Label copies: across while another as wide fits, then down while a row of copies fits.
        if (form.m_LabelCount != 0 && rightmost > passOrigin && 2 * rightmost - m_CopyOriginX < m_Printable.right) {
            // The next copy would end at 2 * rightmost - origin. With a printable width of 1000
            // from 0 and labels 300 wide, copies start at 0, 300 and 600; a fourth would end at
            // 1200. A pass that drew nothing new stops the copies across.
            m_CopyOriginX = rightmost;
            form.GoToRow(startRow);
            y = m_Printable.top + copyRow * copyHeight;
            continue;
        }
        m_CopyOriginX = m_Printable.left;
        // Once the source has ended, a true Min_Page variable stops further rows of copies.
        const bool economy = sourceEnded() && GetVariable(SysVars().Min_Page).ToLogical();
        if (form.m_LabelCount != 0 && copyHeight > 0 && y + copyHeight < m_Printable.bottom && !economy) {
            form.GoToRow(startRow);
            ++copyRow;
            y = m_Printable.top + copyRow * copyHeight;
            // Reset, since the right edge reached by the copies above would otherwise keep a
            // second copy from being placed across.
            rightmost = m_Printable.left;
            continue;
        }
        break;
    }
}
