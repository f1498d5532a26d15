// The table window over many rows: selection, the end of the move mode, the output walk with its
// levels and states, reading the output row, and the DBF export.
#include <algorithm>

#include "core/dbtable.h"
#include "core/dbtree.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "shell/mainapp.h"
#include "windows/tblwin.h"
#include "xbase/codepage.h"

namespace {

// Walks a table's rows for printing and export, innermost first: for each row come the additional
// window's rows, then a tree node's lower level or the called window's rows, then the next row.
// StepOutputRow(true) fixes the walk's settings and saves state 1; StepOutputRow(false) moves on,
// and SourceWindow tells whose row is current. The helper steps return false when they have
// delivered a row and true when the outer row may move. Levels hold the tree's outer rows, states
// let a walk return to an earlier place, and selection keeps its count and totals in step.
void SetLogicalVar(int handle, bool on) { GetVariable(handle) = CValue::FromLogical(on); }

CTblWin* AsTable(CDataWin* w) { return w && (w->m_type == 2 || w->m_type == 3) ? dynamic_cast<CTblWin*>(w) : nullptr; }

} // namespace

// ---- selection ----

bool CTblWin::IsRowSelected(int row)
{
    return row >= 0 && row < GetRowCount() && m_rows[static_cast<size_t>(row)].selected;
}

void CTblWin::SelectRow(int row)
{
    if (!m_selectionAllowed || row < 0 || row >= GetRowCount() || m_rows[static_cast<size_t>(row)].selected)
        return;
    m_rows[static_cast<size_t>(row)].selected = true;
    ++m_selectedCount;
    if (m_hasSummed) {
        // UpdateTotals works on the current row, so m_row is lent to the selected row for the
        // call. Afterwards PositionOnRow puts the table back on the record of the real current
        // row.
        const int saved = m_row;
        m_row = row;
        UpdateTotals(ETotals::Add, true, /*selectedOnly=*/true);
        m_row = saved;
        PositionOnRow(m_row);
    }
    m_cache.InvalidateRow(row);
}

void CTblWin::UnselectRow(int row)
{
    // Unlike SelectRow this does not ask m_selectionAllowed, so rows selected earlier can still be
    // released after selection has been switched off.
    if (row < 0 || row >= GetRowCount() || !m_rows[static_cast<size_t>(row)].selected)
        return;
    if (m_hasSummed) {
        const int saved = m_row;
        m_row = row;
        // The row's own values leave the selected totals; the remembered values of a commit stay.
        const std::vector<double> remembered = m_remembered;
        UpdateTotals(ETotals::Remember, false, true);
        UpdateTotals(ETotals::SubtractRemembered, false, true);
        m_remembered = remembered;
        m_row = saved;
        PositionOnRow(m_row);
    }
    m_rows[static_cast<size_t>(row)].selected = false;
    --m_selectedCount;
    // With the last row gone the selected totals are reset outright, as repeated adding and
    // subtracting of doubles need not end at exactly zero.
    if (m_selectedCount == 0)
        UpdateTotals(ETotals::ResetSelected, true);
    else
        UpdateTotals(ETotals::None, true);
    m_cache.InvalidateRow(row);
}

void CTblWin::SelectAll()
{
    if (!m_selectionAllowed || m_rows.empty())
        return;
    const int saved = m_row;
    // Starts at the current row and leaves the rows above it as they are: with the cursor on row 3
    // of 10, counted from 0, rows 3 to 9 become selected.
    for (int i = m_row; i < GetRowCount(); ++i) {
        // A row selected earlier is already in the count and the totals and would be added twice.
        if (m_rows[static_cast<size_t>(i)].selected)
            continue;
        m_rows[static_cast<size_t>(i)].selected = true;
        ++m_selectedCount;
        if (m_hasSummed) {
            m_row = i;
            UpdateTotals(ETotals::Add, false, true);
        }
    }
    m_row = saved;
    PositionOnRow(m_row);
    // The rows were added with the second argument false; this one call with true follows for them
    // all, once the cursor is back.
    UpdateTotals(ETotals::None, true);
    m_cache.InvalidateFrom(0);
}

