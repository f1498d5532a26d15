#pragma once
// The handlers of the system windows that manage the program itself (main menu, a browser of any
// DBF, the window and menu tables, print set-up, one-value input, the columns of an open window),
// registered by window number.
#include <string>
#include <vector>

#include "core/value.h"
#include "windows/handler.h"

class CDataWin;
class CDbTable;
class CTblWin;

// Window 1: the main menu, its items from table 11 in panels by P_REG.
class CMainMenuWinHandler : public CWinHandler {
public:
    bool CanLoad(bool reopen) override;
    int TranslateCommand(int code) override;
    bool CanEnter() override;
    void SwitchPanel() override;

    // Each group an array of items {P_NAME, P_NUM, P_WORK, P_SET's block or NIL}.
    std::vector<CValue> m_groups;
    int m_group = 0;
};

// Window 6: a browser of any DBF (table 10, whose empty file name asks for a file at each open).
// The menu commands 33003 to 33007 of any window reach its operations.
class CTableBrowserWinHandler : public CWinHandler {
public:
    bool CanLoad(bool reopen) override;
    bool PrepareLoad() override;
    bool GetCaption(std::string& part) override;

    // One column per field of the browsed table after the window's marker column, widths in
    // characters until the view converts them.
    void BuildColumns();
    // An index file for the window's main table: chosen, opened or made (33003).
    virtual bool ChooseIndex(CDataWin& window);
    // Records of another DBF appended into the window's main table, with a filter (33005).
    virtual bool AppendFromDbf(CDataWin& window);

    std::string m_lastFilter;
    std::string m_lastKey;
    std::string m_lastPath;
    bool m_showDeleted = true;
    bool m_columnsBuilt = true;

private:
    // Asks for a key starting from `start` and makes the index file `path` with it.
    bool MakeIndex(CDbTable& table, const std::string& path, const std::string& start);
};

// Window 8: the list of windows (table 6).
class CWindowListWinHandler : public CWinHandler {
public:
    bool CanEnter() override;
    void OnClose() override;
};

// Window 10: the structure of window 6's table as rows {name, type, width, decimals}, written
// back on close.
class CTableStructWinHandler : public CWinHandler {
public:
    bool CanLoad(bool reopen) override;
    void OnClose() override;
    void AccessColumnValue(int code, CValue& value, const CValue* newValue, bool clearing) override;
};

// Window 11: the column rows (table 7) of the window chosen in window 8.
class CColDefsWinHandler : public CWinHandler {
public:
    bool CanLoad(bool reopen) override;
};

// Windows 12 and 13: the menu tables; a change rebuilds the menus on close.
class CMenuEditWinHandler : public CWinHandler {
public:
    bool CanLoad(bool reopen) override;
    void OnClose() override;
};

// Window 17: the forms (table 15) of the window being printed, as PrintWindow set the job. A print
// with one suitable form goes straight into it (W_INWIND, the form window) without being shown.
class CPrintSetupWinHandler : public CWinHandler {
public:
    bool CanLoad(bool reopen) override;
    bool AcceptRow() override;
    bool ChecksRows() const override { return true; }
    bool OnRowsLoaded() override;
    bool OnRowAdded(bool duplicate) override;
    void OnClose() override;

    int m_target = 0;          // the print number of the window printed; 0: no print runs
    bool m_printValue = false; // every form of the window (Ctrl+F12)
    bool m_direct = false, m_preview = false;
    std::string m_formName; // the forms whose F_LABEL begins with it, when not empty

private:
    bool Printing() const { return m_direct || m_preview; }
};

// Window 19: one value asked by PromptValue, in editing as soon as it is shown.
class CInputWinHandler : public CWinHandler {
public:
    bool CanLoad(bool reopen) override;
    void OnShown() override;

    bool m_editStarted = false;
};

// Window 20: the columns of an open table window (its target), one row each, edited in place.
class COpenColumnsWinHandler : public CWinHandler {
public:
    bool PrepareLoad() override;
    void AccessColumnValue(int code, CValue& value, const CValue* newValue, bool clearing) override;

    CTblWin* m_target = nullptr;
    bool m_targetChanged = false; // a column of the target was changed in this open
};

// Registers the system windows' handlers with the engine; the program calls it once.
void RegisterSystemWindows();
