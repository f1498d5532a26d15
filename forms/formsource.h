#pragma once
// The window whose rows a form prints, as the pagination and the print run use it: its output walk,
// the walk's saved states (state n belongs to page n) and its current cell.
#include <memory>

class CDataWin;

// A position of the walk, taken and given back by the source that made it.
class CFormSourceState {
public:
    virtual ~CFormSourceState() = default;
};

class CFormSource {
public:
    virtual ~CFormSource() = default;

    // The window type (2 and 3 are table windows).
    virtual int Type() const = 0;
    virtual bool HasRows() = 0;
    virtual bool HasSelection() = 0;
    // The registry number of the main table, or -1.
    virtual int MainTable() const = 0;
    // The window itself; none in fakes.
    virtual CDataWin* Window() = 0;

    // The walk has no further row (T_END).
    virtual bool AtEnd() const = 0;
    virtual void SetAtEnd(bool atEnd) = 0;
    // restart: to the walk's first output row; else to the next. Sets the end flag past the last.
    virtual bool StepOutputRow(bool restart) = 0;

    // Appends the walk's position to the saved states (it becomes state n).
    virtual void PushState(int n) = 0;
    virtual void GoToState(int n) = 0;
    virtual int StateCount() = 0;
    virtual void ClearStates() = 0;
    // The walk's position, leaving the walk as it is.
    virtual std::unique_ptr<CFormSourceState> SaveState() = 0;
    virtual void RestoreState(const CFormSourceState& state) = 0;
    // The walk stands where saved state n left it.
    virtual bool AtState(int n) = 0;

    virtual int CurrentRow() = 0;
    virtual int CurrentColumn() = 0;
    virtual void GoToRow(int row) = 0;
    virtual void SetCurrentColumn(int column) = 0;
    // The walk continues from this row; it is also the current row of the walk's level.
    virtual void SetWalkStart(int row) = 0;
};