void CTblWin::UnselectAll()
{
    if (m_rows.empty())
        return;
    for (CRowRef& r : m_rows)
        r.selected = false;
    m_selectedCount = 0;
    // With no selected row left the totals are reset in one go, with no need to subtract row by
    // row as UnselectRow does.
    UpdateTotals(ETotals::ResetSelected, true);
    m_cache.InvalidateFrom(0);
}

int CTblWin::ForEachSelected(const CRowCallback& callback)
{
    const int done = CDataWin::ForEachSelected(callback);
    // The callback may have moved the handler or changed rows, so its remembered row is dropped
    // and the totals and the picture are brought up to date.
    if (m_handler)
        m_handler->m_lastRow = -1;
    UpdateTotals(ETotals::None, true);
    Redraw(true, false);
    return done;
}

// ---- the move mode's end ----

void CTblWin::FinishMove()
{
    // Moves the records of m_moveList into the level now shown, in front of the current row, and
    // renumbers that level. The work goes in fixed stages: collect and lock, write, release,
    // reload, end the mode. Where rows do not come from a table there is nothing to write and the
    // mode simply ends.
    if (!m_rowsFromTable || !m_mainTable) {
        EndMoveMode();
        return;
    }
    CDbTree* tree = m_mainTable->Tree();
    int levelField = -1;
    if (tree)
        levelField = m_mainTable->GetFieldIndex("UP_NODE");
    else
        levelField = m_levelField;
    if (levelField < 0)
        return; // the caller keeps the move mode
    std::string levelKey;
    m_scopeKey.KeyText(levelKey);
    // Without an ordinal field the level is not renumbered, and just the moved records are locked
    // and written.
    int ordinal = m_ordinalField >= 0 ? m_ordinalField : m_mainTable->GetFieldIndex("N_PP");
    const int width = ordinal >= 0 ? m_mainTable->GetFieldWidth(ordinal) : 0;
    const int target = m_row;
    const std::vector<uint32_t> moving = m_moveList;

    // Every record first locked, so that a lock given up half-way writes nothing.
    std::vector<uint32_t> records;
    // The records are collected in their new order. With rows A B C D E, B moving and the cursor
    // on D, they are A C, then B, then D E. Selected rows are passed over here because the moving
    // list brings them.
    if (ordinal >= 0)
        for (int i = 0; i < target; ++i)
            if (!m_rows[static_cast<size_t>(i)].selected)
                records.push_back(m_rows[static_cast<size_t>(i)].id);
    records.insert(records.end(), moving.begin(), moving.end());
    if (ordinal >= 0)
        for (int i = target; i < GetRowCount(); ++i)
            if (!m_rows[static_cast<size_t>(i)].selected)
                records.push_back(m_rows[static_cast<size_t>(i)].id);
    std::vector<uint32_t> held;
    auto release = [&] {
        for (uint32_t r : held)
            m_mainTable->ReleaseRecordLock(r);
    };
    for (uint32_t r : records) {
        m_mainTable->GoTo(r, false);
        bool locked = false;
        // Asks again for as long as the user agrees to retry; a refusal leaves locked false.
        while (!(locked = m_mainTable->HoldRecordLock(r)))
            if (!AskYesNo(Utf8ToCp1251("Запись занята другим пользователем. Повторить?"), 0, true))
                break;
        if (!locked) {
            // The locks taken so far are given back and the move mode stays on, so the user can
            // try again later.
            release();
            MessageBoxText(Utf8ToCp1251("Строки не перенесены: запись занята другим пользователем."));
            return;
        }
        held.push_back(r);
    }
    // One counter runs through all three writing passes, so A C B D E receive 0 to 4, padded with
    // zeros to the width of the ordinal field.
    unsigned number = 0;
    auto writeNumber = [&](uint32_t r) {
        m_mainTable->GoTo(r, false);
        m_mainTable->Refresh(false);
        m_mainTable->PutText(ordinal, ZeroPadNumber(number++, width));
        (void)m_mainTable->Flush(); // the table layer reports a failed write
    };
    if (ordinal >= 0)
        for (int i = 0; i < target; ++i)
            if (!m_rows[static_cast<size_t>(i)].selected)
                writeNumber(m_rows[static_cast<size_t>(i)].id);
    for (uint32_t r : moving) {
        m_mainTable->GoTo(r, false);
        m_mainTable->Refresh(false);
        if (tree) {
            // A node must not be placed under itself or under one of its own descendants. If the
            // level shown is B inside A, moving A here would cut both off in a circle, so a node
            // whose code is the level's key or lies on the path is passed over.
            const std::string own = tree->GetNodeCode();
            bool skip = own == levelKey;
            for (const CValue& p : m_path)
                if (p.IsArray() && p.Count() > 0 && std::string(p.At(0).TextView()) == own)
                    skip = true;
            // Leaves before the counter is used, so a skipped node makes no gap in the numbering.
            if (skip)
                continue;
        }
        m_mainTable->PutText(levelField, levelKey);
        if (ordinal >= 0)
            m_mainTable->PutText(ordinal, ZeroPadNumber(number++, width));
        (void)m_mainTable->Flush();
    }
    if (ordinal >= 0)
        for (int i = target; i < GetRowCount(); ++i)
            if (!m_rows[static_cast<size_t>(i)].selected)
                writeNumber(m_rows[static_cast<size_t>(i)].id);
    release();
    // The reload is told the level's key, the row index and the column, so the cursor returns to
    // the same place in the new order.
    CValue position;
    position.MakeArray(3);
    position.At(0) = m_scopeKey;
    position.At(1) = CValue::FromInt(target);
    position.At(2) = CValue::FromInt(m_col);
    LoadRows(&position, false, false);
    EndMoveMode();
    m_changed = true;
}

