// The table window as the Qt table view sees it.
#include "core/eval.h"
#include "shell/frames.h"
#include "windows/tblwin.h"

namespace {

// Passes the view's questions and commands on to a table window, reading and writing that window's
// own members, so cursor, heights and search text exist once for both sides. Plain state is read
// or set directly, while row moves, selection and editing go through the window's methods, which
// keep totals and caches in step. Commands go by way of the window's frame and are dropped when it
// has none. EditorSetup supplies an editor with the current column's checks, and the editor's
// outcome comes back through the accepted and cancelled calls.
constexpr int kViewSearchBar = 32895; // the view opens its search bar

} // namespace

int CTblWinViewSide::Number() const { return m_w.m_number; }
bool CTblWinViewSide::RowsLoaded() const { return m_w.m_rowsLoaded; }
bool CTblWinViewSide::WidthsInCharacters() const { return m_w.m_widthsInCharacters; }
void CTblWinViewSide::ClearWidthsInCharacters() { m_w.m_widthsInCharacters = false; }
int CTblWinViewSide::RowCount() const { return static_cast<int>(m_w.m_rows.size()); }
int CTblWinViewSide::ColumnCount() const { return m_w.ColumnCount(); }
// The index is not checked, so the caller must keep it from 0 to ColumnCount() - 1. The reference
// gives direct access to the window's column, and what is changed through it is changed for the
// window.
CTblCol& CTblWinViewSide::Column(int index) { return m_w.m_columns[static_cast<size_t>(index)]; }
int CTblWinViewSide::FixedCount() const { return m_w.m_fixedCount; }
int CTblWinViewSide::ShownCount() const { return m_w.m_shownCount; }
int CTblWinViewSide::FirstEnterableColumn() const { return m_w.m_firstEnterable; }
bool CTblWinViewSide::HasHeader() const { return m_w.m_headShown; }
bool CTblWinViewSide::HasFooter() const { return m_w.m_footShown; }
bool CTblWinViewSide::AlwaysVScroll() const { return m_w.m_vScroll; }
std::string CTblWinViewSide::FontText() const { return m_w.m_font; }

CTblViewColors CTblWinViewSide::Colors() const
{
    // The colours are copied, so a later change in the window shows after the next call. Two
    // sources are not obvious: ordinary text takes kColorPanel, and the current cell takes the
    // kColorFix pair.
    const auto& c = m_w.m_colors;
    CTblViewColors v;
    v.background = c[kColorBack];
    v.text = c[kColorPanel];
    v.selectedBack = c[kColorSelBack];
    v.selectedText = c[kColorSelText];
    v.currentBack = c[kColorFixBack];
    v.currentText = c[kColorFixText];
    v.grid = c[kColorGrid];
    v.deletedBack = c[kColorDeleted];
    v.deletedText = c[kColorDeletedText];
    return v;
}

CGridHeights CTblWinViewSide::Heights() const
{
    CGridHeights h;
    h.row = m_w.m_rowHeight;
    h.header = m_w.m_headHeight;
    h.footer = m_w.m_footHeight;
    return h;
}

// Marks the layout as changed even when the heights are the same. The print heights are separate
// values worked out in SetPrintScale, so they keep their old size until that is called again.
void CTblWinViewSide::SetHeights(const CGridHeights& h)
{
    m_w.m_rowHeight = h.row;
    m_w.m_headHeight = h.header;
    m_w.m_footHeight = h.footer;
    m_w.m_layoutChanged = true;
}

void CTblWinViewSide::SetLayoutChanged() { m_w.m_layoutChanged = true; }
bool CTblWinViewSide::WholeRowMode() const { return m_w.m_cursorFlag; }
int CTblWinViewSide::CurrentRow() const { return m_w.m_row; }
int CTblWinViewSide::CurrentColumn() const { return m_w.m_col; }
// Stores the number as it comes, without a range check or any cursor movement; EditorSetup
// therefore tests the column before it uses it.
void CTblWinViewSide::SetCurrentColumn(int column) { m_w.m_col = column; }
int CTblWinViewSide::PreviousRow() const { return m_w.m_prevRow; }
int CTblWinViewSide::PreviousColumn() const { return m_w.m_prevCol; }

void CTblWinViewSide::SetPreviousToCurrent()
{
    m_w.m_prevRow = m_w.m_row;
    m_w.m_prevCol = m_w.m_col;
}

void CTblWinViewSide::GoToRow(int row) { m_w.GoToRow(row); }
bool CTblWinViewSide::IsRowSelected(int row) { return m_w.IsRowSelected(row); }

// Repeating a request does no harm: the window's methods return at once when the row already has
// the wanted state, so the count and the selected totals are changed once. Selecting is also
// ignored where the window does not allow it.
void CTblWinViewSide::SelectRow(int row, bool selected)
{
    if (selected)
        m_w.SelectRow(row);
    else
        m_w.UnselectRow(row);
}

bool CTblWinViewSide::HasSelection() { return m_w.HasSelection(); }
bool CTblWinViewSide::ShowsDeleted() { return m_w.m_deletedShown; }
bool CTblWinViewSide::IsEditing() const { return m_w.m_editing; }
void CTblWinViewSide::EndEdit() { m_w.EndEdit(); }
bool CTblWinViewSide::IsClosing() const { return m_w.m_closing; }
bool CTblWinViewSide::DataChanged() const { return m_w.m_changed; }
CTextCache& CTblWinViewSide::TextCache() { return m_w.TextCache(); }
void CTblWinViewSide::PreparePaint() { m_w.PreparePaint(); }
int CTblWinViewSide::KeyToCommand(int key, bool ctrl, bool shift) { return m_w.KeyToCommand(key, ctrl, shift); }

