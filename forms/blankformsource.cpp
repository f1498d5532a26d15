/*
 * Lets form output walk the rows of a window through one interface, forwarding nearly every call
 * to that window. The adapter keeps no position of its own: row, column and end flag live in the
 * window, so a change made here is seen by whoever else uses it. Saving, restoring and comparing
 * positions depend on whether the window is a table window, which the constructor finds out once
 * by a cast.
 */
#include "forms/blankformsource.h"

#include "core/dbtable.h"
#include "windows/tblwin.h"

namespace {

// A table window's whole navigation state, or another window's current row.
class CTableSourceState : public CFormSourceState {
public:
    CTblState state;
    // Filled for both kinds of window, but read back only when there is no table window.
    int row = 0;
    bool atEnd = false;
};

} // namespace

CBlankFormSource::CBlankFormSource(CDataWin& window) : m_window(window), m_table(dynamic_cast<CTblWin*>(&window)) {}

int CBlankFormSource::Type() const { return m_window.m_type; }

bool CBlankFormSource::HasRows() { return m_window.HasRows(); }

bool CBlankFormSource::HasSelection() { return m_window.HasSelection(); }

int CBlankFormSource::MainTable() const
{
    const CDbTable* table = m_window.MainTable();
    // -1 stands for a window without a main table.
    return table ? table->TableNumber() : -1;
}

bool CBlankFormSource::AtEnd() const { return m_window.m_endOfRows; }

void CBlankFormSource::SetAtEnd(bool atEnd) { m_window.m_endOfRows = atEnd; }

bool CBlankFormSource::StepOutputRow(bool restart) { return m_window.StepOutputRow(restart); }

void CBlankFormSource::PushState(int n) { m_window.PushState(n); }

void CBlankFormSource::GoToState(int n) { m_window.GoToState(n); }

int CBlankFormSource::StateCount() { return m_window.GetStateCount(); }

void CBlankFormSource::ClearStates() { m_window.ClearStates(); }

std::unique_ptr<CFormSourceState> CBlankFormSource::SaveState()
{
    auto saved = std::make_unique<CTableSourceState>();
    if (m_table)
        m_table->SaveState(saved->state);
    saved->row = m_window.m_row;
    saved->atEnd = m_window.m_endOfRows;
    return saved;
}

void CBlankFormSource::RestoreState(const CFormSourceState& state)
{
    // The cast is unchecked, so the state must come from SaveState of this class.
    const auto& saved = static_cast<const CTableSourceState&>(state);
    if (m_table)
        m_table->RestoreState(saved.state);
    else
        m_window.GoToRow(saved.row);
    // Set after the move, so the saved flag stands whatever the move did to it.
    m_window.m_endOfRows = saved.atEnd;
}

bool CBlankFormSource::AtState(int n)
{
    // Only a table window's states can be compared; another source is never taken as standing.
    if (!m_table || n < 1 || n > static_cast<int>(m_table->m_states.size()))
        return false;
    CTblState now;
    m_table->SaveState(now);
    // States count from 1: n = 1 compares with element 0.
    return now == m_table->m_states[static_cast<size_t>(n - 1)];
}

int CBlankFormSource::CurrentRow() { return m_window.m_row; }

int CBlankFormSource::CurrentColumn() { return m_window.m_col; }

void CBlankFormSource::GoToRow(int row) { m_window.GoToRow(row); }

void CBlankFormSource::SetCurrentColumn(int column) { m_window.m_col = column; }

void CBlankFormSource::SetWalkStart(int row)
{
    m_window.GoToRow(row);
    if (!m_table)
        return;
    // Takes m_row after the move rather than the argument, so the innermost level matches where
    // the window really stands.
    if (!m_table->m_levels.empty())
        m_table->m_levels.back().currentRow = m_window.m_row;
    // The first page starts where the walk now stands, not at the row the restart chose.
    if (!m_table->m_states.empty())
        m_table->SaveState(m_table->m_states.front());
}