// ---- levels ----

CTblLevel CTblWin::CurrentLevel() const
{
    // Takes copies, so the level stays valid while the window loads other rows. TakeLevel is its
    // counterpart: a member added to one must be added to the other, or it is lost on the way back
    // from a lower tree level.
    CTblLevel level;
    level.scopeKey.value = m_scopeKey;
    level.rows = m_rows;
    level.summedColumns = m_summed;
    level.totals = m_totals;
    level.selectedTotals = m_selectedTotals;
    level.remembered = m_remembered;
    for (const CValue& p : m_path)
        level.pathValues.push_back({p});
    level.currentRow = m_row;
    level.selectedCount = m_selectedCount;
    return level;
}

void CTblWin::TakeLevel(const CTblLevel& level)
{
    m_rows = level.rows;
    m_summed = level.summedColumns;
    m_totals = level.totals;
    m_selectedTotals = level.selectedTotals;
    m_remembered = level.remembered;
    // Not stored in the level but derived from the summed columns, so the two cannot disagree.
    m_hasSummed = !m_summed.empty();
    m_scopeKey = level.scopeKey.value;
    m_path.clear();
    for (const CHeldValue& p : level.pathValues)
        m_path.push_back(p.value);
    m_selectedCount = level.selectedCount;
    // Sets the row number without moving the table to its record; both callers follow with
    // GoToRow.
    m_row = std::max(level.currentRow, 0);
}

void CTblWin::PushLevel() { m_levels.push_back(CurrentLevel()); }

bool CTblWin::PopLevel()
{
    if (m_levels.empty())
        return false;
    // The level is taken before it is removed, since the reference from back() ends with
    // pop_back().
    TakeLevel(m_levels.back());
    m_levels.pop_back();
    GoToRow(m_row);
    // The lower level may have run out, but the outer level still has a current row to go on from.
    m_endOfRows = false;
    UpdateTotals(ETotals::None, true);
    return true;
}

