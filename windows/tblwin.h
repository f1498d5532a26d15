#pragma once
// CTblWin: the window of types 2 and 3, a grid of rows and columns. Its rows are records of its
// main table (type 2 with a table) or the elements of the array value it holds. It loads the rows
// (a full scan, Esc polled; the idle step goes on with an interrupted load), moves the cursor,
// keeps the totals of summed columns, edits and commits cells, selects, walks the rows for output
// and export, filters and finds. The view is reached through CHostTableView only; the window owns
// the text cache the view paints from.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/value.h"
#include "host/views.h"
#include "windows/datawin.h"
#include "windows/tblprint.h"
#include "windows/tblviewwindow.h"
#include "windows/dbfexport.h"
#include "windows/rowfilter.h"
#include "windows/tblcol.h"
#include "windows/tblstate.h"
#include "windows/textcache.h"
#include "windows/txtwin.h"

class CDbTable;
class CHostCanvas;

class CTblWin;

// The window as the Qt table view sees it (windows/tblviewwindow.h).
class CTblWinViewSide : public CTblViewWindow, public CTypedInputWindow {
public:
    explicit CTblWinViewSide(CTblWin& window) : m_w(window) {}

    int Number() const override;
    bool RowsLoaded() const override;
    int RowCount() const override;
    int ColumnCount() const override;
    CTblCol& Column(int index) override;
    int FixedCount() const override;
    int ShownCount() const override;
    int FirstEnterableColumn() const override;
    bool HasHeader() const override;
    bool HasFooter() const override;
    bool AlwaysVScroll() const override;
    std::string FontText() const override;
    CTblViewColors Colors() const override;
    CGridHeights Heights() const override;
    void SetHeights(const CGridHeights& heights) override;
    void SetLayoutChanged() override;
    bool WholeRowMode() const override;
    int CurrentRow() const override;
    int CurrentColumn() const override;
    void SetCurrentColumn(int column) override;
    int PreviousRow() const override;
    int PreviousColumn() const override;
    void SetPreviousToCurrent() override;
    void GoToRow(int row) override;
    bool IsRowSelected(int row) override;
    void SelectRow(int row, bool selected) override;
    bool HasSelection() override;
    bool ShowsDeleted() override;
    bool IsEditing() const override;
    void EndEdit() override;
    bool IsClosing() const override;
    bool DataChanged() const override;
    CTextCache& TextCache() override;
    int KeyToCommand(int key, bool ctrl, bool shift) override;
    void PostCommand(int id) override;
    void PostViewCommand(int id) override;
    void OnTypedChar(char c) override;
    void PreparePaint() override;
    std::string SearchText() const override;
    void SetSearchText(const std::string& text) override;
    bool TypeAheadSearch(char c) override;
    void SetSearchBarOpen(bool open) override;
    bool FindDialogOpen() const override;
    void OnEditorAccepted(const std::string& text) override;
    void OnListAccepted(int index) override;
    void OnEditorCancelled() override;
    void EditorSetup(CTblEditorRequest& request) override;
    bool WidthsInCharacters() const override;
    void ClearWidthsInCharacters() override;
    bool EditColumnParams(int column) override;
    bool AutoSizeFrame() const override;
    void FitFrame() override;
    // The in-place editor's blocks get the window; its look-up calls a window from it.
    CValue BlockArgument() override;
    bool CallWindow(int number, const CValue& parameter) override;

private:
    CTblWin& m_w;
};

