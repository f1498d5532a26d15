#pragma once
// The window a form prints from, as its source: the data window's output walk and saved states,
// and for table windows a whole navigation state that can be taken, given back and compared.
#include <memory>

#include "forms/formsource.h"

class CDataWin;
class CTblWin;

class CBlankFormSource : public CFormSource {
public:
    explicit CBlankFormSource(CDataWin& window);

    int Type() const override;
    bool HasRows() override;
    bool HasSelection() override;
    int MainTable() const override;
    CDataWin* Window() override { return &m_window; }

    bool AtEnd() const override;
    void SetAtEnd(bool atEnd) override;
    bool StepOutputRow(bool restart) override;

    void PushState(int n) override;
    void GoToState(int n) override;
    int StateCount() override;
    void ClearStates() override;
    std::unique_ptr<CFormSourceState> SaveState() override;
    void RestoreState(const CFormSourceState& state) override;
    bool AtState(int n) override;

    int CurrentRow() override;
    int CurrentColumn() override;
    void GoToRow(int row) override;
    void SetCurrentColumn(int column) override;
    void SetWalkStart(int row) override;

private:
    CDataWin& m_window;
    CTblWin* m_table; // the window when it is a table window
};
