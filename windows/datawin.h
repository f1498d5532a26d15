#pragma once
// CDataWin: the base of every window. A window object is made once per window number from its row
// of table 6 (the class by its type: see RegisterWindowClass), owned by the window objects, and
// carries the sequences by which a window opens, shows, enters the next window, is called to pick
// a value, runs modally and closes, running the description's blocks and its handler's operations
// at fixed points. Its frame (shell/frames.h) forwards the window commands to it; the table window,
// the text window and the form window derive from it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/compiler.h"
#include "core/dbuse.h"
#include "core/value.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "windows/handler.h"
#include "windows/wincmd.h"
#include "windows/windesc.h"

class CDataWin;
class CDbTable;
class CHostCanvas;
class CHostTableView;

// The string ids of the window's modes (its status text while the mode lasts).
constexpr int kModeEdit = 739;
constexpr int kModeMove = 740;
constexpr int kModePick = 741;

// A busy phase of a window: the view's redraw suspended and, when asked, the wait cursor. The
// destructor gives back what it took, so that an early return cannot leave the view frozen.
class CBusyLock {
public:
    CBusyLock(CHostTableView* view, bool waitCursor);
    ~CBusyLock();
    CBusyLock(const CBusyLock&) = delete;
    CBusyLock& operator=(const CBusyLock&) = delete;

private:
    CHostTableView* m_view;
    bool m_cursor;
};

// A row walk's callback: the window, the row index and the row count, both of which it may change
// (a deleting callback steps back); both none when the window has no selection.
using CRowCallback = std::function<bool(CDataWin& window, int* row, int* count)>;
// A handler walk's callback; the caller's arguments travel in the callback itself.
using CHandlerRowCallback = std::function<bool(CWinHandler& handler)>;

// The input of window 19, which PromptValue sets up for the window's value column, its handler
// and its view.
struct CPromptSetup {
    std::string title;
    std::string footer; // "<F10> - Поиск" with a search block
    char type = 'C';
    int width = 0;
    int decimals = 0;
    CValue valid;
    CValue search;
};

struct CInputOptions {
    CValue callback;       // a block run by the handler, NIL when none
    bool password = false; // the field hides what is typed, and nothing of it is kept
    CPromptSetup setup;
    CValue value; // the value in the base window's keeping
};

class CDataWin : public CFrameClient {
public:
    CDataWin();
    ~CDataWin() override;
    CDataWin(const CDataWin&) = delete;
    CDataWin& operator=(const CDataWin&) = delete;

    // ---- asked by the frame ----
    CDataWin* Window() override { return this; }
    int Number() const override { return m_number; }
    int Type() const override { return m_type; }
    bool IsReadOnly() const override { return m_readOnly; }
    bool IsEditing() const override { return m_editing; }
    bool HasCaller() const override { return m_caller != nullptr; }
    bool TitleBar() const override { return m_title; }
    bool AutoSize() const override { return m_autoSize; }
    bool VScroll() const override { return m_vScroll; }
    CHostRect ViewRect() override;
    std::string Caption() override { return m_caption; }
    std::string StatusText() override;
    void OnFrameCommand(int id) override;
    bool CommandEnabled(int id) override;
    void OnActivated(bool first) override;
    void OnFrameRect(const CHostRect& rect) override;
    std::string PaneText(int pane) override;
    CHostRect WantedRect(const CHostMetrics& metrics) override;
    bool IdleStep() override { return false; }
    void OnFrameDestroyed() override;

