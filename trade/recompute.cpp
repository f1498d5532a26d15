// The recompute of a document header from its lines, and the batch re-post and rebuild of the
// documents table. Problems found become rows of the check-error list; a run never stops on them.
#include <cmath>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "core/value.h"
#include "res/strings.h"
#include "shell/period.h"
#include "trade/counters.h"
#include "trade/docevents.h"
#include "trade/doctypes.h"
#include "trade/errlist.h"
#include "trade/lines.h"
#include "trade/placekeeper.h"
#include "trade/rowlock.h"
#include "trade/tradevars.h"

namespace {

// Brings document headers into line with their lines and runs that over the whole table. Recompute
// handles one document: under a row lock it clears the mark m_dnew, lets SumLines post and sum
// with the lock released, then locks again to store sums and settlement. RepostPass walks the
// table calling Recompute, RepostAll arranges the passes, and Rebuild deletes orphan lines before
// a full RepostAll. The mark is the work queue: passes recompute marked documents, and setting it
// again hands a document to a later pass. Callees may move the shared tables, so record numbers
// are kept and revisited.
constexpr int kLinesTable = 34, kStoresTable = 27, kCatalogueTable = 26;
constexpr int kNotWritten = 895;

std::string Trimmed(std::string s)
{
    // A string of blanks only gives npos, and npos + 1 is 0, so everything is erased; "01  " gives
    // 1 and is cut from position 2.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string UserCode() { return Trimmed(std::string(GetVariable(SysVars().User_Code).TextView())); }

// Another user's code in U_CODE of a shared header.
bool HeldByOther(CDbTable& t, int ucode)
{
    // With the table held alone nobody else can be editing, so a code left in the field does not
    // count.
    if (!t.IsOpenedShared())
        return false;
    const std::string holder = t.GetTrimmedText(ucode);
    // Both codes are trimmed before the comparison, or padding would make the user's own code look
    // like another's.
    return !holder.empty() && holder != UserCode();
}

CErrListEvents* OpenErrorList()
{
    // Null unless the list exists and its table is open. Recompute still stores its sums without a
    // list but reports no errors; RepostAll does not start.
    CErrListEvents* list = CErrListEvents::List();
    return list && list->Table() && list->Table()->IsTableOpen() ? list : nullptr;
}

CValue* VatCell(CValue& table, int row, int column)
{
    // A missing row or cell gives null: Recompute then reads 0 and Totals leaves the place alone.
    CValue* line = table.IsArray() ? table.ElementAt(row) : nullptr;
    return line && line->IsArray() ? line->ElementAt(column) : nullptr;
}

// The store values a re-post keeps and gives back.
class CRepostVars {
public:
    // RepostPass changes both values at every change of store; the destructor puts the old ones
    // back on whichever return RepostAll takes.
    CRepostVars() : m_opt(CTradeVars::IsOpt()), m_rest(CTradeVars::Is_Rest()) {}
    ~CRepostVars()
    {
        CTradeVars::SetIsOpt(m_opt);
        CTradeVars::SetIs_Rest(m_rest);
    }
    CRepostVars(const CRepostVars&) = delete;
    CRepostVars& operator=(const CRepostVars&) = delete;

private:
    bool m_opt, m_rest;
};

} // namespace

void CDocEvents::SayNotWritten(const std::string& number)
{
    MessageBoxText(FillMessage(LoadString(kNotWritten), {Trimmed(number)}), kNotWritten);
}

bool CDocEvents::SumLines(const std::string& number, bool postLines, int option, double sums[kDocumentSums],
                          bool flags[4])
{
    // Cleared before any return, so a caller that gets false for a closed lines table still finds
    // zeros and false flags.
    for (int i = 0; i < kDocumentSums; ++i)
        sums[i] = 0;
    for (int i = 0; i < 4; ++i)
        flags[i] = false;
    CLineEvents* lines = CLineEvents::Lines(m_table->TableNumber() == kOtherPeriod);
    if (!lines || !lines->Table() || !lines->Table()->IsTableOpen())
        return false;
    // Posting and summing may move the documents table, so the header is revisited after each of
    // them.
    const uint32_t header = m_table->GetRecNo();
    if (postLines)
        lines->PostLines(&number, false, option, CTradeVars::Is_Fix());
    m_table->GoTo(header, false);
    std::vector<double> all;
    const bool has = lines->SumDocument(postLines, all, flags);
    // A shorter result leaves the remaining sums at 0, and a longer one is cut at kDocumentSums.
    for (int i = 0; i < kDocumentSums && i < int(all.size()); ++i)
        sums[i] = all[size_t(i)];
    m_table->GoTo(header, false);
    return has;
}

// The quantity the lines of other documents take from this document's lots.
double CDocEvents::TakenFromLots(const std::string& number)
{
    CLineEvents* lines = CLineEvents::Lines(m_table->TableNumber() == kOtherPeriod);
    CDbTable* t = lines ? lines->Table() : nullptr;
    if (!t || !t->IsTableOpen())
        return 0;
    // The lot field begins with the document number, so the walk in order 2 goes on while the
    // trimmed number is a prefix of it. The keeper restores the lines table's order and record
    // afterwards.
    const std::string key = Trimmed(number);
    CPlaceKeeper keep(*t, 2);
    double taken = 0;
    for (t->Seek(key, false); !t->IsEof() && t->GetText(lines->m_tfrom).rfind(key, 0) == 0; t->Skip(1, false))
        taken += t->GetNumber(lines->m_tquant);
    return taken;
}

// True means stored without a reported error, or nothing done; false means a failed write or an
// error put on the list. A document in use by someone else also gives true, and *held tells that
// case apart.
bool CDocEvents::Recompute(bool postLines, bool* held)
{
    CDbTable* t = m_table;
    if (held)
        *held = false;
    if (t->IsEof() || !t->GetLogical(m_dnew))
        return true;
    const uint32_t header = t->GetRecNo();
    std::string number, type;
    CValue date;
    {
        // The lock is tried, not waited for, so one busy document cannot stall a batch. Its mark
        // stays set for a later pass.
        CTradeRowLock lock(*t, CTradeRowLock::EMode::Try);
        if (!lock || HeldByOther(*t, m_ucode)) {
            if (held)
                *held = true;
            return true;
        }
        // Tested again under the lock: another user may have recomputed the document since the
        // first test.
        if (!t->GetLogical(m_dnew))
            return true;
        number = t->GetText(m_dnum);
        date = t->GetFieldValue(m_ddate);
        type = t->GetText(m_dtype);
        // Cleared before the summing, not after it. A mark set by someone else while the lock is
        // released survives, because no later step in this method writes false to it.
        t->PutValueAt(m_dnew, CValue::FromLogical(false));
        const int wholesale = CTradeVars::IsOpt() ? 2 : 0;
        if (t->GetInt(m_dopt) != wholesale)
            t->PutInt(m_dopt, wholesale);
        if (!t->Flush()) {
            SayNotWritten(number);
            return false;
        }
    }

    // The posting and summation take lot locks: the header's lock is not held across them.
    double sums[kDocumentSums];
    bool flags[4];
    const bool hasLines = SumLines(number, postLines, CTradeVars::IsOpt() ? 2 : 0, sums, flags);
    t->GoTo(header, false);

    // This second lock lasts to the end of the method and covers the sums, the settlement and the
    // error flags.
    CTradeRowLock lock(*t, CTradeRowLock::EMode::Try);
    // Puts the document back in the queue after a failed write. The header is touched only while
    // the lock is held.
    auto markAgain = [&] {
        if (lock) {
            t->PutValueAt(m_dnew, CValue::FromLogical(true));
            t->Flush();
        }
    };
    if (!lock || HeldByOther(*t, m_ucode)) {
        markAgain();
        if (held)
            *held = true;
        return true;
    }
    bool result = true;
    CErrListEvents* list = OpenErrorList();
    // Must come before the sums are stored, since it compares the closed document's old figures
    // with the new ones. New sums are rounded to 2 places first: a stored 100.00 against 100.004
    // gives no difference.
    if (CTradeVars::Is_Msg3() && t->GetLogical(m_dclosed)) {
        const double difference =
            (t->GetNumber(m_dsum) - RoundTo(sums[0], 2)) + (t->GetNumber(m_dinsum) - RoundTo(sums[1], 2))
            + (t->GetNumber(m_d68) - RoundTo(sums[6], 2)) + (t->GetNumber(m_d19) - RoundTo(sums[7], 2));
        if (CFuzzyNum(difference).NotEqual(0) && list) {
            list->AddError(number, CErrListEvents::kDocumentError, date, false, false, true, false);
            t->GoTo(header, false);
            result = false;
        }
    }
    t->PutDouble(m_dsum, sums[0]);
    t->PutDouble(m_dinsum, sums[1]);
    t->PutDouble(m_dssum, sums[2]);
    t->PutDouble(m_dissum, sums[3]);
    t->PutDouble(m_dcsum, sums[4]);
    t->PutDouble(m_dicsum, sums[5]);
    t->PutDouble(m_d68, sums[6]);
    t->PutDouble(m_d19, sums[7]);
    // Type "31" takes this figure from sums[9], the others from sums[8].
    t->PutDouble(m_dusum, type == "31" ? sums[9] : sums[8]);
    t->PutDouble(m_dtsum, sums[10]);
    // Return types store the sum with its sign turned: 12.5 becomes -12.5.
    t->PutDouble(m_dnpsum, IsRetType(type) ? -sums[20] : sums[20]);
    t->PutValueAt(m_disv, CValue::FromLogical(flags[0]));
    // These two are replaced only after a posting; a plain summation keeps the stored values.
    if (postLines) {
        t->PutDouble(m_dmst, sums[21]);
        t->PutDouble(m_dvec, sums[22]);
    }
    const std::string party = t->GetText(m_dfrom);
    // The first character of m_dfrom decides: '2' is a buyer, '1' a supplier. Any other or an
    // empty value skips the VAT fields, as does a supplier's type "31", and their stored values
    // stay.
    const bool buyer = !party.empty() && party[0] == '2';
    const bool supplier = !party.empty() && party[0] == '1';
    if (buyer || (supplier && type != "31")) {
        CValue vat;
        Totals(vat, number, IsRetType(type), supplier, IsOneType(type), true);
        t->GoTo(header, false);
        auto cell = [&](int row, int column) {
            const CValue* value = VatCell(vat, row, column);
            return value ? value->ToDouble() : 0.0;
        };
        t->PutDouble(m_dnds20, cell(0, 1));
        t->PutDouble(m_dsum20, cell(0, 2));
        t->PutDouble(m_dnds10, cell(1, 1));
        t->PutDouble(m_dsum10, cell(1, 2));
        t->PutDouble(m_dnonds, cell(2, 2));
    }
    // The sums must be on disk before the settlement starts. On failure the mark returns and the
    // settlement is left untouched.
    if (!t->Flush()) {
        SayNotWritten(number);
        markAgain();
        return false;
    }
    bool settled = true;
    // Settlement applies only to a document that has lines and m_isopl set; otherwise it is reset.
    if (t->GetLogical(m_isopl) && hasLines) {
        if ((CTradeVars::Auto_Opl() || type == "25") && !t->GetLogical(m_disr)) {
            t->PutValueAt(m_yesopl, CValue::FromLogical(true));
            // A payment date already entered is kept; only an empty one takes the document's date.
            if (t->GetFieldValue(m_dopl).IsEmpty())
                t->PutValueAt(m_dopl, t->GetFieldValue(m_ddate));
        }
        if (t->GetLogical(m_disr)) {
            settled = t->Flush();
            SetSettlementTotals(number, false);
            t->GoTo(header, false);
        } else {
            settled = AmountToPay(3);
        }
    } else {
        settled = ResetSettlement();
    }
    // Runs only after the settlement succeeded, so a failure there is not hidden by this result.
    if (settled && type == "13")
        settled = ChangeType("13", false);
    t->GoTo(header, false);
    if (!settled) {
        SayNotWritten(number);
        markAgain();
        return false;
    }
    bool error1 = false;
    if (CTradeVars::Is_Msg1()) {
        // Compares what other lines took from this document's lots with sums[11], to 3 places:
        // 10.0004 against 10 is no error. The walk over the lots is skipped when flags[1] already
        // shows one.
        error1 = flags[1] || CFuzzyNum(RoundTo(TakenFromLots(number) - sums[11], 3)).NotEqual(0);
    }
    const bool error2 = CTradeVars::Is_Msg2() && flags[2];
    const bool error4 = flags[3];
    // The sums are already stored here; an error only adds a row to the list and turns the result
    // to false.
    if (list && (error1 || error2 || error4)) {
        list->AddError(number, CErrListEvents::kDocumentError, date, error1, error2, false, error4);
        t->GoTo(header, false);
        result = false;
    }
    return result;
}

// Builds the VAT table from the document's lines, one addition per item code or, with lineByLine,
// per line group. Recompute reads its cells by row and column.
void CDocEvents::Totals(CValue& out, const std::string& number, bool negate, bool purchase, bool lineByLine,
                        bool /*last*/)
{
    out = CValue();
    AddToVatTable(out, 0, 0, 0, 0);
    CLineEvents* lines = CLineEvents::Lines(m_table && m_table->TableNumber() == kOtherPeriod);
    CDbTable* t = lines ? lines->Table() : nullptr;
    if (t && t->IsTableOpen()) {
        CPlaceKeeper keep(*t, 1);
        std::string key = number;
        // GetText returns the full field width, so the number is padded to it or the comparison
        // below would never match: "01123" in a field of 8 gets three blanks.
        key.resize(size_t(std::max(t->GetFieldWidth(lines->m_tvol), 0)), ' ');
        t->Seek(key, false);
        // The loop has no Skip of its own. SumLinesByKey has to leave the table past the lines it
        // summed, while SumCurrentLineGroup returns the record to go on from, 0 when none is left.
        while (!t->IsEof() && t->GetText(lines->m_tvol) == key) {
            uint32_t after = 0;
            if (lineByLine)
                after = lines->SumCurrentLineGroup(purchase, true);
            else
                lines->SumLinesByKey(key + t->GetText(lines->m_tcode), purchase, false, 0);
            const CLineGroupSums& group = lines->m_sums;
            AddToVatTable(out, group.vatRate, group.parts.vat, group.parts.net, 0);
            if (lineByLine) {
                if (after == 0)
                    break;
                t->GoTo(after, false);
            }
        }
    }
    // For returns, columns 1 and 2 of the three rate rows change sign.
    if (!negate)
        return;
    for (int row = 0; row < 3; ++row)
        for (int column = 1; column <= 2; ++column)
            if (CValue* cell = VatCell(out, row, column))
                *cell = CValue::FromDouble(-cell->ToDouble());
}

// With full set and postLines false, each document with a filled m_scode is marked and so
// recomputed. With both set, only documents still marked are taken. Either flag makes Recompute
// post the lines as well.
void CDocEvents::RepostPass(bool full, bool postLines, CRepostResult& result)
{
    CDbTable* t = m_table;
    CDbTable* stores = GetTableByNumber(kStoresTable);
    CDocNumberEvents* counters = TradeCounters();
    auto* tradeCounters = dynamic_cast<CDocNumberTradeEvents*>(counters);
    CPeriod* period = GetPeriod();
    // Year and month as one key: 2024 and 3 give "202403". Negative values become 0, since the
    // cast to unsigned would make them huge.
    const std::string periodKey = period ? ZeroPadNumber(unsigned(std::max(period->m_year, 0)), 4)
                                               + ZeroPadNumber(unsigned(std::max(period->m_month, 0)), 2)
                                         : std::string();
    const bool checkRests = CTradeVars::Is_Msg2();
    std::string store;
    t->SetOrder(1);
    for (t->GoTop(false); !t->IsEof(); t->Skip(1, false)) {
        // The first two characters of the number are the store code. Order 1 keeps a store's
        // documents together, so the settings are looked up once per store.
        const std::string code = t->GetText(m_dnum).substr(0, 2);
        if (code != store) {
            store = code;
            // Each store is posted with its own carried-rest bit of the working sub-period; the bit
            // is read (and its counter row made) only when rest errors are checked.
            bool rest = false;
            bool wholesale = false;
            const uint32_t record = t->GetRecNo();
            // A store that is not found leaves both settings false instead of keeping those of the
            // store before.
            if (stores && stores->IsTableOpen() && stores->Seek(code, false)
                && stores->GetTextByName("S_CODE") == code) {
                wholesale = stores->GetLogical(stores->GetFieldIndex("S_RST"));
                if (checkRests && code >= std::string("01") && tradeCounters) {
                    CDbUseSet use(CDocNumberEvents::kTable, 1);
                    if (use.Open())
                        tradeCounters->OpenCounter("S" + code, periodKey, &rest, nullptr);
                }
            }
            t->GoTo(record, false);
            CTradeVars::SetIs_Rest(checkRests && rest);
            CTradeVars::SetIsOpt(wholesale);
        }
        // Skipped before the marking below, so such a document is neither marked nor recomputed.
        if (t->GetTrimmedText(m_scode).empty())
            continue;
        if (full && !postLines) {
            t->PutText(m_ucode, "");
            t->PutValueAt(m_dnew, CValue::FromLogical(true));
            if (!t->Flush())
                SayNotWritten(t->GetText(m_dnum));
        }
        if (!t->GetLogical(m_dnew))
            continue;
        // Recompute may change the order and the record; both are put back, or the Skip would go
        // on from the wrong place.
        const uint32_t record = t->GetRecNo();
        bool held = false;
        // The result is dropped on purpose of the walk going on: errors reach RepostAll through
        // the list.
        Recompute(full || postLines, &held);
        if (held)
            ++result.held;
        t->SetOrder(1);
        t->GoTo(record, false);
    }
}

// An early return leaves the state as constructed; it is set only when the passes have run. The
// held count adds up over the passes, so a document in use during two of them counts twice.
CRepostResult CDocEvents::RepostAll(bool full)
{
    CRepostResult result;
    CDbUseSet use;
    use.Add(kDocs, 1, false);
    use.Add(kLinesTable, 1);
    use.Add(kStoresTable, 1);
    use.Add(CErrListEvents::kTable, 1);
    if (full)
        use.Add(kCatalogueTable, 1);
    if (!use.Open())
        return result;
    CDbTable* t = m_table;
    CDbTable* lines = GetTableByNumber(kLinesTable);
    CErrListEvents* list = OpenErrorList();
    // A full re-post empties every user lock: only with both tables held alone.
    if (!list || !t->IsTableOpen() || (full && (t->IsOpenedShared() || !lines || lines->IsOpenedShared())))
        return result;
    CRepostVars keep;
    if (full) {
        // Cleared once here. The nested RepostAll(false) calls skip this block, so what they find
        // is added to the same list.
        list->m_emptyOnFirstAdd = false;
        list->Clear();
    }
    RepostPass(full, false, result);
    if (full && CTradeVars::Is_Rsl()) {
        // Lines taken from a store's unidentified receipts go over to its real lots, twice, each
        // time with the documents they changed recomputed.
        CLineEvents* lineSink = CLineEvents::Lines();
        CDbTable* stores = GetTableByNumber(kStoresTable);
        for (int round = 0; round < 2 && lineSink && stores && stores->IsTableOpen(); ++round) {
            // Codes are collected before any redistribution, which may move the stores table under
            // the walk.
            std::vector<std::string> codes;
            for (stores->GoTop(false); !stores->IsEof(); stores->Skip(1, false))
                codes.push_back(stores->GetTextByName("S_CODE"));
            for (const std::string& code : codes)
                lineSink->RedistributeStoreLines(PseudoNumber(code, ".."));
            result.held += RepostAll(false).held;
        }
    }
    // Documents with errors get a second try. Their numbers are copied out first because the list
    // is cleared before the pass; what it holds afterwards was found by that last pass.
    if (full && !list->IsEmpty()) {
        CDbTable* errors = list->Table();
        std::vector<std::string> numbers;
        for (errors->GoTop(false); !errors->IsEof(); errors->Skip(1, false))
            if (!errors->IsDeleted() && errors->GetInt(list->m_tp) == CErrListEvents::kDocumentError)
                numbers.push_back(errors->GetText(list->m_dnum));
        t->SetOrder(1);
        for (const std::string& number : numbers)
            if (t->Seek(number, false)) {
                t->PutValueAt(m_dnew, CValue::FromLogical(true));
                t->Flush();
            }
        list->Clear();
        RepostPass(full, true, result);
    }
    result.state = list->IsEmpty() ? CRepostResult::EState::Clean : CRepostResult::EState::Errors;
    return result;
}

// Needs both tables exclusively, because RepostAll(true) refuses shared ones; they are shared
// again only after it returns.
CRepostResult CDocEvents::Rebuild()
{
    CRepostResult result;
    CDbUseSet use;
    use.Add(kDocs, 1);
    use.Add(kLinesTable, 1);
    if (!use.Open())
        return result;
    CDbTable* t = m_table;
    CDbTable* lines = GetTableByNumber(kLinesTable);
    if (!lines)
        return result;
    bool docsChanged = false, linesChanged = false;
    // Reverts only the switches made here, so a table that was exclusive before stays so.
    auto shareAgain = [&] {
        bool back = false;
        if (linesChanged)
            lines->SetExclusive(false, back);
        if (docsChanged)
            t->SetExclusive(false, back);
    };
    if (!t->SetExclusive(true, docsChanged) || !lines->SetExclusive(true, linesChanged)) {
        shareAgain();
        return result;
    }
    const int order = t->SetOrder(1);
    if (CTradeVars::Is_Idx()) {
        t->Maintain(1);
        lines->Maintain(1);
    }
    // The filter must be off for the search: a header hidden by it would not be found and its
    // lines would be deleted.
    const std::string filter = t->GetFilterText();
    t->SetFilter("");
    // Lines without a header go; the store-independent rows ("##" and below) are kept.
    const int tvol = lines->GetFieldIndex("T_VOL");
    const int width = std::max(t->GetFieldWidth(m_dnum), 0);
    for (lines->GoTop(false); !lines->IsEof(); lines->Skip(1, false)) {
        if (lines->IsDeleted())
            continue;
        const std::string number = lines->GetText(tvol);
        if (number.substr(0, 2) <= std::string("##"))
            continue;
        const std::string key = number.substr(0, size_t(width));
        // Seek may stop at a neighbouring key, so the number found is compared in full before a
        // line is judged an orphan.
        if (!t->Seek(key, false) || t->GetText(m_dnum) != key)
            lines->Delete();
    }
    t->SetFilter(filter);
    t->SetOrder(order);
    result = RepostAll(true);
    shareAgain();
    return result;
}
