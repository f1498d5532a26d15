#include "windows/constwin.h"

#include <cstdlib>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "shell/consts.h"
#include "windows/tblwin.h"

namespace {

constexpr int kMsgNoRoom = 538; // "В Таблице больше нет места!"

std::string Group() { return GetEval() ? std::string(GetVariable(SysVars()._UD).TextView()) : std::string(); }

} // namespace

CConstEvents* CConstWinHandler::Constants()
{
    CDbTable* table = GetTableByNumber(CConstEvents::kTable);
    return table ? dynamic_cast<CConstEvents*>(table->Events()) : nullptr;
}

bool CConstWinHandler::CanLoad(bool)
{
    if (CConstEvents* consts = Constants())
        consts->m_group = Group();
    m_blank = GetEval() && GetVariable(SysVars().D_Empty).ToLogical();
    return true;
}

bool CConstWinHandler::OnRowsLoaded()
{
    // The first load runs before the window has its view; the open evaluates in OnShown.
    if (m_owner && m_owner->TableView())
        EvaluateRows();
    return true;
}

void CConstWinHandler::OnShown() { EvaluateRows(); }

void CConstWinHandler::EvaluateRows()
{
    auto* window = dynamic_cast<CTblWin*>(m_owner);
    CConstEvents* consts = Constants();
    if (!window || !consts || !consts->Table())
        return;
    // A cache opened shared is not emptied (the engine refuses that zap): each loaded row's value
    // is forgotten and computed again all the same.
    if (CDbTable* cache = GetTableByNumber(CConstEvents::kCacheTable); cache && cache->IsTableOpen())
        cache->Zap();
    CDbTable& t = *consts->Table();
    const uint32_t current = t.IsEof() ? 0 : t.GetRecNo();
    for (const CRowRef& row : window->m_rows) {
        t.GoTo(row.id, false);
        if (t.IsEof())
            continue;
        consts->Forget();
        consts->Value(/*evaluate=*/true, nullptr);
    }
    if (current != 0)
        t.GoTo(current, false);
    // The rows may have been shown before: they show the new values.
    window->TextCache().InvalidateFrom(0);
    if (CHostTableView* view = window->TableView())
        view->Relayout();
}

void CConstWinHandler::OnCellEdited()
{
    // The formula may have changed: its cached value is forgotten, and the next show computes it.
    // (The in-place editor closes before its text is stored, so nothing is computed here.)
    auto* window = dynamic_cast<CTblWin*>(m_owner);
    CConstEvents* consts = Constants();
    if (!window || !consts || !consts->Table() || window->GetRowCount() == 0)
        return;
    window->GoToRow(window->m_row);
    if (consts->Table()->IsEof())
        return;
    consts->Forget();
    window->TextCache().InvalidateRow(-1);
}

void CConstWinHandler::GetColumnText(int code, CValue& value)
{
    if (code != kValueCode)
        return;
    CConstEvents* consts = Constants();
    // A constant not computed yet (a new one, or one whose formula was just typed) is computed
    // now: an empty cell would read as an empty value.
    if (!consts || !consts->Value(/*evaluate=*/false, &value))
        return;
    if (value.IsNil())
        consts->Value(/*evaluate=*/true, &value);
    if (m_blank)
        value.MakeBlank();
}

void CConstWinHandler::AccessColumnValue(int code, CValue& value, const CValue* newValue, bool)
{
    // A value is its formula's: nothing is stored through the window.
    if (!newValue)
        GetColumnText(code, value);
}

bool CConstWinHandler::OnRowAdded(bool duplicate)
{
    CConstEvents* consts = Constants();
    if (duplicate || !consts || !consts->Table())
        return true;
    CDbTable& t = *consts->Table();
    const std::string group = Group();
    const uint32_t added = t.GetRecNo();
    if (!t.Flush())
        return false;
    long last = 0;
    if (t.GetTrimmedText(consts->m_code) == group)
        for (; !t.IsEof() && t.GetTrimmedText(consts->m_code) == group; t.Skip(1, false))
            last = std::strtol(t.GetTrimmedText(consts->m_scode).c_str(), nullptr, 10);
    t.GoTo(added, false);
    const std::string next = std::to_string(last + kStep);
    const int width = consts->SubCodeWidth();
    // A number wider than the field would be cut to another constant's code.
    if (width <= 0 || next.size() > size_t(width)) {
        MessageBoxText({}, kMsgNoRoom);
        return false;
    }
    t.PutText(consts->m_scode, std::string(size_t(width) - next.size(), '0') + next);
    return true;
}
