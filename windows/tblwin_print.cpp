// A table window printing its own rows on a form's page: the header, the rows the page holds and,
// at the end of the walk, the footer.
#include <algorithm>

#include "core/utils.h"
#include "host/printing.h"
#include "windows/tblcol.h"
#include "windows/tblwin.h"

namespace {

// Prints one page at a time from a row walk that must already have been started: each page takes
// up the walk at its current row and leaves it on the first row of the next page. PrintPage shares
// out the page height and steps the walk, and DrawPrintRow draws a header, data or footer row from
// the columns of whichever table the walk is in. When the form writes RTF, each drawn row is also
// handed to it cell by cell.
constexpr CHostColor kBlack = 0;
constexpr CHostColor kCalledGrey = HostRgb(222, 222, 222);
// Stands in when the screen reports a resolution of zero or less, so Unit does not divide by zero.
constexpr int kScreenDpi = 96;

// Gives null for a null window, for other window types and for a failed cast, so callers test just
// the result.
CTblWin* CalledTable(CDataWin* w)
{
    return w && (w->m_type == 2 || w->m_type == 3) ? dynamic_cast<CTblWin*>(w) : nullptr;
}

// One screen pixel in the canvas's units.
int Unit(const CHostCanvas& canvas)
{
    const int screen = ScreenResolutionY() > 0 ? ScreenResolutionY() : kScreenDpi;
    // On a 600 dpi canvas and a 96 dpi screen this is 600 / 96 = 6.25, so 6 units. The lower bound
    // of 1 keeps lines visible on a canvas much coarser than the screen.
    return std::max(1, MulDiv(1, canvas.DpiY(), screen));
}

void FrameRect(CHostCanvas& canvas, const CHostRect& r, int u)
{
    canvas.Line(r.left, r.top, r.right, r.top, u, false, kBlack);
    canvas.Line(r.left, r.top, r.left, r.bottom, u, false, kBlack);
    canvas.Line(r.left, r.bottom, r.right, r.bottom, u, false, kBlack);
    canvas.Line(r.right, r.top, r.right, r.bottom, u, false, kBlack);
}

// The text placed by the column's alignment inside its rectangle.
void DrawCellText(CHostCanvas& canvas, const CHostRect& r, const CHostFont& font, const std::string& text, int flags)
{
    const int hostFlags = (flags & kDrawWordBreak) ? kHostTextWordBreak : 0;
    CHostRect at = r;
    if (flags & (kDrawCentre | kDrawRight)) {
        const CHostSize size = canvas.MeasureText(font, text, r.Width(), hostFlags);
        // In a cell 100 wide, text 60 wide leaves 40 spare: right alignment shifts it by 40,
        // centring by 20. Text that is too wide leaves 0 and starts at the left edge.
        const int spare = std::max(0, r.Width() - size.width);
        at.left += (flags & kDrawRight) ? spare : spare / 2;
    }
    canvas.DrawText(at, font, text, hostFlags, kBlack, 0);
}

} // namespace

