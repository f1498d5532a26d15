#include "forms/blankwin.h"

CBlankWin::CBlankWin() { m_type = 5; }

CBlankRow* CBlankWin::RowAt(int index)
{
    if (index == -1)
        index = m_row;
    if (index < 0 || index >= static_cast<int>(m_Rows.size()))
        return nullptr;
    return &m_Rows[static_cast<size_t>(index)];
}

CBlankCell* CBlankWin::CurrentCell()
{
    CBlankRow* row = RowAt(m_row);
    return row ? row->CellAt(m_col) : nullptr;
}

void CBlankWin::SelectCell(CBlankCell& cell)
{
    if (cell.m_Selected || cell.m_Type == kCellEndOfRow)
        return;
    cell.m_Selected = true;
    ++m_SelectedCells;
}
