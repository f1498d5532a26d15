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

// Registers the system windows' handlers with the engine; the program calls it once.
void RegisterSystemWindows();
