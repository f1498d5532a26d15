/*
 * Keeps a row cursor wholly in memory: a position, an end flag and a list of numbered states. A
 * restarted walk records its start as state 1, and later steps advance the position until the last
 * row, where the flag goes up instead. The script functions reach their source through one shared
 * pointer read at call time, so it has to be set before a formula runs.
 */
#pragma once
// A source of n rows for the pagination and page tests, and script functions that step and read
// it: SRC_SKIP() steps the walk, SRC_ROW() answers the current row (1-based), SRC_NO() the same as a text, SRC_END()
// the end flag.
#include <memory>
#include <string>
#include <vector>

#include "core/eval.h"
#include "forms/formsource.h"

class CFakeSource : public CFormSource {
public:
    explicit CFakeSource(int rows, int type = 2) : m_rows(rows), m_type(type) {}

    struct State : CFormSourceState {
        State(int r = 0, bool e = false) : row(r), atEnd(e) {}
        int row = 0;
        bool atEnd = false;
    };

    int Type() const override { return m_type; }
    bool HasRows() override { return m_rows > 0; }
    bool HasSelection() override { return false; }
    int MainTable() const override { return -1; }
    CDataWin* Window() override { return nullptr; }
    bool AtEnd() const override { return m_atEnd; }
    void SetAtEnd(bool atEnd) override { m_atEnd = atEnd; }
    bool StepOutputRow(bool restart) override
    {
        if (restart) {
            m_row = m_walkStart;
            m_atEnd = m_rows == 0;
            m_states.clear();
            PushState(1);
            return !m_atEnd;
        }
        ++m_steps;
        if (m_atEnd)
            return false;
        // With 3 rows a restart stands on row 0, two steps reach rows 1 and 2, and the third
        // answers false: the row stays 2 and only the flag tells the end.
        if (m_row + 1 >= m_rows)
            m_atEnd = true;
        else
            ++m_row;
        return !m_atEnd;
    }
    void PushState(int n) override
    {
        // Only the next number is appended; pushing one that exists leaves it as it was, and a gap
        // is ignored.
        if (n == StateCount() + 1)
            m_states.emplace_back(m_row, m_atEnd);
    }
    void GoToState(int n) override
    {
        if (n >= 1 && n <= StateCount()) {
            m_row = m_states[size_t(n - 1)].row;
            m_atEnd = m_states[size_t(n - 1)].atEnd;
        }
    }
    int StateCount() override { return static_cast<int>(m_states.size()); }
    void ClearStates() override { m_states.clear(); }
    std::unique_ptr<CFormSourceState> SaveState() override
    {
        auto state = std::make_unique<State>();
        state->row = m_row;
        state->atEnd = m_atEnd;
        return state;
    }
    void RestoreState(const CFormSourceState& state) override
    {
        // The cast does no check, so the state must be one made by this class. The numbered states
        // are left alone.
        const auto& s = static_cast<const State&>(state);
        m_row = s.row;
        m_atEnd = s.atEnd;
    }
    bool AtState(int n) override
    {
        // The flag counts too: reaching the end keeps the last row's number but no longer matches
        // a state taken there before.
        return n >= 1 && n <= StateCount() && m_states[size_t(n - 1)].row == m_row
               && m_states[size_t(n - 1)].atEnd == m_atEnd;
    }
    int CurrentRow() override { return m_row; }
    int CurrentColumn() override { return m_column; }
    void GoToRow(int row) override { m_row = row; }
    void SetCurrentColumn(int column) override { m_column = column; }
    void SetWalkStart(int row) override
    {
        m_walkStart = row;
        m_row = row;
        // State 1 is the start of the walk, so it moves as well; otherwise GoToState(1) would go
        // back to the old start.
        if (!m_states.empty())
            m_states[0].row = row;
    }

    // The source the script functions read; the last one made unless set.
    static CFakeSource*& Current()
    {
        static CFakeSource* current = nullptr;
        return current;
    }
    static void Register(CEval& eval)
    {
        eval.AddFunction("SRC_SKIP", [](CEval&, CEvalArgs&, CValue& result) {
            result = CValue::FromLogical(Current() && Current()->StepOutputRow(false));
            return 0;
        });
        eval.AddFunction("SRC_ROW", [](CEval&, CEvalArgs&, CValue& result) {
            // Rows count from 1 here, so 0 can stand for no source.
            result = CValue::FromInt(Current() ? Current()->m_row + 1 : 0);
            return 0;
        });
        eval.AddFunction("SRC_NO", [](CEval&, CEvalArgs&, CValue& result) {
            result = CValue::FromCString(std::to_string(Current() ? Current()->m_row + 1 : 0));
            return 0;
        });
        eval.AddFunction("SRC_END", [](CEval&, CEvalArgs&, CValue& result) {
            result = CValue::FromLogical(!Current() || Current()->m_atEnd);
            return 0;
        });
    }

    int m_rows;
    int m_type;
    int m_row = 0;
    int m_column = 0;
    int m_walkStart = 0;
    int m_steps = 0;
    bool m_atEnd = false;
    std::vector<State> m_states;
};