// Climbs from a finished tree level until some level has a next row. False means the walk already
// stands on that row; true means the stack is empty and the outermost level is still on its old
// row, which the caller must step. From the last child of a node, for example, one pop and one
// step lead to the node's next sibling.
bool CTblWin::PopFinishedLevels()
{
    while (!m_levels.empty()) {
        if (WalkStep())
            return false;
        PopLevel();
    }
    return true;
}

// One step of a walk over the rows: a step that reports a row without moving (the last row of a
// shared table another user extended) steps once more, into the rows it delivered.
bool CTblWin::WalkStep()
{
    const int before = m_row;
    if (!GoNextRow())
        return false;
    if (m_row == before && !GoNextRow())
        return false;
    // A second step that does not move either counts as the end, so a loop over the rows cannot
    // turn on the same row for ever.
    return m_row != before;
}

bool CTblWin::StartInnerWalk(CTblWin& inner)
{
    // The inner window's start reads and writes back the walk's variables: it walks its own rows
    // only, and the outer walk's variables stay as they are.
    CValue& next = GetVariable(SysVars().Print_Nxt);
    CValue& tree = GetVariable(SysVars().Is_Tree);
    const CValue savedNext = next, savedTree = tree;
    next = CValue::FromLogical(false);
    tree = CValue::FromLogical(false);
    const int savedAdditional = inner.m_additionalNumber;
    // With number 0 the inner window links no additional window of its own. The number is put back
    // after the start, so the window keeps its setting.
    inner.m_additionalNumber = 0;
    const bool rows = inner.StepOutputRow(true);
    inner.m_additionalNumber = savedAdditional;
    // The variables are looked up again by handle, without relying on references taken before the
    // inner walk ran.
    GetVariable(SysVars().Print_Nxt) = savedNext;
    GetVariable(SysVars().Is_Tree) = savedTree;
    return rows;
}

// Opens the additional window once as a trial and closes it again, keeping the pointer for the
// walk. Number 0, the window's own number, a window that is not a table and a failed opening all
// end with number 0 and no link.
bool CTblWin::LinkAdditionalWindow()
{
    m_additionalWindow = nullptr;
    CMainApp* app = GetApp();
    CDataWin* window =
        app && m_additionalNumber != 0 && m_additionalNumber != m_number ? app->GetWindow(m_additionalNumber) : nullptr;
    if (AsTable(window) && window->OpenFor(this, false, nullptr, false)) {
        m_additionalWindow = window;
        window->Close();
        return true;
    }
    m_additionalNumber = 0;
    return false;
}

// Runs the additional window's rows for the current output row before anything deeper is tried.
// While it has rows the result is false; when it has none, or has finished, the decision passes to
// StepNestedRows.
bool CTblWin::StepAdditionalWindow()
{
    CTblWin* additional = AsTable(m_additionalWindow);
    if (!additional)
        return StepNestedRows();
    if (m_inAdditional) {
        if (additional->StepOutputRow(false))
            return false;
        // Closed and unflagged before the walk moves, so that it can be opened afresh for the next
        // output row.
        additional->Close();
        m_inAdditional = false;
        SetLogicalVar(SysVars().In_Dop, false);
        return StepNestedRows();
    }
    // It opens for the output row: the called window's while the walk is in that.
    CDataWin* owner = m_inCalled && m_calledWindow ? m_calledWindow : this;
    if (additional->OpenFor(owner, false, nullptr, false)) {
        if (StartInnerWalk(*additional)) {
            m_inAdditional = true;
            // Raised after StartInnerWalk, because the start of a walk sets this variable to
            // false.
            SetLogicalVar(SysVars().In_Dop, true);
            return false;
        }
        additional->Close();
    }
    return StepNestedRows();
}

