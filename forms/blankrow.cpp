/*
 * Keeps a form's rows and cells: copying, sizes, formula results, editing and cursor steps. A row
 * holds its cells by value, closed by an end-of-row cell once EnsureEndCell has run, and rows and
 * cells point back to their form. Inserting, removing and appending cells marks that form as
 * modified, and cursor moves are passed on to it. Evaluating a row evaluates its cells in order,
 * each leaving its text in m_Result for drawing.
 */
#include "forms/blankrow.h"

#include <algorithm>

#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "core/value.h"
#include "forms/blankwin.h"
#include "xbase/codepage.h"

namespace {

// Keeps sizes within 16 bits and no smaller than the form's minimum, or 20 without a form: there 5
// becomes 20, and 70000 becomes 65535.
uint16_t AtLeastMin(const CBlankWin* owner, int size)
{
    const int least = owner ? owner->m_MinSize : 20;
    return static_cast<uint16_t>(std::clamp(std::max(size, least), 0, 65535));
}

void TooManyCells()
{
    static const std::string text = Utf8ToCp1251("В строке бланка не может быть больше 1000 ячеек.");
    MessageBoxText(text);
}

CBlankPictureLoader& PictureLoader()
{
    // Created on first use, so it is ready even when a loader is set during static initialisation.
    static CBlankPictureLoader loader;
    return loader;
}

} // namespace

const CBlankPictureLoader& BlankPictureLoader() { return PictureLoader(); }

void SetBlankPictureLoader(CBlankPictureLoader loader) { PictureLoader() = std::move(loader); }

CBlankCell::CBlankCell() { m_Font.face = "System"; }

CBlankCell::CBlankCell(const CBlankCell& other) { CopyFrom(other); }

CBlankCell& CBlankCell::operator=(const CBlankCell& other)
{
    if (this != &other) {
        // CopyFrom does not touch the picture, so the old one has to go here or it would stay with
        // the new contents.
        m_Picture.reset();
        CopyFrom(other);
    }
    return *this;
}

CBlankCell::~CBlankCell() = default;

void CBlankCell::CopyFrom(const CBlankCell& other)
{
    m_Font = other.m_Font;
    m_Owner = other.m_Owner;
    m_Formula = other.m_Formula;
    m_Text = other.m_Text;
    m_Result = other.m_Result;
    m_FillColor = other.m_FillColor;
    m_TextColor = other.m_TextColor;
    m_Angle = other.m_Angle;
    m_RecNo = other.m_RecNo;
    m_Width = other.m_Width;
    m_VAlign = other.m_VAlign;
    m_HAlign = other.m_HAlign;
    m_Borders = other.m_Borders;
    m_BorderStyle = other.m_BorderStyle;
    m_Type = other.m_Type;
    m_Pattern = other.m_Pattern;
    m_RowSpan = other.m_RowSpan;
    // A copy carries no picture and no selection, and its text counts as changed.
    m_TextChanged = true;
    m_Selected = false;
}

void CBlankCell::SetWidth(int width) { m_Width = AtLeastMin(m_Owner, width); }

void CBlankCell::Evaluate()
{
    // The form knows the cell only while its formula runs; the pointer is cleared again at the
    // end.
    if (m_Owner)
        m_Owner->m_EvalCell = this;
    m_Result.clear();
    // Picture cells and cells without a formula end up with an empty result, not with the previous
    // one.
    if (m_Type != kCellPicture && !m_Formula.empty()) {
        CValue result;
        const CValue self = CValue::FromWindow(m_Owner);
        // Error display is off during the formula, and the earlier setting is put back right after
        // it.
        const bool shown = SetShowErrors(false);
        EvalText(m_Formula, &result, 1, &self);
        SetShowErrors(shown);
        CValue& value = result.Deref();
        if (value.IsNumeric())
            value.SetWidth(0);
        if (value.Type() == ValueTag::Memo)
            value.GetText(m_Result);
        else
            value.FormatText(m_Result, false, true, '.'); // the grouped form, which keeps no blanks
    }
    if (m_Owner)
        m_Owner->m_EvalCell = nullptr;
}

CBlankRow::CBlankRow(const CBlankRow& other) { CopyFrom(other); }

