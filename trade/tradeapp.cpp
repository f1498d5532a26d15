/*
 * Connects the generic application to the trade rules by number: command ids go to the handlers,
 * and table numbers get the event sinks and trees that carry the rules. A command enters through
 * OnAppCommand, is tested against a fixed id list and reaches RunCommand with the number of its
 * window, which the period dialog and the check use to decide whether they apply. The hooks for
 * merging, upgrading, opening a firm and logging in act on shared state: the period, the trade
 * variables and the window services. Opening a firm sets the trade variables first and refreshes
 * the period after them.
 */
#include "trade/tradeapp.h"

#include <memory>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "trade/carryover.h"
#include "trade/catalog.h"
#include "trade/clients.h"
#include "trade/counters.h"
#include "trade/docevents.h"
#include "trade/errlist.h"
#include "trade/lines.h"
#include "trade/firms.h"
#include "trade/itemstock.h"
#include "trade/lines.h"
#include "trade/linetree.h"
#include "trade/perioddlg.h"
#include "trade/services.h"
#include "trade/stores.h"
#include "trade/tradevars.h"

namespace {

constexpr int kMainMenuWindow = 1;
// The same numbers name tables in CreateTableEvents; here they are compared with window numbers.
constexpr int kJournal = 33, kDocLines = 34, kPickList = 39;

} // namespace

// Windows other than 9 get false with id untouched. For window 9 the base class is asked first and
// 65787 is only the fallback, so the answer is true either way.
bool CTradeApp::GetHelpId(CDataWin* window, int windowNumber, int& id)
{
    if (windowNumber != 9)
        return false;
    if (!CMainApp::GetHelpId(window, windowNumber, id))
        id = 65787;
    return true;
}

// Gate in front of the switch in CreateTableEvents: a number missing here gets no sink, even if
// that switch has a case for it. Number 51 is listed but has no case there, so it gets the base
// sink; 50 is refused.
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

bool CTradeApp::IsTradeCommand(int id)
{
    switch (id) {
    case 33108:
    case 33135:
    case 33136:
    case 33137:
    case 33140:
    case 33142:
    case 33143:
    case 33144:
    case 33145:
    case 33146:
    case 33147:
    case 33150:
    case 33151:
    case 33153:
    case 33154:
    case 33156:
    case 33157:
    case 33158:
    case 33159:
    case 33160:
    case 33161:
    case 33162:
    case 33163:
    case 33164:
    case 33165:
    case 33166:
    case 33167:
    case 33182:
    case 33189:
    case 33221:
    case 33222:
    case 33225:
    case 33230: return true;
    default: return false;
    }
}

// True means the id belongs to trade, not that something ran: RunCommand's result is dropped.
// Without a window the number is 0, which RunCheck ignores because it is neither 33 nor 34.
bool CTradeApp::OnAppCommand(CDataWin* window, int commandId)
{
    if (commandId != kAboutCommand && !IsTradeCommand(commandId))
        return false;
    const int number = window ? TradeServices().WindowNumber(CValue::FromWindow(window)) : 0;
    RunCommand(number, commandId);
    return true;
}

bool CTradeApp::RunCommand(int windowNumber, int commandId)
{
    switch (commandId) {
    case kPeriodCommand: RunPeriodDialog(windowNumber); return true;
    case kCheckCommand: RunCheck(windowNumber); return true;
    case kCarryOverCommand: RunCarryOverCommand(windowNumber); return true;
    case kAboutCommand: {
        CAboutForm about;
        if (HostUi())
            HostUi()->RunForm(about);
        return true;
    }
    default:
        // The other commands belong to the posting, carry-over and trade-window rules.
        return IsTradeCommand(commandId);
    }
}

constexpr int kNoErrors = 835, kCheckNotRun = 896;