// Goes one step deeper or further: first through the rows of an open called window, then into the
// current tree node, then into a called window for the current row. A node whose lower level
// delivers rows is left at once for that level, so the called window is not opened for it.
bool CTblWin::StepNestedRows()
{
    CTblWin* called = AsTable(m_calledWindow);
    if (m_inCalled && called) {
        if (called->StepOutputRow(false))
            return false;
        called->Close();
        m_inCalled = false;
        SetLogicalVar(SysVars().In_Nxt, false);
        return m_treeWalk ? PopFinishedLevels() : true;
    }
    if (m_treeWalk && m_mainTable && m_mainTable->Tree()) {
        // The tree object answers for the record the table stands on, so the table must be on the
        // current row before it is asked.
        PositionOnRow(m_row);
        if (m_mainTable->Tree()->IsRoot()) {
            // The outer level is saved before entering, as EnterTreeLevel replaces the rows.
            PushLevel();
            if (EnterTreeLevel()) {
                if (!m_rows.empty())
                    return false;
            } else {
                // Nothing was entered, so the saved copy is dropped without being taken back.
                m_levels.pop_back();
            }
            // An entered level without rows is treated as finished at once, and the climb takes
            // the walk to the parent's next row.
            if (m_rows.empty())
                return PopFinishedLevels();
        }
    }
    if (m_calledWalk && called) {
        if (EnterNext()) {
            if (called->GetRowCount() > 0) {
                StartInnerWalk(*called);
                m_inCalled = true;
                SetLogicalVar(SysVars().In_Nxt, true);
                return false;
            }
            called->Close();
        }
    }
    return m_treeWalk ? PopFinishedLevels() : true;
}

bool CTblWin::StepOutputRow(bool start)
{
    // The start decides what the whole walk includes, places it on its first row and returns false
    // for an empty table. Flags, levels and states of an earlier walk are cleared first, since
    // PushState(1) below needs an empty list.
    if (start) {
        m_inCalled = m_inAdditional = false;
        m_levels.clear();
        m_states.clear();
        SetLogicalVar(SysVars().In_Nxt, false);
        SetLogicalVar(SysVars().In_Dop, false);
        m_calledWalk = GetVariable(SysVars().Print_Nxt).ToLogical();
        m_printedWidth = TotalColumnsWidth();
        if (m_calledWalk) {
            m_calledWindow = nullptr;
            // A trial opening shows whether there is a called table and how wide it is. It is
            // closed again, and the steps open it for each row that needs it.
            if (EnterNext() && AsTable(m_called)) {
                m_calledWindow = m_called;
                CTblWin* called = AsTable(m_called);
                m_printedWidth = std::max(m_printedWidth, called->TotalColumnsWidth());
                called->Close();
                // The called table's rows are walked flat, without called windows or tree levels
                // of its own.
                called->m_calledWalk = false;
                called->m_treeWalk = false;
            } else {
                if (m_called)
                    m_called->Close();
                m_calledWalk = false;
            }
        }
        m_additionalLinked = LinkAdditionalWindow();
        // The walk's real setting is written back, so a request that could not be met reads as
        // false from here on. Is_Tree is treated the same way below.
        GetVariable(SysVars().Print_Nxt) = CValue::FromLogical(m_calledWalk);
        m_treeWalk = GetVariable(SysVars().Is_Tree).ToLogical() && m_tree;
        GetVariable(SysVars().Is_Tree) = CValue::FromLogical(m_treeWalk);
        GoToRow(0);
        m_endOfRows = m_rows.empty();
        m_walkList.clear();
        // The selection is fixed at the start as a list of row indexes of the outermost level;
        // selecting or releasing rows later does not change the walk.
        for (int i = 0; i < GetRowCount(); ++i)
            if (m_rows[static_cast<size_t>(i)].selected)
                m_walkList.push_back(i);
        m_walkPosition = -1;
        if (!m_walkList.empty()) {
            m_walkPosition = 0;
            GoToRow(m_walkList[0]);
        }
        // State 1 is the walk's starting point, to which StartRowScan and ExportFirstRow return.
        // It is saved last, when the position and the flags are settled.
        PushState(1);
        return !m_rows.empty();
    }
    if (m_endOfRows)
        return false;
    bool moveOn = true;
    if (m_additionalLinked)
        moveOn = StepAdditionalWindow();
    else if (m_treeWalk || m_calledWalk)
        moveOn = StepNestedRows();
    if (moveOn) {
        // A tree walk gets here after all its levels have been popped, so the indexes apply to the
        // rows they were taken from. With rows 2, 5 and 7 selected the positions run 0, 1, 2, and
        // position 3 ends the walk.
        if (!m_walkList.empty()) {
            ++m_walkPosition;
            if (m_walkPosition >= static_cast<int>(m_walkList.size()))
                m_endOfRows = true;
            else
                GoToRow(m_walkList[static_cast<size_t>(m_walkPosition)]);
        } else if (!WalkStep()) {
            m_endOfRows = true;
        }
    }
    return !m_endOfRows;
}

