#pragma once
// The window-kind handler: what a window needs beyond its description row. The engine and the
// table window ask it at fixed points and tell it about events; every default leaves the window as
// its description makes it. A handler is made once per window object, on its first open, and lives
// as long as the window (which owns it); per-open state is reset in CanLoad, PrepareLoad or
// OnOpened. It must not use its owner in its constructor: the engine stores the owner right after
// the factory returned. Queries return quickly and never close their own window; closing goes
// through window commands.
#include <string>

class CDataWin;
class CValue;

class CWinHandler {
public:
    CWinHandler() = default;
    CWinHandler(const CWinHandler&) = delete;
    CWinHandler& operator=(const CWinHandler&) = delete;
    virtual ~CWinHandler() = default;

    // May the window open (reopen: its reopen flag) or load its rows (false); false stops it.
    virtual bool CanLoad(bool /*reopen*/) { return true; }
    // After the tables reopened; false closes the window.
    virtual bool CanReopen() { return true; }
    // Every command code 1..44 before W_BPOST; 0 drops it.
    virtual int TranslateCommand(int code) { return code; }
    // Before a row is appended; the handler may append and position the record itself (then it
    // sets m_appended). False refuses.
    virtual bool AddRow(bool /*duplicate*/, unsigned& /*record*/) { return true; }
    virtual bool CanAddRows() { return true; }
    // Before DeleteRows asks; false gives message 500.
    virtual bool CanDeleteRows() { return true; }
    // After the new row was appended and W_BADD ran; false undoes it.
    virtual bool OnRowAdded(bool /*duplicate*/) { return true; }
    // The table stands on the current row, which differs from m_lastRow (stored first).
    virtual void OnRowChanged() {}
    // The status text when m_statusText is set.
    virtual void GetStatusText(std::string& /*text*/) {}
    // False leaves the table's current record out of the rows.
    virtual bool AcceptRow() { return true; }
    virtual bool OnRowsLoaded() { return true; }
    // At the start of a row load, after m_lastRow was set to -1.
    virtual bool PrepareLoad() { return true; }
    // The last step of the open, with the key value.
    virtual void OnOpened(CValue& /*key*/) {}
    // The handler's caption part goes into `part`; true lets W_BHEAD add its own.
    virtual bool GetCaption(std::string& /*part*/) { return true; }
    // Before one row is deleted; false refuses, and with goOn set W_BDEL still runs but nothing is
    // deleted.
    virtual bool CanDeleteRow(bool& /*goOn*/) { return true; }
    // While the window is still open, before W_BOUT.
    virtual void OnClose() {}
    // Before W_BIN; may set the owner's W_INWIND. The default needs one.
    virtual bool CanEnter();
    // The display value of a column with a CM_NDISP code.
    virtual void GetColumnText(int /*code*/, CValue& /*value*/) {}
    // Read (newValue none, store false) or store a column with a CM_NSET code.
    virtual void AccessColumnValue(int /*code*/, CValue& /*value*/, const CValue* /*newValue*/, bool /*store*/) {}
    virtual bool CanShowMenu(int /*popup*/) { return true; }
    // True: handled (the built-in command and FinishMenuCommand are skipped).
    virtual bool OnMenuCommand(int /*id*/) { return false; }
    virtual void OnMenuCommandDone(int /*id*/) {}
    // A code other than 0 replaces W_BRESET and the pick.
    virtual int GetEnterCommand() { return 0; }
    // Before a cell is edited (clearing: the delete-value command); false: no edit.
    virtual bool CanEditCell(bool /*clearing*/) { return true; }
    virtual void OnCellEdited() {}
    // Frame command 32894: the window was shown again in its existing frame.
    virtual void OnReshown() {}
    // Right after the window's frame was made.
    virtual void OnShown() {}
    virtual void SwitchPanel() {}
    // The window this one called has closed (before it is forgotten).
    virtual void OnCalledWindowClosed() {}
    // The idle refresh, when no reload is pending.
    virtual void Refresh() {}
    // With m_ownRows the row load asks for each row (first: false, then true); the handler adds
    // the row; false ends the load.
    virtual bool FetchNextRow(bool /*next*/) { return false; }
    // True for a handler that refuses records (AcceptRow): the table window then scans instead of
    // loading by count.
    virtual bool ChecksRows() const { return false; }

    CDataWin* m_owner = nullptr;
    int m_lastRow = -1;
    bool m_statusText = false; // the status text comes from GetStatusText
    bool m_appended = false;   // AddRow appended and positioned the record itself
    bool m_ownRows = false;    // the rows come from FetchNextRow
};
