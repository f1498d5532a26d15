// The system windows' handlers.
#include "windows/syswins.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/names.h"
#include "shell/period.h"
#include "windows/datawin.h"
#include "windows/tblwin.h"
#include "windows/wincmd.h"

// ---- window 1: the main menu ----

namespace {

constexpr int kMainMenuTable = 11;

CTblWin* TableWindow(CWinHandler& handler) { return dynamic_cast<CTblWin*>(handler.m_owner); }

} // namespace

bool CMainMenuWinHandler::CanLoad(bool /*reopen*/)
{
    CTblWin* w = TableWindow(*this);
    if (!w)
        return false;
    w->m_selectionAllowed = false;
    CDbUseSet use(kMainMenuTable, 1);
    if (!use.Open())
        return false;
    CDbTable* table = GetTableByNumber(kMainMenuTable);
    m_groups.clear();
    std::string groupKey;
    table->GoTop(true);
    for (bool first = true; !table->IsEof(); table->Skip(1, true)) {
        const std::string key = table->GetTextByName("P_REG");
        if (first || key != groupKey) {
            m_groups.emplace_back();
            m_groups.back().MakeArray(0);
            groupKey = key;
            first = false;
        }
        if (!EvalCondition(table->GetTrimmedTextByName("P_INC"))
            || !EvalCondition(table->GetTrimmedTextByName("R_INC")))
            continue;
        CValue item;
        item.MakeArray(4);
        item.At(0) = CValue::FromString(table->GetTrimmedTextByName("P_NAME").c_str());
        item.At(1) = CValue::FromNumber(table->GetNumberByName("P_NUM"), 3, 0);
        item.At(2) = CValue::FromNumber(table->GetNumberByName("P_WORK"), 3, 0);
        const std::string block = table->GetTrimmedTextByName("P_SET");
        if (!block.empty() && !CompileCodeBlock(block, item.At(3)))
            item.At(3) = CValue();
        m_groups.back().ArrayAppend(item);
    }
    m_group = 0;
    w->m_rowValues = m_groups.empty() ? CValue() : m_groups.front();
    if (!w->m_rowValues.IsArray())
        w->m_rowValues.MakeArray(0);
    w->m_severalPanels = m_groups.size() > 1;
    return true;
}

int CMainMenuWinHandler::TranslateCommand(int code)
{
    CTblWin* w = TableWindow(*this);
    const int in = code;
    if (w) {
        const int rows = w->GetRowCount();
        if (code == kWcUp && w->m_row == 0)
            code = kWcPageDown;
        else if (code == kWcDown && w->m_row == rows - 1)
            code = kWcPageUp;
        else if (code == kWcHome)
            code = kWcPageUp;
        else if (code == kWcEnd)
            code = kWcPageDown;
        else if (code == kWcEdit && rows > 0)
            code = kWcEnter;
    }
    if (CPeriod* period = GetPeriod(); period && period->OnCommand(in, w ? w->m_number : 1))
        return 0;
    return code;
}

bool CMainMenuWinHandler::CanEnter()
{
    CTblWin* w = TableWindow(*this);
    CValue* row = w ? w->ColumnRowArray() : nullptr;
    if (!row || row->Count() < 4 || row->At(1).ToInt() == 0)
        return false;
    w->m_inWind = row->At(1).ToInt();
    if (row->At(3).IsCodeBlock())
        EvalCodeBlock(row->At(3), nullptr);
    GetVariable(SysVars().R_Work) = row->At(2);
    return true;
}

void CMainMenuWinHandler::SwitchPanel()
{
    CTblWin* w = TableWindow(*this);
    if (!w || m_groups.size() < 2)
        return;
    m_group = (m_group + 1) % int(m_groups.size());
    w->m_rowValues = m_groups[size_t(m_group)];
    w->LoadRows(nullptr, false, false);
}

// ---- window 6 ----

bool CTableBrowserWinHandler::ChooseIndex(CDataWin& /*window*/) { return false; }

bool CTableBrowserWinHandler::AppendFromDbf(CDataWin& /*window*/) { return false; }

void RegisterSystemWindows()
{
    RegisterWinHandler(1, [] { return std::make_unique<CMainMenuWinHandler>(); });
    RegisterWinHandler(6, [] { return std::make_unique<CTableBrowserWinHandler>(); });
}
