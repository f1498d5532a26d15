// The form window's rows as the editor changes them: cells edited, rows added, copied, pasted and
// deleted.
#include <algorithm>

#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "core/value.h"
#include "forms/blankwin.h"
#include "forms/formclip.h"
#include "forms/formdlg.h"
#include "forms/formpicture.h"
#include "host/ui.h"
#include "host/views.h"
#include "shell/winservices.h"
#include "xbase/codepage.h"

namespace {

constexpr int kMsgEditForbidden = 500; // "Корректировка запрещена"
// AddRows refuses a batch that would take the form past this. Its message spells out the same
// 1000, so the two have to change together.
constexpr size_t kMaxRows = 1000;

// A row that came from another form (or from the clipboard) belongs to this one with every cell.
void Adopt(CBlankRow& row, CBlankWin& owner)
{
    // The row and its cells each hold an owner pointer and a record number, so both levels are
    // rewritten; a cell left out would keep pointing at the form it came from.
    row.m_Owner = &owner;
    row.m_RecNo = 0;
    for (CBlankCell& cell : row.m_Cells) {
        cell.m_Owner = &owner;
        cell.m_RecNo = 0;
    }
    row.EnsureEndCell();
}

// The size test comes first because std::equal reads as many characters of b as a has. The casts
// matter too: Russian letters lie above 127 in code page 1251 and would be negative as a signed
// char.
bool SamePathIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return UpperCp1251(static_cast<unsigned char>(x)) == UpperCp1251(static_cast<unsigned char>(y));
           });
}

} // namespace

// One clipboard serves all form windows, created at the first call and kept until the program
// ends, so rows copied in one form can be pasted into another.
CFormClipboard& FormClipboard()
{
    static CFormClipboard clipboard;
    return clipboard;
}

void CBlankWin::RunWindowMenuCommand(int id)
{
    if (m_View)
        m_View->OnViewCommand(id);
}

// Adds a cell, not a row: a result cell in the window's font goes into the current row. If
// InsertCell refuses it, the form is not marked modified but is still redrawn.
void CBlankWin::InsertRow()
{
    CBlankRow* row = RowAt(-1);
    if (!row)
        return;
    CBlankCell cell;
    cell.m_Owner = this;
    cell.m_Font = m_Font;
    cell.m_Type = kCellResult;
    if (row->InsertCell(&cell))
        SetModified();
    Redraw(true, false);
}

// Adds one row, taken from the clipboard at pasteIndex, copied from the current row, or left blank
// when neither applies. Inserting leaves m_row alone and relies on offset: with m_row at 4, calls
// with offsets 0, 1 and 2 put rows at 4, 5 and 6 in their original order. Appending moves m_row to
// the new last row.
bool CBlankWin::AddRow(bool copy, bool insert, bool paste, int offset)
{
    CFormClipboard& clip = FormClipboard();
    const bool fromClip = paste && clip.pasteIndex >= 0 && clip.pasteIndex < static_cast<int>(clip.rows.size());
    CBlankRow row;
    if (copy && HasRows())
        row = fromClip ? clip.rows[static_cast<size_t>(clip.pasteIndex)] : *RowAt(-1);
    else if (!copy && fromClip)
        row = clip.rows[static_cast<size_t>(clip.pasteIndex)];
    Adopt(row, *this);
    // A copied source row may be selected, but m_selectedCount is not raised here, so the new row
    // has to start unselected for the count to stay right.
    row.m_Selected = false;
    if (insert && HasRows()) {
        SetCurrentColumn(0);
        // The upper bound is the row count itself, not the last index, because inserting at the
        // end is allowed.
        const int at = std::clamp(m_row + offset, 0, GetRowCount());
        m_Rows.insert(m_Rows.begin() + at, std::move(row));
    } else {
        m_Rows.push_back(std::move(row));
        m_row = GetRowCount() - 1;
    }
    SetModified();
    return true;
}

