// Type changes and deletion of documents. A transfer "13" has a second header row of its number
// (empty D_NPP, S_CODE empty, C_CODE the target store) that follows the first through every change.
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "core/value.h"
#include "shell/period.h"
#include "trade/clients.h"
#include "trade/counters.h"
#include "trade/docevents.h"
#include "trade/doctypes.h"
#include "trade/lines.h"
#include "trade/placekeeper.h"
#include "trade/rowlock.h"
#include "trade/tradevars.h"

namespace {

constexpr int kLinesTable = 34;

bool BeginsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

} // namespace

// The second row of a transfer: the row of the number with an empty D_NPP other than the header. A
// settlement row of the number (a payable document changed to or from "13") is never taken for it.
uint32_t CDocEvents::SecondTransferRow(uint32_t header)
{
    CDbTable* t = m_table;
    const std::string key = t->GetText(m_dnum);
    CPlaceKeeper keep(*t, 1);
    uint32_t found = 0;
    for (t->Seek(key, false); !t->IsEof() && t->GetText(m_dnum) == key; t->Skip(1, false))
        if (t->GetRecNo() != header && t->GetTrimmedText(m_dnpp).empty()) {
            found = t->GetRecNo();
            break;
        }
    return found;
}

bool CDocEvents::ChangeType(const std::string& newType, bool window)
{
    CDbTable* t = m_table;
    if (t->IsEof())
        return false;
    const uint32_t header = t->GetRecNo();
    const std::string oldType = t->GetText(m_dtype);
    const int width = std::max(t->GetFieldWidth(m_dtype), 0);
    std::string type = newType.substr(0, size_t(width));
    type.resize(size_t(width), ' ');
    const bool changed = type != oldType;
    const bool transfer = type == "13";

    // Leaving "13": the second row goes first, so that a stop leaves a "13" without its second
    // row, which a second change finishes.
    if (changed && oldType == "13") {
        if (const uint32_t second = SecondTransferRow(header)) {
            t->GoTo(second, false);
            const bool deleted = t->Delete();
            t->GoTo(header, false);
            if (!deleted)
                return false;
        }
    }
    CTradeRowLock lock(*t);
    if (!lock)
        return false;
    t->PutInt(m_dopt, CTradeVars::IsOpt() ? 2 : 0);
    if (!changed && !transfer)
        return t->Flush();

    t->PutText(m_dtype, type);
    const std::string party = t->GetText(m_dfrom);
    bool payable = (BeginsWith(party, "1") || BeginsWith(party, "2")) && type != "14";
    if (type == "2K")
        payable = false;
    t->PutValueAt(m_isopl, CValue::FromLogical(payable));
    if (!payable && !ResetSettlement())
        return false;
    const std::string number = t->GetText(m_dnum);
    if (!window) {
        t->PutText(m_mcode, type == "22" || type == "23" ? number : std::string());
    } else if (transfer) {
        const std::string kind = "13";
        t->PutText(m_dmemo, DocRangeText(&number, &party, &kind, 0, nullptr, nullptr, nullptr, nullptr));
    } else if (type == "22" || type == "11") {
        CValue organisation = t->GetFieldValue(m_lcode);
        const std::string name = CClientEvents::NameByCode(party, &organisation);
        t->GoTo(header, false);
        t->PutText(m_dmemo, name);
        t->PutValueAt(m_lcode, organisation);
    }
    if (changed && (!window || BeginsWith(t->GetText(m_ddoc), (oldType + "/").c_str())))
        AssignRegisterNumber(&type);
    if (!t->Flush())
        return false;
    if (!transfer)
        return true;

    // Becoming or staying "13": the header is written, then its second row copied or appended.
    const std::string text = t->GetRecordBuffer();
    const std::string target = party.size() > 1 ? party.substr(1) : std::string();
    lock.Release();
    uint32_t second = SecondTransferRow(header);
    bool ok = true;
    if (second == 0) {
        if (!t->Lock(false))
            return false;
        second = SecondTransferRow(header);
        if (second == 0) {
            ok = t->Append(false, false, nullptr, nullptr);
            if (ok) {
                t->SetRecordText(text);
                t->PutText(m_scode, "");
                t->PutText(m_ccode, target);
                ok = t->Flush();
            }
        }
        t->Unlock(false);
    }
    if (ok && second != 0) {
        t->GoTo(second, false);
        CTradeRowLock rowLock(*t);
        ok = rowLock.Held();
        if (ok) {
            t->SetRecordText(text);
            t->PutText(m_scode, "");
            t->PutText(m_ccode, target);
            ok = t->Flush();
        }
    }
    t->GoTo(header, false);
    return ok;
}

