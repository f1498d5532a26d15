#include "trade/tradeapp.h"

#include <memory>

#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "res/strings.h"

bool CTradeApp::GetHelpId(CDataWin* window, int windowNumber, int& id)
{
    if (windowNumber != 9)
        return false;
    if (!CMainApp::GetHelpId(window, windowNumber, id))
        id = 65787;
    return true;
}

bool CTradeApp::IsTradeTable(int number)
{
    switch (number) {
    case 17:
    case 25:
    case 26:
    case 27:
    case 28:
    case 31:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 43:
    case 44:
    case 49:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 61:
    case 63:
    case 64:
    case 71: return true;
    default: return false;
    }
}

bool CTradeApp::CreateTableEvents(CDbTable& table)
{
    // The trade sinks arrive with the trade rules; the base sink holds their place.
    if (!IsTradeTable(table.TableNumber()))
        return false;
    table.SetEvents(std::make_unique<CDbEvents>());
    return true;
}

void CTradeApp::OnFirmOpened()
{
    if (!GetEval())
        return;
    const bool two = GetVariable(SysVars().IsTwo).ToLogical();
    GetEval()->AddVariable("IsBook", CValue::FromLogical(two));
    CValue bookFolder = two ? GetVariable(SysVars().Two_Dir) : CValue::FromString("");
    GetEval()->AddVariable("B_Dir", bookFolder);
    if (CPeriod* period = GetPeriod())
        period->DataFolder(true);
}

void CTradeApp::SetAppNames()
{
    m_profileName = LoadString(900);
    m_title = LoadString(901);
}

void CTradeApp::SetHelpPath()
{
    if (!GetEval())
        return;
    const std::string path = std::string(GetVariable(SysVars().Sys_Dir).TextView()) + "VEMBA.HLP";
    if (path != m_helpPath)
        m_helpPath = path;
}

CTradePeriod::CTradePeriod(const CDate* today) : CPeriod(today) { m_commandsEnabled = true; }
