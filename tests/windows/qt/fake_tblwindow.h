/*
 * Stands in for the window behind a CTblView and also feeds the text cache the view paints from. A
 * test adds columns, then rows, then makes or attaches a view. What the view posts waits in one
 * queue until Drain runs it, so the test decides when commands take effect. Moves go back to the
 * view through ShowCell, and painting goes through PreparePaint to the cache, which calls the
 * Cache methods here for its texts. The public fields set the window's answers or record what was
 * asked.
 */
#pragma once
// A table window for the view's tests: rows of ready texts, a recording of what the view asks, and
// the window commands the tests need run from the posted queue.
#include <deque>
#include <string>
#include <vector>

#include "core/utils.h"
#include "windows/qt/tblview.h"
#include "windows/tblcol.h"
#include "windows/textcache.h"
#include "windows/tblviewwindow.h"
#include "windows/wincmd.h"

class CFakeTblWindow : public CTblViewWindow, public CTextCacheSource {
public:
    CFakeTblWindow() : m_cache(this) {}

    // ---- set-up ----
    CTblCol& AddColumn(const std::string& title, int width, int align = kColAlignLeft)
    {
        // The columns sit in a deque, so the reference returned stays valid when more columns are
        // added at the end.
        m_columns.emplace_back();
        CTblCol& c = m_columns.back();
        c.m_title = title;
        c.m_displayWidth = static_cast<int16_t>(width);
        c.m_dataWidth = 10;
        c.m_align = align;
        return c;
    }
    void AddRow(std::vector<std::string> texts, bool deleted = false)
    {
        // The three vectors run in parallel and must grow together. The row needs a text for each
        // column, since the cache reads it by column index without a check, and the search reads
        // column 1.
        m_rows.push_back(std::move(texts));
        m_deleted.push_back(deleted);
        m_selected.push_back(false);
    }
    CTblView& MakeView()
    {
        // The fake owns this view, and a second call destroys the earlier one. A view passed to
        // Attach stays with its owner and has to outlive its use here.
        m_owned = std::make_unique<CTblView>(*this);
        m_view = m_owned.get();
        return *m_view;
    }
    // A view made elsewhere (the engine's table view).
    void Attach(CTblView* view) { m_view = view; }
    // Runs what the view posted, as the frame's queue would.
    void Drain()
    {
        while (!m_posted.empty()) {
            const auto [view, id] = m_posted.front();
            // The entry is copied and removed before it runs, so a command may post others; they
            // run in the same drain, which ends only when the queue is empty.
            m_posted.pop_front();
            if (view)
                m_view->OnViewCommand(id);
            else
                RunCommand(id);
        }
    }
    void RunCommand(int id)
    {
        // The id is noted even when nothing moves. With three rows and row 2 current, Down is
        // recorded and returns; from row 0 it makes row 1 current and 0 the previous one, then
        // shows the cell.
        commands.push_back(id);
        const int row = m_current;
        if (id == CommandId(kWcDown) && m_current + 1 < RowCount())
            ++m_current;
        else if (id == CommandId(kWcUp) && m_current > 0)
            --m_current;
        else
            return;
        // Set before ShowCell, so the view can already ask which row was left.
        m_previous = row;
        m_view->ShowCell(m_current, m_column);
    }