// The check of the journal (a rebuild and full re-post) or of the document lines (their posting
// with the errors recorded). Clean: 835; errors: the list opens over the window; not run: why.
void CTradeApp::RunCheck(int windowNumber)
{
    if (windowNumber != kJournal && windowNumber != kDocLines)
        return;
    CTradeServices& services = TradeServices();
    CDocEvents* docs = CDocEvents::Docs();
    CDbUseSet list(CErrListEvents::kTable, 1);
    list.Open();
    CErrListEvents* errors = CErrListEvents::List();
    bool clean = false;
    if (windowNumber == kJournal) {
        CRepostResult result;
        {
            // The inner block ends the busy phase before a message box or the error list opens.
            const std::unique_ptr<CTradeBusyPhase> busy = services.BeginBusy(windowNumber);
            if (docs)
                result = docs->Rebuild();
            if (errors)
                errors->m_keep = true;
            services.Reopen(windowNumber);
            if (errors)
                errors->m_keep = false;
        }
        // Must return here: a check that did not run would otherwise count as not clean and open
        // the error list.
        if (result.state == CRepostResult::EState::NotRun) {
            MessageBoxText({}, kCheckNotRun);
            return;
        }
        clean = result.state == CRepostResult::EState::Clean;
    } else {
        CLineEvents* lines = CLineEvents::Lines();
        // Posting the lines needs both sinks, while the journal branch goes on without the error
        // sink.
        if (!lines || !errors) {
            MessageBoxText({}, kCheckNotRun);
            return;
        }
        const std::unique_ptr<CTradeBusyPhase> busy = services.BeginBusy(windowNumber);
        // Set before PostLines, since that call records the errors.
        errors->m_emptyOnFirstAdd = true;
        clean = lines->PostLines(nullptr, true, -1, CTradeVars::Is_Fix());
        services.Reopen(windowNumber);
    }
    if (clean)
        MessageBoxInfo({}, kNoErrors);
    else
        services.OpenWindow(CErrListEvents::kTable, windowNumber);
}

void CTradeApp::RunPeriodDialog(int windowNumber)
{
    CPeriod* period = GetPeriod();
    if (!period || !period->CanChange(windowNumber, true) || !HostUi())
        return;
    // From the pick list while the document lines take items, the period of the receiving
    // document stays fixed.
    CTradeServices& services = TradeServices();
    // An empty date means nothing is fixed; hasFixed then stays false and the dialog gets a null
    // pointer.
    CValue fixed = CValue::EmptyDate();
    // Two steps back: the window that opened the pick list must itself have been opened from the
    // document lines.
    if (windowNumber == kPickList && services.OpenerOf(services.OpenerOf(kPickList)) == kDocLines) {
        const CTradeTakerState taker = services.ItemTaker();
        if (taker.active)
            fixed = taker.targetStart;
    }
    const bool hasFixed = fixed.IsDate() && !fixed.IsEmpty();
    CPeriodDlgModel dialog(hasFixed ? &fixed : nullptr);
    if (!HostUi()->RunForm(dialog))
        return;
    // The dialog may have moved the period's start. If the pick list does not accept the new
    // start, the receiving document's date is put back.
    if (hasFixed && !period->AcceptNewDate(period->m_start, kPickList, true))
        period->SetFromDate(fixed, true);
    if (windowNumber > 1)
        services.Reopen(windowNumber);
}

// ROOT tells whether a node has children. Rows whose order 2 key starts with "****" are walked,
// and each one's NODE is sought in the same order: for NODE "A1", a key starting with "A1" gives
// true, otherwise false. Returns false, changing nothing, when either field is missing.
bool CTradeApp::SetClassifierRoots(CDbTable& t)
{
    const int root = t.GetFieldIndex("ROOT"), node = t.GetFieldIndex("NODE");
    if (root < 0 || node < 0)
        return false;
    t.SetOrder(2);
    const std::string top = "****";
    for (t.Seek(top, false); !t.IsEof() && t.KeyStartsWith(top); t.Skip(1, false)) {
        const uint32_t record = t.GetRecNo();
        const std::string code = t.GetText(node);
        const bool children = t.Seek(code, false) && t.KeyStartsWith(code);
        // The search for children moved the cursor; without going back, the flag would land on
        // another row and the walk would continue from there.
        t.GoTo(record, false);
        CValue flag = CValue::FromLogical(children);
        t.PutValue(root, flag);
        t.Flush();
    }
    return true;
}

bool CTradeApp::OnMergeTable(CDbTable* table, int number, double, double)
{
    if (number != 25 || !table)
        return false;
    // ROOT depends on other rows, so it is recomputed for the top nodes instead of being kept as
    // merged.
    SetClassifierRoots(*table);
    return true;
}

