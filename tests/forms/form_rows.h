#pragma once
// A form's rows made by count: rows of the given numbers of cells, the texts "row.cell".
#include <string>
#include <vector>

#include "forms/blankwin.h"

inline void FillFormRows(CBlankWin& form, const std::vector<int>& cells)
{
    form.m_Rows.clear();
    for (size_t r = 0; r < cells.size(); ++r) {
        CBlankRow& row = form.m_Rows.emplace_back();
        row.m_Owner = &form;
        for (int c = 0; c < cells[r]; ++c) {
            row.InsertCell(nullptr);
            row.m_Cells.back().m_Text = std::to_string(r) + "." + std::to_string(c);
        }
        row.EnsureEndCell();
    }
}
