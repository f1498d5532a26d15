#pragma once
// Where things lie on the form view: what a point hits, a cell's rectangle, how far to scroll to
// show a cell, and what dragging a border does. Device units of the screen; the rectangles are the
// renderer's as its last LayoutPage left them.
#include "host/frames.h"
#include "host/ui.h"

class CBlankRenderer;
class CBlankWin;

// Drag kinds: a cell's right edge, the top, bottom, left and right margin lines, a row's bottom.
enum EBlankHitKind : int {
    kHitNothing = 0,
    kHitCellEdge = 1,
    kHitTopMargin = 2,
    kHitBottomMargin = 3,
    kHitLeftMargin = 4,
    kHitRightMargin = 5,
    kHitRowEdge = 6,
};

// Row -3 below the printable bottom, -2 below the last row, -1 above the printable top; cell -3
// right of the printable right, -2 past the last cell, -1 left of the printable left.
struct CBlankHit {
    int kind = kHitNothing;
    int position = 0; // the line dragged (margins), or the cell's left or the row's top
    int row = -1;
    int cell = -1;
};

inline constexpr int kHitTolerance = 4;

// x, y in document coordinates (scroll position added).
CBlankHit HitTest(const CBlankRenderer& renderer, CBlankWin& form, int x, int y, int dpiX, int dpiY);
// A row's top and a cell's rectangle in document coordinates; an index past the end is the last.
int RowTop(const CBlankRenderer& renderer, CBlankWin& form, int row, int dpiY);
CHostRect CellRect(const CBlankRenderer& renderer, CBlankWin& form, int row, int cell, int dpiX, int dpiY);
// The scroll position that shows the cell: the first row or cell scrolls to 0, one beyond the
// client area just far enough (or to its start when it is larger than the client area), one before
// the scroll position to its start.
CHostSize ScrollToShow(const CHostRect& cell, int row, int column, CHostSize scroll, CHostSize client);
// The coordinate a drag may reach (x for edges and the left and right margins, y otherwise), kept
// right of or below the line it must not cross.
int ClampDrag(const CBlankRenderer& renderer, const CBlankHit& drag, int coordinate);
// The drag ended at the coordinate (clamped): the width, margin or height changes and the form is
// modified.
void ApplyDrag(const CBlankRenderer& renderer, CBlankWin& form, const CBlankHit& drag, int coordinate, int dpiX,
               int dpiY);
