#pragma once
// Lays a form out on a canvas: the page and printable rectangles, one row with its cells, and one
// printed page of an ordinary form with its blocks, foot rows and label copies. The screen view,
// the preview and the print run share it; lengths here are device units.
#include <functional>

#include "host/frames.h"
#include "host/printing.h"
#include "host/ui.h"

class CBlankCell;
class CBlankRow;
class CBlankWin;

// The screen colours of the form window's description row.
struct CBlankColors {
    CHostColor background = 0xFFFFFF;   // W_BKCOLOR
    CHostColor selectedBand = 0xFFFFFF; // W_BKSLT
    CHostColor otherBand = 0xFFFFFF;    // W_BKDEL
    CHostColor grid = 0xC0C0C0;         // W_GRIDCLR
    CHostColor currentFill = 0;         // W_BKFIX
    CHostColor currentText = 0;         // W_TXTFIX
};

class CBlankRenderer {
public:
    explicit CBlankRenderer(CBlankWin& form);

    CBlankWin& Form() { return m_form; }
    // Sets the page and printable rectangles for the canvas; answers one millimetre in device
    // units (width horizontally, height vertically).
    CHostSize LayoutPage(CHostCanvas& canvas);
    // The right edge of cell index of the row: the widths summed in 0.01 mm from the copy origin,
    // cut at the printable right.
    int CellRight(const CBlankRow& row, size_t index, int dpiX) const;
    // Draws the row at top; answers the height drawn, gives the last cell's right edge and, when
    // asked, raises neededHeight to what the texts need.
    int DrawRow(CHostCanvas& canvas, int index, CBlankRow& row, int top, int& rightEdge, bool evaluate,
                bool markCurrent, int* neededHeight);
    // Fill, pattern and borders; the rectangle shrinks to the text's; answers the line width.
    int DrawCellFrame(CHostCanvas& canvas, const CBlankCell& cell, CHostRect& rect);
    // The heights of the count rows after index (fewer when the form ends).
    int SpanRows(int index, int count, int dpiY) const;
    // One printed page of an ordinary form, from the form's current row; mm as LayoutPage answers it.
    void RenderPage(CHostCanvas& canvas, CHostSize mm);

    // The printable rectangle (0.01 mm margins in device units) and its copy for the screen, which
    // runs over all pages of the stretched sheet.
    CHostRect m_Printable;
    CHostRect m_ScreenPrintable;
    CHostSize m_PageSize;
    CHostSize m_Mm{1, 1};
    // The vertical millimetre of the last print; the screen cuts rows that much above the bottom.
    int m_LastPrintMmY = 0;
    int m_CopyOriginX = 0;
    // The row at which the foot rows of the page just laid out ran over the bottom; -1 none.
    int m_NextPageStart = -1;
    // The page on which that continuation starts; -1 none.
    int m_OverflowPage = -1;
    int m_ScreenDpiY = 96;
    bool m_PrintJobRunning = false;
    CBlankColors m_Colors;
    // Esc during layout ends the pass; none never.
    std::function<bool()> m_PollEsc;
    // What the last RenderPage did: whether it drew anything, drew a first-sheet-only row, and
    // whether the form's walk ran through its last row.
    bool m_DrewAny = false;
    bool m_DrewFirstSheetRow = false;
    bool m_RanThroughEnd = false;

private:
    // SkipStr cleared, the row evaluated; false when a formula dropped it.
    bool EvaluateForDraw(CBlankRow& row);
    int DrawPrinted(CHostCanvas& canvas, int index, int y, int& rightmost);

    CBlankWin& m_form;
};
