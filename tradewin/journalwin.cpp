#include "tradewin/journalwin.h"

#include <string>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/msg.h"
#include "res/strings.h"
#include "trade/docevents.h"
#include "trade/doctypes.h"
#include "trade/lines.h"
#include "trade/tradevars.h"
#include "windows/datawin.h"

namespace {

constexpr int kLinesTable = 34, kStoresTable = 27;
constexpr int kProgramDocument = 805; // "Программную накладную менять нельзя!"
constexpr int kOrderToSale = 809;     // "Преобразовывать в накладную реализации?"
constexpr int kToReceipt = 810;       // "Преобразовать в приход?"
constexpr int kHasItems = 811;        // "Накладная содержит Товар!"
constexpr int kSettleCount = 887;     // "Снять Пересортицу?"

bool Ask(int id) { return AskYesNo(LoadString(id), id); }

// Whether the lines table holds a line of the number.
bool HasLines(CLineEvents& lines, const std::string& number)
{
    CDbTable* l = lines.Table();
    std::string key = number;
    key.resize(size_t(std::max(l->GetFieldWidth(lines.m_tvol), 0)), ' ');
    const int order = l->SetOrder(1);
    const bool found = l->Seek(key, false) && lines.Text(lines.m_tvol) == key;
    l->SetOrder(order);
    return found;
}

} // namespace

bool CJournalWinHandler::CanLoad(bool)
{
    // Until the stores window chooses one, a journal opened without a store shows the first.
    if (CTradeVars::T_SCODE().find_first_not_of(' ') == std::string::npos) {
        CDbUseSet stores(kStoresTable, 1);
        CDbTable* t = stores.Open() ? GetTableByNumber(kStoresTable) : nullptr;
        if (t && (t->GoTop(false), !t->IsEof()))
            CTradeVars::SetT_SCODE(t->GetTrimmedTextByName("S_CODE"));
    }
    if (CDocEvents* docs = CDocEvents::Docs())
        docs->MakeOpeningDocuments(CTradeVars::T_SCODE(), CTradeVars::IsOpt(), nullptr, nullptr);
    return true;
}

void CJournalWinHandler::GetColumnText(int code, CValue& value) { AccessColumnValue(code, value, nullptr, false); }

void CJournalWinHandler::AccessColumnValue(int code, CValue& value, const CValue* newValue, bool)
{
    CDocEvents* docs = CDocEvents::Docs();
    CDbTable* t = docs ? docs->Table() : nullptr;
    if (code != kTypeCode || !t || t->IsEof())
        return;
    if (!newValue) {
        value = CValue::FromString(t->GetText(docs->m_dtype).c_str());
        return;
    }
    // What the new type is comes from the conversion or the type's own menu item, not the value.
    m_typePut = t->GetRecNo();
}

void CJournalWinHandler::OnCellEdited()
{
    const uint32_t record = m_typePut;
    m_typePut = 0;
    if (record != 0)
        ChangeType(record);
}

void CJournalWinHandler::ChangeType(uint32_t record)
{
    CDocEvents* docs = CDocEvents::Docs();
    CDbTable* t = docs ? docs->Table() : nullptr;
    if (!t || !t->IsTableOpen())
        return;
    t->GoTo(record, false);
    if (t->IsEof() || t->IsDeleted() || docs->CheckUserLock(false))
        return;
    bool converted = false;
    if (!docs->CheckClosed(true, nullptr, nullptr)) {
        const std::string type = t->GetText(docs->m_dtype);
        const std::string number = t->GetTrimmedText(docs->m_dnum);
        if (type == "00" || number.find("..") != std::string::npos)
            MessageBoxText({}, kProgramDocument);
        else if (IsMimoType(type) || docs->ConfirmAccountingMark())
            converted = Convert(type);
    }
    // The user lock taken for the edit is given back, where the header is still there.
    t->GoTo(record, false);
    docs->ReleaseUserLock();
    if (converted && m_owner)
        m_owner->m_reloadPending = true;
}

bool CJournalWinHandler::Convert(const std::string& type)
{
    CDocEvents* docs = CDocEvents::Docs();
    CDbTable* t = docs->Table();
    const uint32_t header = t->GetRecNo();
    const std::string number = t->GetTrimmedText(docs->m_dnum);
    CDbUseSet use(kLinesTable, 1);
    CLineEvents* lines = CLineEvents::Lines();
    if (!use.Open() || !lines || !lines->Table() || !HasLines(*lines, number))
        return false; // a document without lines gets its type from popup menu 10 (not built yet)
    t->GoTo(header, false);
    if (type == "23" && Ask(kOrderToSale)) {
        t->GoTo(header, false);
        docs->ConvertOrderToSale();
        t->GoTo(header, false);
        docs->MarkChanged(nullptr);
        return true;
    }
    if (type == "15" && Ask(kToReceipt)) {
        t->GoTo(header, false);
        docs->ConvertToReceipt();
        return true;
    }
    if (type == "2C" || type == "2K") {
        if (!Ask(type == "2C" ? kSettleCount : kOrderToSale))
            return false;
        t->GoTo(header, false);
        if (type == "2C")
            docs->SettleStockCount();
        else
            docs->PostCashReport();
        return true;
    }
    t->GoTo(header, false);
    if (!docs->ConfirmAccountingMark())
        return false;
    if (type != "11" && type != "14" && type != "22" && type != "23" && type != "15")
        MessageBoxText({}, kHasItems);
    // The type's own menu item for the five that may change with their lines comes with the
    // journal's menus.
    return false;
}

void RegisterTradeWindows()
{
    RegisterWinHandler(CJournalWinHandler::kWindow, [] { return std::make_unique<CJournalWinHandler>(); });
}
