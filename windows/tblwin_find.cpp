// The table window's filter, find and replace, type-ahead search, fixed columns, redraw, busy
// phases and size.
#include <algorithm>

#include "core/dbtable.h"
#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "core/utils.h"
#include "host/ui.h"
#include "res/strings.h"
#include "shell/mainapp.h"
#include "shell/winservices.h"
#include "windows/tblwin.h"
#include "xbase/codepage.h"

namespace {

// Resource id of the status line text that BeginBusy shows.
constexpr int kStrRecount = 786;

// Tests one cell in one of two ways. Without substring the whole value must be equal, start and
// ignoreCase play no part, and found is 0 even on a mismatch, so callers must go by the return
// value. With substring, found is the offset of the occurrence, or negative when there is none.
bool CellMatches(const CValue& cell, const CValue& search, bool substring, bool ignoreCase, int start, int& found)
{
    if (!substring) {
        found = 0;
        return cell.IsEqual(search);
    }
    CValue c(cell), s(search);
    if (ignoreCase) {
        c.Upper();
        s.Upper();
    }
    // An empty search text matches only an empty cell; without this branch the outcome would
    // depend on how Find treats an empty string.
    if (s.TextLength() == 0) {
        found = 0;
        return c.TextLength() == 0;
    }
    found = c.Find(s, start);
    return found >= 0;
}

} // namespace

// ---- filter ----

bool CTblWin::SetFilterText(const std::string& text) { return m_filter.SetText(text); }

bool CTblWin::PassesFilter() { return m_filter.Passes(m_mainTable); }

// A null text asks the user; any other text, even an empty one, is applied as given. The filter
// goes to the main table itself and is separate from m_filter, which PassesFilter consults.
void CTblWin::PromptFilter(const std::string* text)
{
    if (!m_rowsFromTable || !m_mainTable)
        return;
    std::string expression;
    if (text) {
        expression = *text;
    } else {
        CValue value = CValue::FromString(LastFilterExpression().c_str());
        CPromptRequest request;
        request.prompt = Utf8ToCp1251("Фильтр");
        request.value = &value;
        request.type = 'C';
        request.width = 255;
        CValue search;
        // The compiled block answers 20 for p=1, m_number for p=2 and Last_S[3] for any other p.
        // The request holds only pointers to search and value, so both must outlive the
        // PromptValue call.
        CompileExpr("|t,p,v|if(p=1,20,if(p=2," + FormatDouble(m_number, 2, 0) + ",Last_S[3]))", search);
        request.search = &search;
        CWindowServices* services = WindowServices();
        if (!services || !services->PromptValue(request))
            return;
        value.GetText(expression, false);
        // An empty answer is still applied below but not remembered, so the next prompt offers the
        // last real expression again.
        if (!expression.empty())
            LastFilterExpression() = expression;
    }
    m_mainTable->SetFilter(expression); // a non-logical expression is refused there, with its message
    LoadRows(nullptr, false, false);
    // Read back from the table rather than assumed, because SetFilter may have refused the
    // expression.
    m_tableFilterSet = m_mainTable->FilterOn();
}

// ---- find and replace ----

bool CTblWin::FindText(const std::string& text, bool forward, bool ignoreCase, int* position)
{
    if (m_rows.empty() || m_col < 0 || m_col >= ColumnCount())
        return false;
    CTblCol& col = m_columns[static_cast<size_t>(m_col)];
    const bool substring = col.m_type == 'C' || col.m_type == 'M';
    // Text, memo and 'U' columns are searched with a character value; other columns get the text
    // converted to their own type, so that IsEqual compares like with like.
    const CValue search = CValue::FromText(text, substring ? 'C' : (col.m_type == 'U' ? 'C' : col.m_type));
    if (!substring)
        ignoreCase = false;
    const int in = position ? *position : 0;
    int found = -1;
    CValue cell;
    GetCell(cell);
    // A non-zero position confines the search to the current cell: position 1 with "ab" in "abab"
    // reports 2, and a negative position starts from 0. A null or zero position tests the current
    // cell and then walks the rows.
    if (in != 0) {
        const bool hit = CellMatches(cell, search, substring, ignoreCase, in < 0 ? 0 : in, found);
        if (position)
            *position = hit ? found : -1;
        return hit;
    }
    if (CellMatches(cell, search, substring, ignoreCase, 0, found)) {
        if (position)
            *position = found;
        return true;
    }
    CBusyLock busy(View(), true);
    int rows = 0;
    bool hit = false;
    // The walk moves the window's current row, so a hit leaves the window on the matching row.
    while (forward ? GoNextRow() : GoPrevRow()) {
        GetCell(cell);
        if (CellMatches(cell, search, substring, ignoreCase, 0, found)) {
            hit = true;
            break;
        }
        // The keyboard is polled once per hundred rows without a match; Esc ends the walk as not
        // found.
        if (++rows % 100 == 0 && PollKey(kKeyEsc))
            break;
    }
    // Only a row walk sets or clears Ret_Search; the returns above leave it untouched.
    if (hit)
        GetCell(GetVariable(SysVars().Ret_Search));
    else
        GetVariable(SysVars().Ret_Search).Clear();
    if (position)
        *position = hit ? found : -1;
    return hit;
}