void CTblWin::StartRowScan()
{
    // Takes the scan to the row of state 1, or to row 0 when no walk has been started. A saved
    // list position counts only while it still lies inside the list.
    if (m_states.empty()) {
        GoToRow(0);
    } else {
        const CTblState& s = m_states[0];
        if (!m_walkList.empty() && s.walkPosition >= 0 && s.walkPosition < static_cast<int>(m_walkList.size())) {
            m_walkPosition = s.walkPosition;
            GoToRow(m_walkList[static_cast<size_t>(m_walkPosition)]);
        } else {
            GoToRow(s.currentRow);
        }
    }
    m_endOfRows = m_rows.empty();
}

bool CTblWin::StepRowScan()
{
    if (m_endOfRows)
        return false;
    // False from PopFinishedLevels means that a lower level delivered the next row, so the outer
    // row must stay where it is.
    if (m_treeWalk && !PopFinishedLevels())
        return true;
    // Looks for the next selected row below the current one by its flag, not through the walk
    // list, so a selection changed since the walk began is respected.
    if (m_selectedCount > 0) {
        int next = -1;
        for (int i = m_row + 1; i < GetRowCount(); ++i)
            if (m_rows[static_cast<size_t>(i)].selected) {
                next = i;
                break;
            }
        if (next < 0)
            m_endOfRows = true;
        else
            GoToRow(next);
    } else if (!WalkStep()) {
        m_endOfRows = true;
    }
    return !m_endOfRows;
}

// ---- states ----

void CTblWin::SaveState(CTblState& state)
{
    // Saves places, not contents, for the inner windows: their row numbers, or -1 where the walk
    // is not inside one. RestoreState opens them again and goes to those rows.
    state.walkPosition = m_walkPosition;
    state.inCalled = m_inCalled;
    state.inAdditional = m_inAdditional;
    state.currentRow = m_row;
    state.selectedCount = m_selectedCount;
    // A tree walk's current level goes onto a copy of the stack: the walk itself is left as it was.
    state.levels = m_levels;
    if (m_treeWalk)
        state.levels.push_back(CurrentLevel());
    state.calledRow = m_inCalled && m_calledWindow ? m_calledWindow->m_row : -1;
    state.additionalRow = m_inAdditional && m_additionalWindow ? m_additionalWindow->m_row : -1;
}