// Adds a batch of rows through AddRow. When pasting, the caller's count is replaced by the number
// of rows on the clipboard.
bool CBlankWin::AddRows(int count, bool copy, bool insert, bool paste)
{
    if (m_readOnly) {
        MessageBoxText({}, kMsgEditForbidden);
        return false;
    }
    CFormClipboard& clip = FormClipboard();
    if (paste) {
        count = static_cast<int>(clip.rows.size());
        clip.pasteIndex = 0;
        // CopySelection stores a single cell when no rows were selected; such a clipboard adds no
        // row, and the cell goes into the current one.
        if (count == 0 && clip.hasCell) {
            if (CBlankRow* row = RowAt(-1)) {
                CBlankCell cell(clip.cell);
                cell.m_Owner = this;
                cell.m_RecNo = 0;
                if (row->InsertCell(&cell))
                    SetModified();
            }
            Redraw(true, false);
            return true;
        }
    }
    if (count <= 0)
        return false;
    // Checked before the first row is added, so a batch goes in whole or not at all: 990 rows
    // accept 10 more but refuse 11.
    if (m_Rows.size() + static_cast<size_t>(count) > kMaxRows) {
        MessageBoxText(Utf8ToCp1251("В бланке не может быть больше 1000 строк."));
        return false;
    }
    int remembered = m_row;
    for (int i = 0; i < count; ++i) {
        if (!AddRow(copy, insert, paste, i))
            break;
        // AddRow reads the clipboard at pasteIndex but does not advance it; without this step each
        // pass would paste the same row.
        if (paste)
            ++clip.pasteIndex;
        // The cursor should end on the first new row. Appending 3 rows to 5 moves m_row to 5, 6
        // and 7, so the 5 is kept from the first pass.
        if (i == 0)
            remembered = m_row;
    }
    GoToRow(remembered);
    if (m_View)
        m_View->UpdateScrollSizes();
    Redraw(true, false);
    return true;
}

// Fills the shared form clipboard and leaves the string argument untouched. Selected rows are
// copied from top to bottom; with none selected the current cell is stored instead.
void CBlankWin::CopySelection(std::string&)
{
    CFormClipboard& clip = FormClipboard();
    clip.Clear();
    clip.window = m_number;
    if (m_selectedCount == 0) {
        if (const CBlankCell* cell = CurrentCell()) {
            clip.cell = *cell;
            clip.hasCell = true;
        }
        return;
    }
    // Taken before the loop, so the limit stays fixed while rows are being unselected.
    const int selected = m_selectedCount;
    for (int i = 0; i < GetRowCount() && static_cast<int>(clip.rows.size()) < selected; ++i) {
        CBlankRow& row = m_Rows[static_cast<size_t>(i)];
        if (!row.m_Selected)
            continue;
        // Unselecting comes before the copy, so the clipboard's row does not carry the selection
        // mark.
        UnselectRow(i);
        clip.rows.push_back(row);
    }
    Redraw(true, false);
}

// Deletes the row at *row, or the current one when row is null. GoToRow moves the cursor to the
// target first, which is why the old position is remembered.
bool CBlankWin::DeleteRow(int* row, int* count)
{
    int remembered = m_row;
    if (row)
        GoToRow(*row);
    const int index = m_row;
    if (index < 0 || index >= GetRowCount())
        return false;
    if (m_Rows[static_cast<size_t>(index)].m_Selected)
        --m_selectedCount;
    m_Rows.erase(m_Rows.begin() + index);
    SetModified();
    // With the cursor on row 5, deleting row 2 shifts the later rows up, so the cursor becomes 4.
    // Deleting the current row 7 of 8 leaves indexes 0 to 6, so it becomes 6.
    if (index < remembered || index >= GetRowCount())
        --remembered;
    // The following row now has the deleted row's index. Stepping *row back lets a caller's loop
    // reach it with its next increment.
    if (row)
        --*row;
    if (count)
        --*count;
    m_row = std::max(remembered, 0);
    return true;
}

bool CBlankWin::DeleteRows(bool ask)
{
    const bool deleted = CDataWin::DeleteRows(ask);
    // A form emptied by the deletion gets one blank row at once, so the cursor has a row to stand
    // on.
    if (deleted && m_Rows.empty())
        AddRow(false, false, false, 0);
    if (m_View)
        m_View->UpdateScrollSizes();
    return deleted;
}