    // ---- CTblViewWindow ----
    int Number() const override { return number; }
    bool RowsLoaded() const override { return loaded; }
    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
    CTblCol& Column(int index) override { return m_columns[static_cast<size_t>(index)]; }
    // Column 0 is the fixed one, which is why entry, the starting column and the search all use
    // column 1.
    int FixedCount() const override { return 1; }
    int ShownCount() const override { return ColumnCount(); }
    int FirstEnterableColumn() const override { return 1; }
    bool HasHeader() const override { return header; }
    bool HasFooter() const override { return footer; }
    bool AlwaysVScroll() const override { return false; }
    std::string FontText() const override { return font; }
    CTblViewColors Colors() const override { return colors; }
    CGridHeights Heights() const override { return heights; }
    void SetHeights(const CGridHeights& h) override { heights = h; }
    void SetLayoutChanged() override { layoutChanged = true; }
    bool WholeRowMode() const override { return wholeRow; }
    int CurrentRow() const override { return m_current; }
    int CurrentColumn() const override { return m_column; }
    void SetCurrentColumn(int column) override { m_column = column; }
    int PreviousRow() const override { return m_previous; }
    int PreviousColumn() const override { return m_previousColumn; }
    void SetPreviousToCurrent() override
    {
        m_previous = m_current;
        m_previousColumn = m_column;
    }
    void GoToRow(int row) override { m_current = row; }
    // A row out of range counts as not selected here, while SelectRow indexes directly and needs a
    // valid row.
    bool IsRowSelected(int row) override { return row >= 0 && row < RowCount() && m_selected[size_t(row)]; }
    void SelectRow(int row, bool selected) override { m_selected[size_t(row)] = selected; }
    bool HasSelection() override { return std::find(m_selected.begin(), m_selected.end(), true) != m_selected.end(); }
    bool ShowsDeleted() override { return true; }
    bool IsEditing() const override { return editing; }
    void EndEdit() override
    {
        // The flag drops before the editors close, so a question about editing asked during the
        // closing already gets false.
        editing = false;
        if (m_view)
            m_view->CloseEditors();
    }
    bool IsClosing() const override { return false; }
    CTextCache& TextCache() override { return m_cache; }
    void PreparePaint() override { m_cache.Refresh(); }
    int KeyToCommand(int key, bool ctrl, bool shift) override
    {
        // The key state is new for each call, so no key depends on the one pressed before it.
        CKeyMapState state;
        return MapWindowKey(key, ctrl, shift, state);
    }
    void PostCommand(int id) override { m_posted.push_back({false, id}); }
    void PostViewCommand(int id) override { m_posted.push_back({true, id}); }
    void OnTypedChar(char c) override
    {
        // A character typed in the grid starts a new search. Without a match the text stays empty
        // and the bar is not asked for.
        m_search.clear();
        if (TypeAheadSearch(c))
            PostViewCommand(kTblSearchBar);
    }
    std::string SearchText() const override { return m_search; }
    void SetSearchText(const std::string& text) override { m_search = text; }
    // A row whose column 1 starts with the search text.
    bool TypeAheadSearch(char c) override
    {
        // The text grows only on a match: with "a" found, typing "b" looks for "ab" from the first
        // row, and a miss leaves both "a" and the current row as they were. The comparison is
        // case-sensitive.
        const std::string wanted = m_search + c;
        for (int r = 0; r < RowCount(); ++r) {
            if (m_rows[size_t(r)][1].rfind(wanted, 0) == 0) {
                m_search = wanted;
                m_current = r;
                return true;
            }
        }
        return false;
    }
    void SetSearchBarOpen(bool open) override { searchBarOpen = open; }
    void OnEditorAccepted(const std::string& text) override { accepted.push_back(text); }
    void OnListAccepted(int index) override { listAccepted.push_back(index); }
    void OnEditorCancelled() override {}
    void EditorSetup(CTblEditorRequest&) override {}
    bool EditColumnParams(int column) override
    {
        paramsEdited.push_back(column);
        return false;
    }

    // ---- CTextCacheSource ----
    int CacheRowCount() override { return RowCount(); }
    int CacheColumnCount() override { return ColumnCount(); }
    int CacheFirstVisibleRow() override { return m_view ? m_view->FirstVisibleRow() : 0; }
    // The row being formatted is kept apart from m_current, so filling the cache does not move the
    // cursor the view sees.
    int CacheCurrentRow() override { return m_formatRow; }
    void CacheGoToRow(int row) override { m_formatRow = row; }
    bool CacheColumnShown(int column) override { return m_columns[size_t(column)].IsShown(); }
    void CacheCellText(int column, std::string& out) override
    {
        // Counts each text the cache asks for, so a test can tell a refill from a paint served out
        // of the cache.
        ++cellTexts;
        out = m_rows[size_t(m_formatRow)][size_t(column)];
    }
    bool CacheShowsDeleted() override { return true; }
    bool CacheRowDeleted(int row) override { return m_deleted[size_t(row)]; }
    // Puts back the formatting row the cache had saved before it walked through the others.
    void CacheEndFill(int savedRow, bool) override { m_formatRow = savedRow; }

    int number = 30;
    bool loaded = true;
    bool header = true;
    bool footer = true;
    bool wholeRow = false;
    bool editing = false;
    bool layoutChanged = false;
    bool searchBarOpen = false;
    std::string font;
    CTblViewColors colors{HostRgb(255, 255, 255), HostRgb(0, 0, 0),       HostRgb(255, 255, 0),
                          HostRgb(0, 0, 128),     HostRgb(0, 0, 255),     HostRgb(255, 255, 255),
                          HostRgb(192, 192, 192), HostRgb(128, 128, 128), HostRgb(0, 128, 0)};
    CGridHeights heights;
    int cellTexts = 0;
    std::vector<int> commands;
    std::vector<std::string> accepted;
    std::vector<int> listAccepted;
    std::vector<int> paramsEdited;

private:
    std::deque<std::pair<bool, int>> m_posted;
    std::deque<CTblCol> m_columns;
    std::vector<std::vector<std::string>> m_rows;
    std::vector<bool> m_deleted;
    std::vector<bool> m_selected;
    std::unique_ptr<CTblView> m_owned;
    CTblView* m_view = nullptr;
    CTextCache m_cache;
    std::string m_search;
    int m_current = 0;
    int m_column = 1;
    int m_previous = 0;
    int m_previousColumn = 1;
    int m_formatRow = 0;
};