// The mask for table 28 is the value of the expression in BS_OLD of table 1's current row. It is
// assigned only after the evaluation succeeds, so a false return leaves the caller's mask as it
// was.
bool CTradeApp::OnUpgradeTable(std::string& mask, int number, double)
{
    if (number != 28)
        return false;
    CDbTable* bases = GetTableByNumber(1);
    if (!bases || !bases->IsTableOpen() || bases->IsEof())
        return false;
    const std::string old = bases->GetTrimmedTextByName("BS_OLD");
    if (old.empty())
        return false;
    CValue result;
    if (!EvalText(old, &result))
        return false;
    mask = result.ToText();
    return true;
}

bool CTradeApp::CreateTableEvents(CDbTable& table)
{
    const int number = table.TableNumber();
    if (!IsTradeTable(number))
        return false;
    std::unique_ptr<CDbEvents> sink;
    switch (number) {
    case 17: sink = std::make_unique<CDocNumberTradeEvents>(); break;
    case 25:
        sink = std::make_unique<CClassEvents>();
        table.SetTree(std::make_shared<CClassTree>(&table));
        break;
    case 26: sink = std::make_unique<CItemEvents>(); break;
    case 27: sink = std::make_unique<CStoreEvents>(); break;
    case 28: sink = std::make_unique<COrgEvents>(); break;
    case 31: sink = std::make_unique<CClientEvents>(); break;
    case 33:
    case 37:
    case 38: sink = std::make_unique<CDocEvents>(); break;
    case 34:
    case 39: {
        auto lines = std::make_unique<CLineEvents>();
        // The tree keeps a plain pointer to the sink, so it is built before the move empties
        // `lines`. The move passes ownership on without relocating the object, so the pointer
        // stays good.
        table.SetTree(std::make_shared<CLineTree>(&table, lines.get()));
        sink = std::move(lines);
        break;
    }
    case 35: sink = std::make_unique<CItemStockEvents>(); break;
    case 36: sink = std::make_unique<CNoteEvents>(); break;
    case 40: sink = std::make_unique<CErrListEvents>(); break;
    case 49: sink = std::make_unique<CSizePriceEvents>(); break;
    case 64: sink = std::make_unique<CLineEvents>(); break;
    default:
        // The sinks of the posting, lines and report rules hold their place with the base sink.
        sink = std::make_unique<CDbEvents>();
        break;
    }
    table.SetEvents(std::move(sink));
    return true;
}

void CTradeApp::OnFirmOpened()
{
    if (!GetEval())
        return;
    const bool two = GetVariable(SysVars().IsTwo).ToLogical();
    CTradeVars::SetIsBook(two);
    // Cleared when the flag is off, so a folder from a previously opened firm does not linger.
    CTradeVars::SetB_Dir(two ? std::string(GetVariable(SysVars().Two_Dir).TextView()) : std::string());
    if (CPeriod* period = GetPeriod()) {
        period->DataFolder(true);
        // The period was set before this firm's period rows could be read (at start, before the
        // trade period's own hook was there): its sub-period, and with it the code that numbers the
        // stores' pseudo documents, come from them now.
        period->OnRangeSet(false, false);
        period->UpdateCaption();
    }
    CTradeServices& services = TradeServices();
    if (services.IsWindowOpen(kMainMenuWindow))
        services.MarkReload(kMainMenuWindow, /*reopen=*/true);
}

void CTradeApp::OnLogin()
{
    CTradeServices& services = TradeServices();
    if (services.IsWindowOpen(kMainMenuWindow))
        services.RebuildMenus();
}

void CTradeApp::SetAppNames()
{
    m_profileName = LoadString(kStrTradeProfileKey);
    m_title = LoadString(kStrTradeTitle);
}

// The file name is appended without a separator, so Sys_Dir has to end with one. Without an
// evaluator the old path stays.
void CTradeApp::SetHelpPath()
{
    if (!GetEval())
        return;
    const std::string path = std::string(GetVariable(SysVars().Sys_Dir).TextView()) + "VEMBA.HLP";
    if (path != m_helpPath)
        m_helpPath = path;
}