CBlankRow& CBlankRow::operator=(const CBlankRow& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CBlankRow::~CBlankRow() = default;

void CBlankRow::CopyFrom(const CBlankRow& other)
{
    m_Cells = other.m_Cells;
    m_Owner = other.m_Owner;
    m_Condition = other.m_Condition;
    m_Number = other.m_Number;
    m_RecNo = other.m_RecNo;
    m_Height = other.m_Height;
    m_Repeat = other.m_Repeat;
    m_PrintOn = other.m_PrintOn;
    m_Kind = other.m_Kind;
    m_Selected = other.m_Selected;
    // The copy starts at its first cell, wherever the other row's cursor stood.
    m_CurCell = 0;
}

void CBlankRow::SetHeight(int height) { m_Height = AtLeastMin(m_Owner, height); }

CBlankCell* CBlankRow::CellAt(int index)
{
    // -1 stands for the form's current column; without a form it finds nothing. The pointer leads
    // into m_Cells, so adding or removing cells can make it stale.
    if (index == -1 && m_Owner)
        index = m_Owner->CurrentColumn();
    if (index < 0 || index >= static_cast<int>(m_Cells.size()))
        return nullptr;
    return &m_Cells[static_cast<size_t>(index)];
}

size_t CBlankRow::DataCellCount() const
{
    // Counts up to the first end-of-row cell, or all cells when there is none.
    const auto end =
        std::find_if(m_Cells.begin(), m_Cells.end(), [](const CBlankCell& c) { return c.m_Type == kCellEndOfRow; });
    return static_cast<size_t>(end - m_Cells.begin());
}

bool CBlankRow::InsertCell(const CBlankCell* cell)
{
    // The limit applies to data cells, so the end cell does not use up a place. A refused call
    // changes nothing.
    if (DataCellCount() >= kMaxRowCells) {
        TooManyCells();
        return false;
    }
    if (cell) {
        // A given cell goes in before the current one, its position held within the row; without
        // one a fresh cell is added at the back.
        const size_t at = std::min(static_cast<size_t>(std::max<int>(m_CurCell, 0)), m_Cells.size());
        CBlankCell copy(*cell);
        // The source cell may belong to another form, so the copy gets this row's owner, and its
        // record number starts at 0.
        copy.m_Owner = m_Owner;
        copy.m_RecNo = 0;
        m_Cells.insert(m_Cells.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
    } else {
        CBlankCell fresh;
        fresh.m_Owner = m_Owner;
        if (m_Owner)
            fresh.m_Font = m_Owner->m_Font;
        m_Cells.push_back(std::move(fresh));
    }
    if (m_Owner)
        m_Owner->SetModified();
    return true;
}

void CBlankRow::RemoveCell(int index)
{
    if (index >= 0 && index < static_cast<int>(m_Cells.size()))
        m_Cells.erase(m_Cells.begin() + index);
    if (m_Owner)
        m_Owner->SetModified();
}

bool CBlankRow::AppendCells(const CBlankRow& other)
{
    // Counts what remains once the last cell is popped below. A, B and an end cell joined with C
    // and an end cell give 2 + 1 = 3 data cells, checked before anything changes.
    const size_t ours = DataCellCount() - (m_Cells.empty() || m_Cells.back().m_Type == kCellEndOfRow ? 0 : 1);
    if (ours + other.DataCellCount() > kMaxRowCells) {
        TooManyCells();
        return false;
    }
    if (!m_Cells.empty())
        m_Cells.pop_back();
    for (const CBlankCell& cell : other.m_Cells) {
        // The other row's end cell is left out; EnsureEndCell adds a single one behind the joined
        // cells.
        if (cell.m_Type == kCellEndOfRow)
            continue;
        CBlankCell& copy = m_Cells.emplace_back(cell);
        copy.m_RecNo = 0;
        copy.m_Owner = m_Owner;
    }
    EnsureEndCell();
    if (m_Owner)
        m_Owner->SetModified();
    return true;
}

void CBlankRow::EnsureEndCell()
{
    // Makes repeated calls harmless: a row that already ends with an end cell does not get a
    // second one.
    if (!m_Cells.empty() && m_Cells.back().m_Type == kCellEndOfRow)
        return;
    CBlankCell& end = m_Cells.emplace_back();
    end.m_Owner = m_Owner;
    if (m_Owner)
        end.m_Font = m_Owner->m_Font;
    end.m_Type = kCellEndOfRow;
    end.m_Width = kEndCellWidth;
}

void CBlankRow::AfterMove()
{
    // Runs after m_CurCell has changed. The form takes over the column, and while a selection is
    // being extended the cell just reached is selected.
    if (!m_Owner)
        return;
    m_Owner->SetCurrentColumn(m_CurCell);
    if (m_Owner->m_ExtendSelection)
        if (CBlankCell* cell = CellAt(m_CurCell))
            m_Owner->SelectCell(*cell);
}

bool CBlankRow::NextCell()
{
    // The end cell counts as a stop too, so the cursor can stand behind the last data cell.
    if (m_Cells.empty() || m_CurCell >= static_cast<int>(m_Cells.size()) - 1)
        return false;
    ++m_CurCell;
    AfterMove();
    return true;
}

bool CBlankRow::PrevCell()
{
    if (m_CurCell < 1)
        return false;
    --m_CurCell;
    AfterMove();
    return true;
}

void CBlankRow::FirstCell()
{
    // Goes cell by cell instead of jumping, so that an extended selection takes in every cell on
    // the way.
    while (PrevCell()) {
    }
}

void CBlankRow::LastCell()
{
    while (NextCell()) {
    }
}

void CBlankRow::Evaluate()
{
    // The form sees this row as the one being evaluated until all its cells are done.
    if (m_Owner)
        m_Owner->m_EvalRow = this;
    for (CBlankCell& cell : m_Cells)
        cell.Evaluate();
    if (m_Owner)
        m_Owner->m_EvalRow = nullptr;
}

int CBlankRow::HeightInDevice(int dpiY) const { return MulDiv(m_Height, dpiY, 2540); }

int CBlankRow::CellWidthInDevice(int dpiX, int index) const
{
    if (index < 0 || index >= static_cast<int>(m_Cells.size()))
        return 0;
    return MulDiv(m_Cells[static_cast<size_t>(index)].m_Width, dpiX, 2540);
}

int CBlankRow::WidthInDevice(int dpiX) const
{
    // Summed in 0.01 mm and converted once, so rounding does not build up; the end cell's width is
    // left out.
    int width = 0;
    for (size_t i = 0, n = DataCellCount(); i < n; ++i)
        width += m_Cells[i].m_Width;
    return MulDiv(width, dpiX, 2540);
}
