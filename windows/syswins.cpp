// The system windows' handlers.
#include "windows/syswins.h"

#include "windows/datawin.h"

bool CTableBrowserWinHandler::ChooseIndex(CDataWin& /*window*/) { return false; }

bool CTableBrowserWinHandler::AppendFromDbf(CDataWin& /*window*/) { return false; }

void RegisterSystemWindows()
{
    RegisterWinHandler(6, [] { return std::make_unique<CTableBrowserWinHandler>(); });
}