void CTblWin::PrintPage(CHostCanvas& canvas, const CHostRect& page, CTblPrintForm& form, bool skip)
{
    CTblWin* called = m_calledWalk ? CalledTable(m_calledWindow) : nullptr;
    int space = page.Height();
    if (m_headShown)
        space -= (called ? 2 : 1) * m_printHeadHeight;
    if (m_footShown)
        space -= m_printFootHeight;
    // The footer's height is kept free on each page, as the walk's end is not known beforehand. A
    // height of 1000 with a header of 40, a footer of 30 and rows of 50 gives 930 / 50 = 18 rows;
    // a called table's second header makes it 890 / 50 = 17.
    const int perPage = m_printRowHeight > 0 ? std::max(0, space / m_printRowHeight) : 0;
    if (skip) {
        // A skipped page must step as many rows as a drawn one, or the pages after it would start
        // on the wrong row.
        for (int i = 0; i < perPage && StepOutputRow(false); ++i) {
        }
        return;
    }
    CHostRect area = page;
    if (called)
        area.right = std::min(area.right, area.left + static_cast<int>(m_printedWidth * form.PrintScale()));
    int y = area.top;
    if (m_headShown) {
        const bool inCalled = m_inCalled;
        // The flag is lowered while the caller's header is drawn, since a page may begin in the
        // middle of the called rows and DrawPrintRow would then take the called table's columns.
        m_inCalled = false;
        DrawPrintRow(canvas, kPrintHeaderRow, {area.left, y, area.right, y + m_printHeadHeight}, form);
        m_inCalled = inCalled;
        y += m_printHeadHeight;
        if (called) {
            called->DrawPrintRow(canvas, kPrintHeaderRow, {area.left, y, area.right, y + m_printHeadHeight}, form);
            y += m_printHeadHeight;
        }
    }
    for (int i = 0; i < perPage && !m_endOfRows; ++i) {
        DrawPrintRow(canvas, kPrintDataRow, {area.left, y, area.right, y + m_printRowHeight}, form);
        y += m_printRowHeight;
        // The step follows the drawing, so the row the walk stands on at entry is printed first
        // and the next page continues without a gap or a repeat.
        if (!StepOutputRow(false))
            break;
    }
    if (m_footShown && m_endOfRows)
        DrawPrintRow(canvas, kPrintFooterRow, {area.left, y, area.right, y + m_printFootHeight}, form);
}

void CTblWin::DrawPrintRow(CHostCanvas& canvas, int kind, const CHostRect& rect, CTblPrintForm& form)
{
    CTblWin* called = m_calledWalk ? CalledTable(m_calledWindow) : nullptr;
    CTblWin& source = called && m_inCalled ? *called : *this;
    const int u = Unit(canvas);
    const bool rtf = form.WritesRtf();
    if (rtf)
        form.RtfBeginRow(rect);
    // Under a called walk the caller's own rows are shaded and framed, the called rows are not.
    const bool callerRow = called && !m_inCalled;
    if (callerRow)
        canvas.FillRect(rect, kCalledGrey);
    const CHostFont& font = form.PrintFont();
    int left = rect.left;
    for (size_t i = 0; i < source.m_columns.size() && left < rect.right; ++i) {
        CTblCol& column = source.m_columns[i];
        // The same first column is left out in TotalColumnsWidth, so the printed width and the
        // drawn cells agree.
        if ((i == 0 && column.m_descRecord == 0) || !column.IsShown())
            continue;
        const int right = std::min(rect.right, left + static_cast<int>(column.m_displayWidth * form.PrintScale()));
        const CHostRect cell{left, rect.top, right, rect.bottom};
        const CHostRect inner{left + 2 * u, rect.top + u, right - 2 * u, rect.bottom - u};
        std::string text;
        int flags = column.DrawFlags();
        if (kind == kPrintHeaderRow) {
            text = column.m_title;
            flags = kDrawWordBreak;
        } else if (kind == kPrintFooterRow) {
            text = i < m_columns.size() ? m_columns[i].m_footer : std::string();
        } else {
            column.CellText(text);
        }
        const bool framed = kind != kPrintDataRow || callerRow;
        if (framed)
            FrameRect(canvas, cell, u);
        else if (column.m_border != 0)
            canvas.Line(right, rect.top, right, rect.bottom, u, false, kBlack);
        DrawCellText(canvas, inner, font, text, flags);
        if (rtf)
            form.RtfCell(right - rect.left, flags, framed, text);
        left = right;
    }
    // The narrower of the two tables gets an empty framed cell up to the common right edge.
    if (called && (kind != kPrintDataRow || !m_inCalled) && left < rect.right) {
        const CHostRect rest{left, rect.top, rect.right, rect.bottom};
        FrameRect(canvas, rest, u);
        if (rtf)
            form.RtfCell(rect.right - rect.left, 0, true, std::string());
    }
    if (rtf)
        form.RtfEndRow();
}