    // ---- the virtual operations ----
    virtual void Refresh();
    virtual void InvalidateCurrentRow() {}
    virtual int FetchRows(int /*count*/) { return 0; }
    virtual bool SwitchPanelByHandler();
    virtual bool ContextMenu(int popup);
    virtual void ShowWindowMenu() {}
    void UpdateWindowMenuItem(int /*id*/, bool& /*enabled*/) override {}
    virtual void RunWindowMenuCommand(int /*id*/) {}
    int HelpContext() override;
    virtual bool Find(bool replace);
    // The find dialog's operations: `position` is the match's place in the current cell, which a
    // find sets and a replace uses (0: search from the cell's start, -1: the find left it).
    virtual bool FindText(const std::string& /*text*/, bool /*down*/, bool /*ignoreCase*/, int* /*position*/)
    {
        return false;
    }
    virtual bool ReplaceText(const std::string& /*what*/, const std::string& /*with*/, bool /*ignoreCase*/,
                             int* /*position*/)
    {
        return false;
    }
    virtual bool IsCellEditable() { return true; }
    virtual bool LoadDescription(bool table6Open);
    virtual bool SaveDescription(bool table6Open);
    virtual bool Open(bool reopen);
    virtual void ResetFieldCache();
    virtual bool LoadRows(const CValue* /*key*/, bool /*keepPosition*/, bool /*runChecks*/) { return true; }
    virtual bool OpenFor(CDataWin* caller, bool pick, const CValue* parameter, bool autoPick);
    virtual bool Reopen();
    void Close() override;
    virtual bool CallWindow(int number, const CValue* parameter, bool autoPick);
    virtual bool EditColumns() { return false; }
    virtual bool HasRows() { return true; }
    virtual bool StepOutputRow(bool /*first*/) { return false; }
    virtual bool BuildCaption(std::string& text, bool rebuild);
    virtual bool RunCaptionBlock(std::string& text);
    virtual void GetViewRect(CHostRect& /*rect*/) {}
    virtual int KeyToCommand(int key, bool ctrl, bool shift);
    virtual void PushState(int /*n*/) {}
    virtual void GoToState(int /*n*/) {}
    virtual void ClearStates() {}
    virtual int GetStateCount() { return 1; }
    virtual void PrintPage(CHostCanvas* /*canvas*/, const CHostRect& /*page*/, CDataWin* /*form*/, bool /*skip*/) {}
    virtual int SetPrintScale(double /*scale*/) { return 0; }
    virtual std::unique_ptr<CBusyLock> BeginBusy(bool /*waitCursor*/) { return nullptr; }
    virtual void Redraw(bool /*now*/, bool /*rebuildFont*/) {}
    // The window's frame and view were just made and shown (before the first redraw).
    virtual void InitialUpdate() {}
    virtual int GetStatusPosition() { return m_row + 1; }
    virtual int GetStatusTotal() { return m_col + 1; }
    virtual bool GoLeft() { return false; }
    virtual bool GoRight() { return false; }
    virtual bool GoPrevRow() { return false; }
    virtual bool GoNextRow() { return false; }
    virtual void GoFirstRow() { m_row = 0; }
    virtual void GoLastRow() {}
    // The previous row.
    virtual int GoToRow(int row);
    virtual void GoFirstColumn() { m_col = 0; }
    virtual void GoLastColumn() {}
    virtual bool GoIn();
    virtual void GoOut() { Close(); }
    virtual void PageUp() {}
    virtual void PageDown() {}
    // Codes 38 to 41 end here after the filter; they act only through the filter.
    virtual void DoExtraCommand(int /*code*/) {}
    virtual bool HasSelection() { return m_selectedCount != 0; }
    virtual bool IsRowSelected(int /*row*/) { return false; }
    virtual void SelectRow(int /*row*/) {}
    virtual void UnselectRow(int /*row*/) {}
    virtual void SelectAll() {}
    virtual void UnselectAll() {}
    virtual void InsertRow() {}
    virtual void StartMoveMode();
    virtual uint32_t GetRowId(int row) { return uint32_t(row); }
    virtual void FinishMove() {}
    virtual void EndMoveMode();
    virtual void CopySelection(std::string& /*text*/) {}
    virtual void PasteText(const std::string& /*text*/) {}
    virtual void OnMenuCommand(int id, bool deleteKey);
    virtual void FinishMenuCommand(CMenuCommand* command, bool deleteKey);
    virtual void EditCell(bool /*clearing*/) {}
    virtual void EndEdit() {}
    virtual void CloseFindDialog();
    virtual void ChooseRow(bool run);
    virtual bool AddRows(int /*count*/, bool /*duplicate*/, bool /*insert*/, bool /*fromBuffer*/) { return false; }
    // Code 0: the parked one.
    virtual void RunCommandFilter(int code);
    virtual void DoCommand(int code);
    virtual void OnWindowCommand(int id);
    // The frame command that a menu id stands for in this window, posted to the main frame.
    bool MapFrameCommand(int id);
    // The built-in menu commands only a table window has (filter, fixed columns, export, recall,
    // deleted rows); false when the id is none of them or the window is no table window.
    virtual bool OnTableMenuCommand(int /*id*/) { return false; }
    virtual int ForEachSelected(const CRowCallback& callback);
    virtual int ForEachSelectedByHandler(const CHandlerRowCallback& callback);
    virtual int ForEachRowByHandler(const CHandlerRowCallback& callback);
    virtual bool DeleteRow(int* /*row*/, int* /*count*/) { return false; }
    virtual bool DeleteRows(bool ask);
    virtual int GetRowCount() { return 0; }
    virtual void PutRowInto(CValue& /*value*/) {}