// On the end-of-row cell this works on whole rows: clearing joins the next row to this one,
// otherwise a new row is added below. On other cells clearing removes the cell, and otherwise its
// type decides which editor opens.
void CBlankWin::EditCell(bool clearing)
{
    if (m_readOnly) {
        MessageBoxText({}, kMsgEditForbidden);
        return;
    }
    CBlankRow* row = RowAt(-1);
    CBlankCell* cell = CurrentCell();
    if (!row || !cell)
        return;
    if (cell->m_Type == kCellEndOfRow) {
        if (clearing) {
            if (m_row + 1 < GetRowCount()) {
                // An empty row is simply deleted, and the next one moves up into its place.
                if (row->DataCellCount() == 0) {
                    DeleteRow(nullptr, nullptr);
                } else {
                    CBlankRow& next = m_Rows[static_cast<size_t>(m_row + 1)];
                    // The next row is deleted only after its cells were taken over; if AppendCells
                    // returns false it stays.
                    if (row->AppendCells(next)) {
                        int nextIndex = m_row + 1;
                        DeleteRow(&nextIndex, nullptr);
                    }
                }
            }
            SetModified();
        } else {
            CBlankRow added;
            added.m_Height = row->m_Height;
            Adopt(added, *this);
            // Inserting can move the rows in memory, so row and cell must not be used after this
            // line.
            m_Rows.insert(m_Rows.begin() + m_row + 1, std::move(added));
            GoNextRow();
            SetModified();
        }
        Redraw(true, false);
        return;
    }
    if (clearing) {
        row->RemoveCell(CurrentColumn());
        SetModified();
        Redraw(true, false);
        return;
    }
    switch (cell->m_Type) {
    case kCellResult: {
        CWindowServices* windows = WindowServices();
        CValue value = CValue::FromCString(cell->m_Formula);
        CPromptRequest request;
        request.prompt = Utf8ToCp1251("Формула Ячейки");
        request.value = &value;
        request.width = FormulaFieldWidth(254);
        if (windows && windows->PromptValue(request)) {
            std::string formula;
            value.GetText(formula);
            // Trims trailing spaces. For a text of spaces only, the search gives npos, and npos +
            // 1 wraps to 0, so the whole text is erased.
            formula.erase(formula.find_last_not_of(' ') + 1);
            const bool changed = formula != cell->m_Formula;
            cell->m_Formula = formula;
            // Runs even when the formula is unchanged, so confirming the prompt recalculates the
            // cell; only a real change marks it for saving.
            cell->Evaluate();
            if (changed) {
                cell->m_TextChanged = true;
                SetModified();
            }
        }
        break;
    }
    case kCellPicture: {
        CHostUi* ui = HostUi();
        CHostFileRequest request;
        request.defaultExtension = "BMP";
        request.filters = ParseFileFilter(Utf8ToCp1251("Файлы рисунков BMP (*.bmp) |*.bmp|"));
        const std::string path = ui ? ui->AskFileName(request) : std::string();
        // Picking the same file again, even in another letter case, neither reloads it nor marks
        // the form modified.
        if (!path.empty() && !SamePathIgnoringCase(path, cell->m_Formula)) {
            cell->m_Formula = path;
            cell->m_TextChanged = true;
            // The path is stored before loading, so an unreadable file leaves the cell with its
            // new path and no picture.
            cell->m_Picture = LoadFormPicture(path);
            if (!cell->m_Picture)
                MessageBoxText(FillMessage(Utf8ToCp1251("Рисунок не прочитан:\n%s"), {path}));
            SetModified();
        }
        break;
    }
    default:
        // The text window shows the cell's text and writes it back through CCellTextTarget.
        if (CWindowServices* windows = WindowServices())
            windows->EditText(this, Utf8ToCp1251("Ячейка").c_str(), m_readOnly);
        break;
    }
    Redraw(true, false);
}