bool CTblWin::ReplaceText(const std::string& what, const std::string& with, bool ignoreCase, int* position)
{
    if (m_rows.empty())
        return false;
    const int remembered = m_row;
    // The row number alone can't identify the row, since storing a value may reorder or drop rows;
    // the id can.
    const uint32_t rememberedId = m_rows[static_cast<size_t>(m_row)].id;
    CValue cell;
    GetCell(cell);
    bool stored = false;
    if (cell.IsString()) {
        if (what.empty())
            return false; // nothing to look for: it would be found forever
        // The position should come from FindText: the text at that offset is replaced without
        // being compared with what again, and substr throws if the offset plus the length of what
        // runs past the end.
        int at = position ? *position : 0;
        if (at < 0) {
            stored = true;
        } else {
            std::string text(cell.TextView());
            for (;;) {
                // Replacing "a" with "bb" in "aXa" from 0 gives "bbXa"; the search resumes at 2,
                // finds 3, and the next pass gives "bbXbb".
                const std::string replaced =
                    text.substr(0, static_cast<size_t>(at)) + with + text.substr(static_cast<size_t>(at) + what.size());
                if (!PutCellText(m_col, replaced, false, true))
                    break;
                stored = true;
                if (m_row >= GetRowCount() || m_rows[static_cast<size_t>(m_row)].id != rememberedId)
                    break; // the store moved or dropped the row
                text = replaced;
                // Resuming behind the inserted text keeps a replacement that contains what, such
                // as "a" by "aa", from being found again endlessly.
                const int from = at + static_cast<int>(with.size());
                CValue c = CValue::FromString(text.c_str()), s = CValue::FromString(what.c_str());
                // Only the copies are uppercased, so the stored text keeps its case.
                if (ignoreCase) {
                    c.Upper();
                    s.Upper();
                }
                const int next = c.Find(s, from);
                if (next < from) // no further occurrence, or none that advances
                    break;
                at = next;
            }
        }
    } else {
        // A cell that isn't text is overwritten whole; what and the position are ignored.
        stored = PutCellText(m_col, with, false, true);
    }
    if (stored) {
        // Move on only when the row replaced is still the current one; a row the store dropped
        // has let the next one slide into its place.
        if (m_row < GetRowCount() && m_rows[static_cast<size_t>(m_row)].id == rememberedId && m_row == remembered) {
            if (!GoNextRow() || m_row == remembered)
                m_endOfRows = true;
        } else {
            // If the last of six rows was dropped, remembered is 5 and the count 5, so row 4
            // becomes current.
            GoToRow(std::min(remembered, GetRowCount() - 1));
        }
    }
    // Zero makes a following FindText test the new current cell from its start.
    if (position)
        *position = 0;
    return stored;
}

// ---- type-ahead ----

bool CTblWin::TypeAheadSearch(char c)
{
    if (!m_mainTable)
        return false;
    std::string prefix;
    if (m_keyScope)
        m_scopeKey.KeyText(prefix);
    prefix += m_typedText;
    char sought = c;
    bool found = m_mainTable->Seek(prefix + sought, true);
    if (!found) {
        // The uppercase form is tried only if it differs. Whichever form matched is added to
        // m_typedText, so later prefixes follow the case of the key.
        sought = static_cast<char>(UpperCp1251(static_cast<unsigned char>(c)));
        found = sought != c && m_mainTable->Seek(prefix + sought, true);
    }
    int row = -1;
    if (found) {
        const uint32_t record = m_mainTable->GetRecNo();
        for (int i = 0; i < GetRowCount(); ++i)
            if (m_rows[static_cast<size_t>(i)].id == record) {
                row = i;
                break;
            }
    }
    // The seek has already moved the table, perhaps to a record that isn't among the loaded rows,
    // so the table is put back on the current row.
    if (row < 0) {
        PositionOnRow(m_row);
        return false;
    }
    GoToRow(row);
    Redraw(true, false);
    m_typedText += sought;
    std::string key;
    m_mainTable->GetCurrentKey(key);
    return m_typedText.size() < key.size();
}