    // ---- window 19 ----
    // The value column set up from m_input.setup, and the value into the first row; the value
    // back from the current cell. The table window keeps them in its rows, the base in m_input.
    virtual void SetUpPrompt(const CValue& value) { m_input.value = value; }
    virtual bool TakePromptValue(CValue& value);
    // Wipes every copy of the value, after a password was handed back.
    virtual void WipePrompt() { m_input.value = CValue(); }

    // ---- the engine ----
    // Loads the description and makes the handler (the application's factory first, then the
    // registered handler of the number).
    bool CreateHandler();
    bool Show(bool activate, bool restyle);
    // The target opens for the caller and is shown (the last window it passed into, with next);
    // with modal it runs modally.
    static bool OpenAndShow(CDataWin* target, CDataWin* caller, bool modal, bool pick, const CValue* parameter,
                            bool autoPick);
    bool EnterNext();
    bool RunModal();
    void ParseTableList(const std::string& text);
    void ConvertToPixels();
    // The window's own menu list (W_MENU: "popup|piece,piece;..."; a piece with "t" enables the
    // popup's command at that position) and its claims while the window is shown.
    void ParseMenuList(const std::string& text);
    void ClaimMenuItems(bool claim);
    void MaintainTables(int operation);
    // Menu command 33080: the manual upgrade of the working firm's tables.
    void UpgradeBases();
    void OnCopy();
    void OnPaste();
    bool HasStatusSource() const;
    // The status text (the mode, the handler's, W_BDISP's or W_PROMPT).
    void StatusText(std::string& text);
    // Runs a block with the window as its argument, after `before` (the reopen flag of W_INIT and
    // W_KEY) or before `after` (W_BPOST's code); false when the block is set and its run fails.
    bool RunBlock(EWinBlock block, CValue* result, const CValue* before = nullptr, const CValue* after = nullptr);
    bool BlockIsSet(EWinBlock block) const;
    // A block compiled from a text (an empty text clears it).
    void SetBlock(EWinBlock block, const std::string& text);
    // Takes a description into the window's fields (the code blocks compiled).
    void TakeDescription(const CWindowDesc& desc);
    // The layout the window writes back; the table window adds its part.
    virtual void FillLayout(CWindowLayout& layout);

    CWinHandler* Handler() const { return m_handler.get(); }
    void SetHandler(std::unique_ptr<CWinHandler> handler);
    CFrame* Frame() const { return m_frame; }
    CDataWin* Caller() const { return m_caller; }
    // A handler's own caller while the window loads (window 17 is opened with none and takes the
    // window it prints).
    void SetCaller(CDataWin* caller) { m_caller = caller; }
    CDataWin* CalledWindow() const { return m_called; }
    CDbTable* MainTable() const { return m_mainTable; }
    CDbUseSet& Tables() { return m_tables; }
    CDbUseSet& ExtraTables() { return m_extraTables; }
    // The frame's view as a table view, none otherwise.
    CHostTableView* TableView() const;
    // Retired by a rebuild: closed, kept until exit, answering as no window.
    bool IsRetired() const { return m_retired; }
    void Retire();

