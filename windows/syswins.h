#pragma once
// The handlers of the system windows that manage the program itself (main menu, a browser of any
// DBF, the window and menu tables, print set-up, one-value input, the columns of an open window),
// registered by window number.
#include <string>

#include "core/value.h"
#include "windows/handler.h"

class CDataWin;

// Window 6: a browser of any DBF (table 10, whose empty file name asks for a file at each open).
// The menu commands 33003 to 33007 of any window reach its operations.
class CTableBrowserWinHandler : public CWinHandler {
public:
    // An index file for the window's main table: chosen, opened or made (33003).
    virtual bool ChooseIndex(CDataWin& window);
    // Records of another DBF appended into the window's main table, with a filter (33005).
    virtual bool AppendFromDbf(CDataWin& window);

    std::string m_lastFilter;
    std::string m_lastKey;
    std::string m_lastPath;
    bool m_showDeleted = true;
    bool m_columnsBuilt = true;
};

// Registers the system windows' handlers with the engine; the program calls it once.
void RegisterSystemWindows();