// The document's lines given back to the lots they took from and deleted; true when none is left.
bool CDocEvents::ReturnLines(const std::string& number)
{
    CDbUseSet use(kLinesTable, 1);
    CLineEvents* lines = CLineEvents::Lines();
    if (!use.Open() || !lines || !lines->Table())
        return false;
    CDbTable* t = lines->Table();
    std::string key = number;
    key.resize(size_t(std::max(t->GetFieldWidth(lines->m_tvol), 0)), ' ');
    {
        CPlaceKeeper keep(*t, 1);
        if (!t->Seek(key, false) || t->GetText(lines->m_tvol) != key)
            return true;
    }
    return lines->ReturnFromCirculation(key, true);
}

bool CDocEvents::DeleteDocument()
{
    CDbTable* t = m_table;
    if (t->IsEof() || CheckClosed(true, nullptr, nullptr) || CheckUserLock(false))
        return false;
    const uint32_t header = t->GetRecNo();
    const std::string number = t->GetText(m_dnum);
    const bool pseudo = number.find('.') != std::string::npos;
    const std::string type = t->GetText(m_dtype);
    const std::string store = t->GetText(m_scode);
    bool deleted = false;
    {
        CPlaceKeeper keep(*t, 1);
        if (t->GetLogical(m_isopl) && t->GetNumber(m_drall) != 0) {
            for (t->Seek(number, false); !t->IsEof() && t->GetText(m_dnum) == number; t->Skip(1, false))
                if (!ConfirmAccountingMark())
                    return false;
        }
        t->GoTo(header, false);
        if (ReturnLines(number)) {
            if (type == "00")
                ClearCarriedRest(store);
            if (!pseudo) {
                deleted = true;
                // Settlement rows first, the header last: a stop leaves a document that a second
                // deletion removes.
                std::vector<uint32_t> rows;
                for (t->Seek(number, false); !t->IsEof() && t->GetText(m_dnum) == number; t->Skip(1, false))
                    if (t->GetRecNo() != header)
                        rows.push_back(t->GetRecNo());
                rows.push_back(header);
                for (const uint32_t row : rows) {
                    t->GoTo(row, false);
                    if (!t->Delete()) {
                        deleted = false;
                        break;
                    }
                }
            }
        }
    }
    if (pseudo && !t->IsEof() && t->IsOpenedShared()) {
        CTradeRowLock lock(*t);
        if (lock) {
            t->PutText(m_ucode, "");
            t->Flush();
        }
    }
    return deleted;
}

// The carry-over marks the sub-period it carried out of: the one holding the day before the working
// period, on that month's row of the store.
void CDocEvents::ClearCarriedRest(const std::string& store)
{
    CPeriod* period = GetPeriod();
    CDocNumberEvents* counters = TradeCounters();
    if (!period || !counters || !period->m_start.IsDate())
        return;
    const CDate day = period->m_start.ToDate().AddDays(-1);
    if (!day.valid)
        return;
    CDbUseSet use(CDocNumberEvents::kTable, 1);
    if (!use.Open())
        return;
    CDbTable* t = counters->Table();
    const std::string month = ZeroPadNumber(unsigned(day.year), 4) + ZeroPadNumber(unsigned(day.month), 2);
    int npp = 0;
    const std::string key = "CRD" + month;
    for (t->Seek(key, false); !t->IsEof() && t->KeyStartsWith(key); t->Skip(1, false))
        if (t->GetIntByName("D_FIRST") <= day.day && day.day <= t->GetIntByName("D_LAST"))
            npp = t->GetIntByName("D_NPP");
    if (npp == 0)
        return;
    // The row made when missing; its own seek, as the counter's use set gives the place back.
    const std::string row = "S" + store + month;
    if (!counters->OpenCounter("S" + store, month, nullptr, nullptr) || !t->Seek(row, false)
        || t->GetConcatText(counters->m_code, counters->m_date) != row)
        return;
    auto* trade = dynamic_cast<CDocNumberTradeEvents*>(counters);
    CTradeRowLock lock(*t);
    if (!trade || !lock)
        return;
    const bool clear = false;
    trade->SubPeriodFlag(npp, nullptr, &clear);
    t->Flush();
}