void CTblWin::RestoreState(const CTblState& state)
{
    // The windows open now are closed by the present flags, so this must come before the flags are
    // replaced by the saved ones.
    if (m_inAdditional && m_additionalWindow)
        m_additionalWindow->Close();
    if (m_inCalled && m_calledWindow)
        m_calledWindow->Close();
    m_inAdditional = state.inAdditional;
    m_inCalled = state.inCalled;
    m_levels = state.levels;
    if (!m_levels.empty()) {
        // In a tree walk's state the top of the stack is the level that was current. It is taken
        // and removed, which leaves the stack as it was at the saving.
        TakeLevel(m_levels.back());
        m_levels.pop_back();
    }
    m_walkPosition = state.walkPosition;
    m_selectedCount = state.selectedCount;
    // The list holds indexes of the outermost level, so a level without selected rows of its own
    // is placed by its row number.
    if (m_walkList.empty() || m_selectedCount == 0)
        GoToRow(state.currentRow);
    else if (m_walkPosition >= 0 && m_walkPosition < static_cast<int>(m_walkList.size()))
        GoToRow(m_walkList[static_cast<size_t>(m_walkPosition)]);
    if (m_inCalled && m_calledWindow) {
        // EnterNext opens the called window for the current row, so the row has to be restored
        // first. The additional window comes after it because it may have to open for the called
        // one.
        if (EnterNext())
            m_calledWindow->GoToRow(state.calledRow);
        else
            m_inCalled = false;
    }
    if (m_inAdditional && m_additionalWindow) {
        CDataWin* owner = m_inCalled && m_calledWindow ? m_calledWindow : this;
        CTblWin* additional = AsTable(m_additionalWindow);
        if (additional && additional->OpenFor(owner, false, nullptr, false) && StartInnerWalk(*additional))
            additional->GoToRow(state.additionalRow);
        else
            m_inAdditional = false;
    }
    // Written last, since StartInnerWalk above sets both variables to false.
    SetLogicalVar(SysVars().In_Nxt, m_inCalled);
    SetLogicalVar(SysVars().In_Dop, m_inAdditional);
    m_endOfRows = m_rows.empty();
}

void CTblWin::PushState(int n)
{
    // States are numbered from 1 without gaps. With two saved, 3 is accepted and any other number
    // is ignored, so an existing state is not overwritten.
    if (n != GetStateCount() + 1)
        return;
    CTblState state;
    SaveState(state);
    m_states.push_back(std::move(state));
}

void CTblWin::GoToState(int n)
{
    if (n >= 1 && n <= GetStateCount())
        RestoreState(m_states[static_cast<size_t>(n - 1)]);
}

// Drops the saved levels without taking any of them back, so the rows now loaded stay; the caller
// has to set the position.
void CTblWin::ClearStates()
{
    m_states.clear();
    m_levels.clear();
}

// ---- the output row ----

CTblWin* CTblWin::SourceWindow()
{
    // The additional window is asked first because it is the innermost: it can be open for a row
    // of the called window while both flags are set.
    if (m_inAdditional)
        if (CTblWin* w = AsTable(m_additionalWindow))
            return w;
    if (m_inCalled)
        if (CTblWin* w = AsTable(m_calledWindow))
            return w;
    return this;
}

// A negative column means the source's current column, and with shown the number counts displayed
// columns. The text stays empty past the last row or column. The optional step comes after the
// reading, so the text belongs to the row being left.
void CTblWin::GetCellText(std::string& text, int column, bool step, bool shown)
{
    text.clear();
    CTblWin* source = SourceWindow();
    if (column < 0)
        column = source->m_col;
    else if (shown)
        column = source->FindDisplayedColumn(column);
    if (!source->m_endOfRows && column < source->ColumnCount()) {
        source->PositionOnRow(source->m_row);
        source->m_columns[static_cast<size_t>(column)].CellText(text);
    }
    if (step)
        StepOutputRow(false);
}

int CTblWin::GetCellValue(CValue& value, int column, bool shown)
{
    CTblWin* source = SourceWindow();
    if (column < 0)
        column = source->m_col;
    else if (shown)
        column = source->FindDisplayedColumn(column);
    value.Clear();
    // Past the end the value is blank rather than left over from the last row, and the column
    // worked out is still returned.
    if (source->m_endOfRows || column >= source->ColumnCount()) {
        value.MakeBlank();
        return column;
    }
    source->GetCell(value, column);
    if (value.Type() == ValueTag::Memo) {
        // The text is copied out first, because the view may point into the very value that
        // SetText replaces.
        const std::string text(value.TextView());
        value.SetText(text);
    }
    return column;
}