    // ---- state (the handler and the window classes read and change it) ----
    CValue m_cargo;
    CValue m_key;
    CValue m_parameter;
    CValue m_savedKey;
    CValue m_searchKey; // the script methods' search key
    std::array<CEvalBlock, kWinBlockCount> m_blocks;
    std::vector<uint32_t> m_moveList;
    uint32_t m_descRecord = 0;
    int m_lastMenuCommand = 0;
    int m_mode = 0;
    int m_savedMode = 0;
    int m_pendingCommand = 0;
    CFrame* m_modalCallerFrame = nullptr;
    std::vector<CWinMenuCmd> m_menuEntries;
    CWinRect m_rect;          // 0.1 mm as read, pixels after ConvertToPixels
    CWinRect m_storedRect;    // as read, 0.1 mm
    CWinRect m_convertedRect; // the pixels the conversion gave
    std::array<uint32_t, kWinColorCount> m_colors{};
    std::string m_head;
    std::string m_caption; // as BuildCaption last built it
    std::string m_prompt;
    std::string m_font;
    // Appended last to the caption for one open (EditText's title), cleared at close.
    std::string m_captionAddition;
    int m_accessLevel = 3;
    int m_row = 0, m_col = 0;
    int m_prevRow = 0, m_prevCol = 0;
    int m_selectedCount = 0;
    int m_rightsClass = 0;
    int m_contextMenu = 0;
    int m_inWind = 0;
    int m_number = 0;
    int m_printNumber = 0;
    int m_type = 0;
    CInputOptions m_input;

    bool m_sizesPending = true;
    bool m_awt = false;
    bool m_severalPanels = false;
    bool m_pickAnywhere = false;
    bool m_selectionAllowed = true;
    bool m_walking = false;
    bool m_stopWalk = false;
    bool m_reloadPending = false;
    bool m_reopenPending = false;
    bool m_editing = false;
    bool m_calling = false;
    bool m_closing = false;
    bool m_open = false;
    bool m_readOnly = false;
    bool m_safety = false;
    bool m_move = false;
    bool m_changed = false;
    bool m_keepChanged = false;
    bool m_loaded = false;
    bool m_start = false;
    bool m_layoutChanged = false;
    bool m_title = true;
    bool m_pick = false;
    bool m_autoPick = false;
    bool m_next = false;
    bool m_endOfRows = false;
    bool m_autoSize = false;
    bool m_vScroll = false;
    bool m_modal = false;
    bool m_help = false;
    bool m_sys = false;
    bool m_commandFiltered = false;
    bool m_openingCalled = false;
    // The script methods' flags.
    bool m_search = false;
    bool m_softSeek = false;
    bool m_secondPanel = false;
    // A block of the window runs: an activation meanwhile does not show the window again.
    bool m_runningBlock = false;
    // Window 1's handler asks that every window be rebuilt.
    bool m_rebuildRequested = false;

protected:
    // The engine's own commands of DoCommand; false when the code returns at once (no redraw).
    bool RunCode(int code, bool& redraw);
    void AddRowsCommand(int code);
    void DeleteRowsCommand();
    void CloseToFirstLevel();
    void ChangeUser();
    void EnterCommand();
    // The called window (the last one passed into) brought forward.
    void ShowCalled();
    // The table layer errors of an open's failure leave nothing open: tables, frame.
    void FailOpen();

    std::unique_ptr<CWinHandler> m_handler;
    CDbUseSet m_tables;
    CDbUseSet m_extraTables;
    CDbTable* m_mainTable = nullptr;
    CDataWin* m_called = nullptr;
    CDataWin* m_caller = nullptr;
    CFrame* m_frame = nullptr;
    bool m_retired = false;
    bool m_filterDispatch = false; // the filter's own dispatch of the parked command

private:
    void ClaimFrame(CFrame* frame) { m_frame = frame; }
    friend class CWindowObjects;
};

// The window classes by type: the table window registers 2 and 3, the text window 1, forms 5;
// any other type is a plain CDataWin.
using CWindowMaker = std::function<std::unique_ptr<CDataWin>()>;
void RegisterWindowClass(int type, CWindowMaker maker);
std::unique_ptr<CDataWin> MakeWindowObject(int type);

// The framework's handlers by window number (the system windows fill it); the application's
// factory (CMainApp::CreateWinHandler) is asked first.
using CHandlerMaker = std::function<std::unique_ptr<CWinHandler>()>;
void RegisterWinHandler(int number, CHandlerMaker maker);

// The application's Tab option: false at start, and nothing sets it.
bool TabOption();
void SetTabOption(bool on);

// The application's row buffer: the rows a window copied, with its number (0: none).
struct CRowBuffer {
    int sourceWindow = 0;
    CValue rows; // an array of row arrays
};
CRowBuffer& RowBuffer();