// A flag of the window set for a scope (a commit, an addition, a load) and given back after it.
class CFlagScope {
public:
    explicit CFlagScope(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~CFlagScope() { m_flag = m_was; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// UpdateTotals kinds.
enum class ETotals : int {
    ResetSelected = 0, // selected totals := totals when rows are selected, else 0
    Add = 1,           // add the current row's values
    SubtractRemembered = 2,
    Remember = 3,
    AddDifference = 4, // add the values minus the remembered ones
    None = 5,          // only reformat
};

class CTblWin : public CDataWin,
                public CHostTableViewClient,
                public CTblColOwner,
                public CCellTextTarget,
                private CTextCacheSource,
                private CExportSource {
public:
    CTblWin();
    ~CTblWin() override;

    // ---- rows (tblwin.cpp) ----
    bool LoadRows(const CValue* key, bool keepPosition, bool runChecks) override;
    bool SkipRows(int n);
    int FetchRows(int n) override;
    int SyncRecord(int n);
    bool AddRecordRow(bool reformat);
    void AddRowToTotals();
    void UpdateTotals(ETotals kind, bool reformat, bool selectedOnly = false);
    void GetCell(CValue& value, int column = -1);
    // Window 19: the prompt's value column and the value in the first row's first element.
    void SetUpPrompt(const CValue& value) override;
    bool TakePromptValue(CValue& value) override;
    void WipePrompt() override;
    // The value column wide enough for the prompt's title.
    void WidenPromptColumn(CTblCol& column);
    bool m_reopeningEditor = false; // a refused value goes back into the editor
    int m_promptWidth = -1;         // the value column's own width (0.1 mm), once a prompt was set up
    int GoToRow(int row) override;
    uint32_t GetRowId(int row) override;
    int GetRowCount() override { return static_cast<int>(m_rows.size()); }
    int GetStatusTotal() override { return GetRowCount(); }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    int FindColumn(const std::string& name) const;
    bool IsRowDeleted(int row);
    bool RowInScope(bool withTableFilter);
    void SetTable(CDbTable* table);
    bool HasRows() override;
    bool IdleStep() override;
    void InvalidateCurrentRow() override;
    void ResetFieldCache() override;
    bool Open(bool reopen) override;
    bool LoadDescription(bool table6Open) override;
    void FillLayout(CWindowLayout& layout) override;
    void ConvertSizes();
    CHostRect WantedRect(const CHostMetrics& metrics) override;
    // Positions the main table on the row's record without the network check of SyncRecord.
    void PositionOnRow(int row);

    // ---- navigation ----
    bool GoLeft() override;
    bool GoRight() override;
    bool GoPrevRow() override;
    bool GoNextRow() override;
    void GoFirstRow() override { GoToRow(0); }
    void GoLastRow() override { GoToRow(GetRowCount() - 1); }
    void GoFirstColumn() override;
    void GoLastColumn() override;
    void PageUp() override;
    void PageDown() override;
    bool GoIn() override;
    void GoOut() override;
    bool EnterTreeLevel();
    bool LeaveTreeLevel();
    bool BuildCaption(std::string& text, bool rebuild) override;

    // ---- editing (tblwin_edit.cpp) ----
    bool IsCellEditable() override;
    void EditCell(bool clearing) override;
    void EndEdit() override;
    bool PutCellText(int column, const std::string& text, bool flag, bool validate);
    bool PutCell(int column, const CValue& value, bool flag, bool validate);
    // The view's editor commit: the typed text, or the code of the chosen list line.
    bool AcceptEditorText(const std::string& text, bool fromList);
    void PutRowInto(CValue& value) override;
    // The text window's cell: the current cell.
    CValue CellText() override;
    bool StoreCellText(const std::string& text) override;
    bool ResortCurrentRow();
    void DropCurrentRow();
    bool AppendRow(bool duplicate, bool insert, bool fromBuffer);
    bool AddRows(int count, bool duplicate, bool insert, bool fromBuffer) override;
    bool DeleteRow(int* row, int* count) override;
    bool RecallRow(int* row);
    void CopySelection(std::string& text) override;
    int CopyRows(std::string& text);
    void PasteText(const std::string& text) override;
    // False inside a commit, an addition, a load, a walk or a busy phase: a paint then draws what
    // the cache holds.
    bool FillSafe() const;

    // ---- selection, walk, states, export (tblwin_walk.cpp) ----
    bool IsRowSelected(int row) override;
    void SelectRow(int row) override;
    void UnselectRow(int row) override;
    void SelectAll() override;
    void UnselectAll() override;
    int ForEachSelected(const CRowCallback& callback) override;
    void FinishMove() override;
    bool StepOutputRow(bool start) override;
    void StartRowScan();
    bool StepRowScan();
    void GetCellText(std::string& text, int column, bool step, bool shown);
    int GetCellValue(CValue& value, int column, bool shown);
    int GetColumnSum(CValue& value, int column, bool shown);
    void GetColumnSumText(std::string& text, int column, bool shown);
    void BuildRowNumberPath(std::string& text, int row, int omit);
    int SetPrintScale(double scale) override;
    int TotalColumnsWidth() const;
    // One printed page of this window's rows in the rectangle; with skip the walk only passes the
    // page's rows.
    void PrintPage(CHostCanvas& canvas, const CHostRect& page, CTblPrintForm& form, bool skip);
    void DrawPrintRow(CHostCanvas& canvas, int kind, const CHostRect& rect, CTblPrintForm& form);
    // `file` (tests, scripts) instead of asking for one.
    bool ExportDbf(const std::string& file = {});
    void SaveState(CTblState& state);
    void RestoreState(const CTblState& state);
    void PushState(int n) override;
    void GoToState(int n) override;
    void ClearStates() override;
    int GetStateCount() override { return static_cast<int>(m_states.size()); }

    // ---- filter, find, layout (tblwin_find.cpp) ----
    bool SetFilterText(const std::string& text);
    bool PassesFilter();
    void PromptFilter(const std::string* text);
    bool FindText(const std::string& text, bool forward, bool ignoreCase, int* position) override;
    bool ReplaceText(const std::string& what, const std::string& with, bool ignoreCase, int* position) override;
    bool TypeAheadSearch(char c);
    int ClampFixedColumns(int n) const;
    int FindDisplayedColumn(int n) const;
    void SetFixedColumns(int n);
    // Window 20 on this window's columns, modally; true when it changed one (rows reloaded).
    bool EditColumns() override;
    bool OnTableMenuCommand(int id) override;
    void Redraw(bool now, bool rebuildFont) override;
    std::unique_ptr<CBusyLock> BeginBusy(bool withStatus) override;
    void ComputeFitRect(CHostRect& rect) const;
    void GetViewRect(CHostRect& rect) override;

    // ---- the view's client ----
    int KeyToCommand(int key, bool ctrl, bool shift) override { return CDataWin::KeyToCommand(key, ctrl, shift); }
    void OnTypedChar(char c) override;
    void OnEditorAccepted(const std::string& text) override;
    void OnListAccepted(int index) override;
    void OnEditorCancelled() override;
    void PreparePaint() override;

    // ---- the columns' window ----
    CValue ColumnWindowValue() override { return CValue::FromTableWindow(this); }
    CDbTable* ColumnMainTable() override { return m_mainTable; }
    CValue* ColumnRowArray() override;
    void SetCodeBlockColumn(int column) override { m_codeColumn = column; }
    bool ColumnHandlerText(int code, CValue& value) override;
    bool ColumnHandlerAccess(int code, CValue& value, const CValue& newValue, bool inPlace) override;
    bool ShowsPerRowFormats() override { return m_perRowFormats; }
    bool ColumnRecordLocked(CDbTable& table) override;
    bool GroupingOption() override { return TabOption(); }
    void ColumnLayoutChanged() override { m_layoutChanged = true; }

    CTextCache& TextCache() { return m_cache; }
    const std::vector<CTblCol>& Columns() const { return m_columns; }

    // ---- state (handlers and the script library read and change it) ----
    CValue m_rowValues;         // the array whose elements are the rows
    CValue m_scopeKey;          // limits the rows of a table window to one key range
    std::vector<CValue> m_path; // one array value per tree level entered
    std::vector<CTblLevel> m_levels;
    std::vector<CRowRef> m_rows;
    std::vector<CTblCol> m_columns;
    std::vector<CTblState> m_states;
    std::vector<int16_t> m_summed; // the summed and shown columns
    std::vector<double> m_totals;
    std::vector<double> m_selectedTotals;
    std::vector<double> m_remembered;
    std::vector<int32_t> m_walkList;
    CDataWin* m_calledWindow = nullptr;     // walked under Print_Nxt
    CDataWin* m_additionalWindow = nullptr; // walked under DopTbl
    CRowFilter m_filter;
    std::string m_typedText;
    int m_headHeight = 0, m_footHeight = 0, m_rowHeight = 0;
    int m_storedHeadHeight = 0, m_storedFootHeight = 0, m_storedRowHeight = 0;
    int m_convertedHeights[3] = {0, 0, 0};
    int m_firstEnterable = 0;
    int m_blockCount = 0;
    int m_codeColumn = 0;
    int m_printHeadHeight = 0, m_printFootHeight = 0, m_printRowHeight = 0;
    int m_ordinalField = -1, m_levelField = -1;
    int m_fixedCount = 0;
    int m_shownCount = 0;
    int m_printedWidth = 0;
    int m_walkPosition = -1;
    int m_additionalNumber = 0; // the window a form's DopTbl names, walked with each output row
    bool m_resyncGuard = false;
    bool m_updatingTotals = false;
    bool m_tableFilterSet = false;
    bool m_moreRows = false;
    bool m_footShown = false;
    bool m_headShown = false;
    bool m_deletedShown = false;
    bool m_cursorFlag = false;
    bool m_perRowFormats = false;
    bool m_alphabetic = false;
    bool m_tree = false;
    bool m_appends = true;
    bool m_deleteAllowed = true;
    bool m_keyGroups = false;
    bool m_rowsLoaded = false;
    bool m_hasSummed = false;
    bool m_inCommit = false;
    bool m_keyScope = false;
    bool m_rowsFromTable = false;
    bool m_treeWalk = false;
    bool m_calledWalk = false;
    bool m_inCalled = false;
    bool m_additionalLinked = false;
    bool m_inAdditional = false;
    bool m_adding = false;
    bool m_loading = false;
    bool m_keepOrder = false; // the cache fill keeps the index order (natural order otherwise)
    bool m_searchBarOpen = false;
    // Window 6's columns: widths in characters until the view converts them.
    bool m_widthsInCharacters = false;
    int m_busyDepth = 0;

private:
    // ---- CTextCacheSource ----
    int CacheRowCount() override { return GetRowCount(); }
    int CacheColumnCount() override { return ColumnCount(); }
    int CacheFirstVisibleRow() override;
    int CacheCurrentRow() override { return m_row; }
    void CacheGoToRow(int row) override;
    bool CacheColumnShown(int column) override { return m_columns[static_cast<size_t>(column)].IsShown(); }
    void CacheCellText(int column, std::string& out) override;
    bool CacheShowsDeleted() override { return m_deletedShown; }
    bool CacheRowDeleted(int row) override;
    void CacheColumnsChanged() override {}
    void CacheBeginFill() override;
    void CacheEndFill(int savedRow, bool moved) override;

    // ---- CExportSource ----
    const std::vector<CTblCol>& ExportColumns() override { return m_columns; }
    void BeginExport() override;
    void EndExport() override;
    bool ExportFirstRow() override;
    bool ExportNextRow() override;
    void ExportCellValue(int column, CValue& value) override;
    void ExportCellText(int column, std::string& out) override;

    // ---- loading ----
    void PrepareColumns();
    bool ScanRows(bool byHandler);
    bool CountLoadAllowed() const;
    void PositionAfterLoad(const CValue* key, bool keepPosition, int row, int column, int top, bool keyIsArray);
    bool SkipOneGroup(int direction);
    bool StepTo(int n);
    bool WalkStep();
    // Moves the cursor onto a shown column near `column`.
    void SettleColumn(int column);
    CHostTableView* View() const { return TableView(); }
    void EnsureSizesConverted();
    void InvalidateFromCurrent();
    void ReformatFooters();
    CTblWin* SourceWindow();
    CTblLevel CurrentLevel() const;
    void TakeLevel(const CTblLevel& level);
    void PushLevel();
    bool PopLevel();
    bool PopFinishedLevels();
    bool StepNestedRows();
    bool StepAdditionalWindow();
    // Links the window of the additional number for a walk; false (number cleared) when it cannot.
    bool LinkAdditionalWindow();
    // Starts a walk over a called or additional window's own rows, without walks of its own.
    static bool StartInnerWalk(CTblWin& inner);

    CTextCache m_cache;
    std::unique_ptr<CBusyLock> m_exportLock;
    int m_fillOrder = -1;
    int m_exportRow = 0;
    int m_savedCurrentTable = 0;
    std::string m_editorText; // the text the editor is to show again after a refused store
    int m_commitDepth = 0;    // stores under way, nested ones included
    int m_bufferNext = 0;     // the row buffer's next row to paste
    bool m_nestedEnd = false;
    bool m_deletedByOther = false;
    bool m_sizesConverted = false;
};

// Registers the table window as the class of window types 2 and 3.
void RegisterTableWindowClass();
// The Qt table view's side of a frame's client that is a table window; none for other windows.
std::unique_ptr<CTblViewWindow> MakeTblViewWindow(CHostViewClient& client);