void CTblWinViewSide::PostCommand(int id)
{
    if (CFrame* frame = m_w.Frame())
        frame->PostCommand(id);
}

void CTblWinViewSide::PostViewCommand(int id)
{
    if (CFrame* frame = m_w.Frame())
        frame->PostViewCommand(id);
}

void CTblWinViewSide::OnTypedChar(char c)
{
    if (!m_w.m_alphabetic || !m_w.MainTable())
        return;
    // A character typed in the table begins a new search, so text left from the last one is
    // dropped first. The search bar is asked for after TypeAheadSearch succeeds, and a character
    // that finds nothing leaves it closed.
    m_w.m_typedText.clear();
    if (m_w.TypeAheadSearch(c))
        PostViewCommand(kViewSearchBar);
}

std::string CTblWinViewSide::SearchText() const { return m_w.m_typedText; }
void CTblWinViewSide::SetSearchText(const std::string& text) { m_w.m_typedText = text; }
bool CTblWinViewSide::TypeAheadSearch(char c) { return m_w.TypeAheadSearch(c); }
void CTblWinViewSide::SetSearchBarOpen(bool open) { m_w.m_searchBarOpen = open; }
bool CTblWinViewSide::FindDialogOpen() const { return m_w.Frame() && m_w.Frame()->FindDialogOpen(); }
void CTblWinViewSide::OnEditorAccepted(const std::string& text) { m_w.OnEditorAccepted(text); }
void CTblWinViewSide::OnListAccepted(int index) { m_w.OnListAccepted(index); }
void CTblWinViewSide::OnEditorCancelled() { m_w.OnEditorCancelled(); }
void CTblWinViewSide::EditorSetup(CTblEditorRequest& request)
{
    // With no valid current column the request goes back just as it came, without validation,
    // search or callback.
    if (m_w.m_col < 0 || m_w.m_col >= m_w.ColumnCount())
        return;
    const CTblCol& c = m_w.m_columns[static_cast<size_t>(m_w.m_col)];
    // These pointers lead into the window's own column, so they hold only as long as the column
    // list is not rebuilt. Null tells the editor that the column has no such block.
    request.validation = c.m_validBlock.IsSet() ? &c.m_validBlock : nullptr;
    request.search = c.m_searchBlock.IsSet() ? &c.m_searchBlock : nullptr;
    // A password request already made by the caller stays in force; the window can add it but not
    // take it away.
    request.password = request.password || m_w.m_input.password;
    request.blockWindow = this;
    // The one-value input window's callback decides on the typed text.
    if (!m_w.m_input.callback.IsNil()) {
        // The lambda keeps its own CValue, so it does not go back to m_input when the editor calls
        // it later.
        CValue callback = m_w.m_input.callback;
        request.callback = [callback](const std::string& text) mutable {
            const CValue value = CValue::FromText(text, 'C');
            CValue result;
            // A block that fails to evaluate counts as a refusal, the same as one that returns
            // false.
            return EvalCodeBlock(callback, &result, 1, &value) && result.ToLogical();
        };
    }
}

CValue CTblWinViewSide::BlockArgument() { return CValue::FromTableWindow(&m_w); }

bool CTblWinViewSide::CallWindow(int number, const CValue& parameter)
{
    return m_w.CallWindow(number, &parameter, /*autoPick=*/false);
}

bool CTblWinViewSide::EditColumnParams(int column)
{
    // Column 0 is refused along with numbers out of range, so the first column's parameters cannot
    // be edited here.
    if (column < 1 || column >= m_w.ColumnCount())
        return false;
    CTblCol& col = m_w.m_columns[static_cast<size_t>(column)];
    bool look = false;
    if (!col.EditParams({}, nullptr, &look, nullptr))
        return false;
    // When the edited column has just been excluded and the cursor is on it, the cursor goes to
    // the left, or to the right if there is nowhere to go on the left.
    if (!col.m_included && m_w.m_col == column && !m_w.GoLeft())
        m_w.GoRight();
    if (look) {
        // Sums, separators and trimmed zeros show only after the rows are formatted again.
        const int row = m_w.m_row, current = m_w.m_col;
        m_w.LoadRows(nullptr, /*keepPosition=*/true, false);
        // The reload may deliver fewer rows. Row 9 of a table that now has 5 becomes row 4, and an
        // empty table gives 0, not -1.
        m_w.GoToRow(std::min(row, std::max(m_w.GetRowCount() - 1, 0)));
        m_w.m_col = current;
    }
    // Done without a reload too, because the cached texts were made with the column's former
    // parameters.
    m_w.TextCache().InvalidateFrom(0);
    return true;
}

bool CTblWinViewSide::AutoSizeFrame() const { return m_w.m_autoSize; }

void CTblWinViewSide::FitFrame()
{
    if (CFrame* frame = m_w.Frame())
        frame->FitToWindow();
}

// Returns null when the client is not a frame's or its window is not a table. Otherwise the result
// works on the window itself and must not outlive it.
std::unique_ptr<CTblViewWindow> MakeTblViewWindow(CHostViewClient& client)
{
    auto* frameClient = dynamic_cast<CFrameClient*>(&client);
    auto* window = frameClient ? dynamic_cast<CTblWin*>(frameClient->Window()) : nullptr;
    if (!window)
        return nullptr;
    return std::make_unique<CTblWinViewSide>(*window);
}