void CTblWin::OnTypedChar(char c)
{
    if (!m_alphabetic || !m_mainTable)
        return;
    // Each character arriving here starts a new search; TypeAheadSearch itself only appends.
    m_typedText.clear();
    TypeAheadSearch(c);
}

// ---- columns ----

int CTblWin::ClampFixedColumns(int n) const { return n > 0 && n < ColumnCount() ? n : 0; }

// Turns a zero-based ordinal among shown columns into a column index: with shown, hidden, shown, n
// = 1 gives 2. Too large an n gives the last column, and a window without columns gives -1.
int CTblWin::FindDisplayedColumn(int n) const
{
    if (n < 0)
        n = 0;
    int seen = 0;
    for (int i = 0; i < ColumnCount(); ++i)
        if (m_columns[static_cast<size_t>(i)].IsShown() && seen++ == n)
            return i;
    return ColumnCount() - 1;
}

void CTblWin::SetFixedColumns(int n)
{
    if (n < 0) {
        CValue value = CValue::FromInt(ClampFixedColumns(m_fixedCount - 1));
        CPromptRequest request;
        request.prompt = Utf8ToCp1251("Число фиксированных столбцов");
        request.value = &value;
        request.type = 'N';
        request.width = 2;
        CWindowServices* services = WindowServices();
        if (!services || !services->PromptValue(request))
            return;
        n = value.ToInt();
    }
    GoFirstColumn();
    const int b = FindDisplayedColumn(n);
    // Columns before m_firstEnterable stay fixed however small n is.
    int limit = std::max(m_firstEnterable, b + 1);
    for (int i = 0; i < ColumnCount(); ++i) {
        CTblCol& c = m_columns[static_cast<size_t>(i)];
        if (i < limit && !c.IsShown())
            ++limit;
        c.m_fixed = c.m_alwaysFixed || i < limit;
        c.m_changed = true;
    }
    // Counted from the flags, because m_alwaysFixed columns can be fixed beyond the limit.
    m_fixedCount = 0;
    for (const CTblCol& c : m_columns)
        m_fixedCount += c.m_fixed;
    m_layoutChanged = true;
    if (View())
        View()->Relayout();
}

// ---- redraw, busy, size ----

void CTblWin::Redraw(bool now, bool rebuildFont)
{
    CHostTableView* view = View();
    if (!view)
        return;
    // The font is set before the cell is shown and the layout redone, so both work with the new
    // one.
    if (rebuildFont) {
        CHostFont font;
        TextToFont(m_font, font);
        FontHeightToTenthPoints(font, ScreenResolutionY());
        view->SetFont(font);
    }
    view->ShowCell(m_row, m_col);
    if (now)
        view->Relayout();
}

// The caller owns the lock and must keep it for as long as the busy phase lasts.
std::unique_ptr<CBusyLock> CTblWin::BeginBusy(bool withStatus)
{
    auto lock = std::make_unique<CBusyLock>(View(), withStatus);
    if (withStatus)
        if (CHostUi* ui = HostUi())
            ui->SetStatusText(LoadString(kStrRecount));
    return lock;
}

// Keeps the left and top edges and moves the right and bottom ones to fit the contents; with m_awt
// set the height is left alone.
void CTblWin::ComputeFitRect(CHostRect& rect) const
{
    if (!m_awt) {
        const int head = m_headShown ? m_headHeight : 0;
        const int foot = m_footShown ? m_footHeight : 0;
        // An empty table still gets the height of one row.
        int height = head + foot + std::max(static_cast<int>(m_rows.size()), 1) * m_rowHeight;
        // The rows get at least the height of head and foot together: with both 20 and a single
        // row of 18, the height becomes 80 instead of 58.
        if (height - head - foot < head + foot)
            height = 2 * head + 2 * foot;
        if (!m_footShown)
            height += 1;
        rect.bottom = rect.top + height;
    }
    int width = 0;
    for (const CTblCol& c : m_columns)
        width += c.ShownWidth();
    rect.right = rect.left + width + 1;
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
}

void CTblWin::GetViewRect(CHostRect& rect)
{
    rect = CHostRect{};
    if (CHostTableView* view = View())
        rect = view->WantedRect();
}
