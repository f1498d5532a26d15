#pragma once
// The form window: a data window that holds the rows of a printed form.
#include <array>
#include <cstdint>
#include <vector>

#include "forms/blankrow.h"
#include "forms/rtfwriter.h"
#include "host/ui.h"
#include "windows/datawin.h"

class CBlankWin : public CDataWin {
public:
    CBlankWin();

    int GetRowCount() override { return static_cast<int>(m_Rows.size()); }
    bool HasRows() override { return !m_Rows.empty(); }
    // None outside the rows; -1 is the current row.
    CBlankRow* RowAt(int index);
    CBlankCell* CurrentCell();
    int CurrentColumn() const { return m_col; }
    void SetCurrentColumn(int column) { m_col = column; }
    void SetModified() { m_changed = true; }
    bool IsModified() const { return m_changed; }
    // Adds the cell to the cell selection when it is not in it yet.
    void SelectCell(CBlankCell& cell);

    CRtfWriter m_Rtf;
    CHostFont m_Font;
    int32_t m_PageWidth = 21000, m_PageHeight = 29700;
    // left, top, right, bottom
    std::array<int32_t, 4> m_Margins{1000, 1000, 1000, 1000};
    std::vector<CBlankRow> m_Rows;
    CBlankCell* m_EvalCell = nullptr;
    CBlankRow* m_EvalRow = nullptr;
    int32_t m_SystemRowHeight = 0; // device units
    int32_t m_SelectedCells = 0;
    int16_t m_Scale = 0; // set at load
    int16_t m_MinSize = 20;
    bool m_ExtendSelection = false;
    bool m_IsSystem = true;
};