int CTblWin::GetColumnSum(CValue& value, int column, bool shown)
{
    CTblWin* source = SourceWindow();
    if (column < 0)
        column = source->m_col;
    else if (shown)
        column = source->FindDisplayedColumn(column);
    // A column that is not summed yields 0. As soon as a row is selected the sum covers the
    // selected rows alone.
    value = CValue::FromDouble(0);
    if (column >= 0 && column < ColumnCount())
        for (size_t i = 0; i < m_summed.size(); ++i)
            if (m_summed[i] == column)
                value = CValue::FromDouble(m_selectedCount > 0 ? m_selectedTotals[i] : m_totals[i]);
    return column;
}

void CTblWin::GetColumnSumText(std::string& text, int column, bool shown)
{
    text.clear();
    CValue sum;
    const int used = GetColumnSum(sum, column, shown);
    CTblWin* source = SourceWindow();
    if (used >= 0 && used < source->ColumnCount())
        source->m_columns[static_cast<size_t>(used)].FormatValue(sum, text);
}

// Joins the row numbers of the outer levels with the row's own, each stored from 0 and shown from
// 1: path rows 2 and 0 with row 4 give "3.1.5", and omit 1 leaves "1.5". A negative row stands for
// the current one.
void CTblWin::BuildRowNumberPath(std::string& text, int row, int omit)
{
    text.clear();
    for (size_t i = static_cast<size_t>(std::max(omit, 0)); i < m_path.size(); ++i)
        if (m_path[i].IsArray() && m_path[i].Count() > 1)
            text += std::to_string(m_path[i].At(1).ToInt() + 1) + ".";
    text += std::to_string((row < 0 ? m_row : row) + 1);
}

// Fractions are cut off: a row of 17 at scale 6.25 is 106.25 and becomes 106. PrintPage divides by
// this height and prints no data rows when it is 0.
int CTblWin::SetPrintScale(double scale)
{
    m_printRowHeight = static_cast<int>(m_rowHeight * scale);
    m_printHeadHeight = static_cast<int>(m_headHeight * scale);
    m_printFootHeight = static_cast<int>(m_footHeight * scale);
    return m_printRowHeight;
}

// Leaves out a first column whose m_descRecord is 0, as the printed rows do, because the result
// sets the width both tables share on paper.
int CTblWin::TotalColumnsWidth() const
{
    int width = 0;
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (i > 0 || m_columns[i].m_descRecord != 0)
            width += m_columns[i].ShownWidth();
    return width;
}

// ---- export ----

void CTblWin::BeginExport()
{
    // Pairs with EndExport: the row is remembered and the busy lock is held from here until the
    // export has ended.
    m_exportRow = m_row;
    m_exportLock = std::make_unique<CBusyLock>(View(), true);
}

void CTblWin::EndExport()
{
    // The walk's states go first, then the remembered row comes back, and the lock is given up
    // last, after the position is restored.
    ClearStates();
    GoToRow(m_exportRow);
    m_endOfRows = m_rows.empty();
    m_exportLock.reset();
}

bool CTblWin::ExportFirstRow()
{
    if (m_mainTable)
        SetCurrentTable(m_mainTable->TableNumber());
    // The export covers the window's own rows, so the additional and the called window are
    // switched off before the walk reads its settings. Selected rows and tree levels still count.
    m_additionalNumber = 0;
    GetVariable(SysVars().Print_Nxt) = CValue::FromLogical(false);
    if (!StepOutputRow(true))
        return false;
    // Returns to the starting point StepOutputRow has just saved. An empty table has already left
    // with false.
    GoToState(1);
    return true;
}

bool CTblWin::ExportNextRow() { return StepOutputRow(false); }

void CTblWin::ExportCellValue(int column, CValue& value) { GetCell(value, column); }

void CTblWin::ExportCellText(int column, std::string& out)
{
    // CellText takes no row number, so the table must stand on the current row's record. The
    // column is not checked and has to be a valid index.
    PositionOnRow(m_row);
    m_columns[static_cast<size_t>(column)].CellText(out);
}

bool CTblWin::ExportDbf(const std::string& file) { return ExportRowsToDbf(*this, file); }
