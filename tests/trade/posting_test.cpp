// Type changes, deletion, the recompute of headers and the batch re-post and rebuild, on documents
// without lines and on lines without headers.
#include "core/eval.h"
#include "core/names.h"
#include "tests/trade/docs_fixture.h"
#include "trade/counters.h"
#include "trade/errlist.h"
#include "trade/tradevars.h"

namespace {

class PostingTest : public CDocsFixture {
protected:
    bool Shown(int id) const
    {
        for (const CShownMessage& m : m_desktop.ui.Messages())
            if (m.id == id)
                return true;
        return false;
    }
    // The rows of a number as "npp/S_CODE/C_CODE/type" joined by blanks.
    std::string Heads(const std::string& number)
    {
        CDbTable& t = Docs();
        t.SetOrder(1);
        std::string out;
        for (t.Seek(number, false); !t.IsEof() && t.GetTrimmedTextByName("D_NUM") == number; t.Skip(1, false))
            if (!t.IsDeleted())
                out += (out.empty() ? "" : " ") + t.GetTrimmedTextByName("D_NPP") + "/"
                       + t.GetTrimmedTextByName("S_CODE") + "/" + t.GetTrimmedTextByName("C_CODE") + "/"
                       + t.GetTrimmedTextByName("D_TYPE");
        return out;
    }
    // The carried-rest bit of sub-period n on store row "S" + store of March.
    bool RestBit(const std::string& store, int n)
    {
        auto* counters = dynamic_cast<CDocNumberTradeEvents*>(TradeCounters());
        bool flag = false;
        EXPECT_TRUE(counters && counters->OpenCounter("S" + store, "202603", nullptr, nullptr));
        EXPECT_TRUE(Table(17).Seek("S" + store + "202603", false));
        if (counters)
            counters->SubPeriodFlag(n, &flag, nullptr);
        return flag;
    }
    void SetRestBit(const std::string& store, int n, bool on)
    {
        auto* counters = dynamic_cast<CDocNumberTradeEvents*>(TradeCounters());
        ASSERT_TRUE(counters && counters->OpenCounter("S" + store, "202603", nullptr, nullptr));
        ASSERT_TRUE(Table(17).Seek("S" + store + "202603", false));
        counters->SubPeriodFlag(n, nullptr, &on);
        ASSERT_TRUE(Table(17).Flush());
    }
    bool HasCounterRow(const std::string& key)
    {
        CDbTable& t = Table(17);
        return t.Seek(key, false) && t.GetTextByName("D_CODE") + t.GetTextByName("D_DATE") == key;
    }
    // A second open of the documents file, for another user.
    void OpenOther()
    {
        ASSERT_TRUE(m_other.Open(Docs().GetFilePath(), "OTHER", true, false, 1));
        m_other.GoTop(false);
    }
    ~PostingTest() override
    {
        if (m_other.IsTableOpen())
            m_other.Close();
    }

    CDbTable m_other;
};

TEST_F(PostingTest, TheSameTypeChangesOnlyTheWholesaleMark)
{
    const uint32_t r = Header("01030001", "22", "20001", {{"D_DOC", "22/0007"}});
    CTradeVars::SetIsOpt(true);
    ASSERT_TRUE(Sink().ChangeType("22", false));
    EXPECT_EQ(Doc(r, "D_OPT") + Doc(r, "D_DOC") + Doc(r, "IS_OPL"), "222/0007F");
}

TEST_F(PostingTest, TypeChangeSetsThePayableStateMemoAndRegisterNumber)
{
    struct CCase {
        const char* party;
        const char* type;
        bool window;
        const char* payable;
        const char* mcode;
    } cases[] = {
        {"20001", "22", false, "T", "01030001"}, {"20001", "23", false, "T", "01030001"},
        {"10001", "11", false, "T", ""},         {"10001", "14", false, "F", ""},
        {"20001", "2K", false, "F", ""},         {"00000", "10", false, "F", ""},
    };
    for (const CCase& c : cases) {
        const uint32_t r = Header("01030001", "15", c.party, {{"M_CODE", "x"}});
        ASSERT_TRUE(Sink().ChangeType(c.type, c.window));
        EXPECT_EQ(Doc(r, "D_TYPE"), c.type);
        EXPECT_EQ(Doc(r, "IS_OPL"), c.payable) << c.type;
        EXPECT_EQ(Doc(r, "M_CODE"), c.mcode) << c.type;
        EXPECT_EQ(Doc(r, "D_DOC").substr(0, 3), std::string(c.type) + "/") << c.type;
    }
    // With the window flag: the client's name and organisation; the register number only follows
    // when it was the old type's.
    AppendRow(Table(31), {{"C_CODE", "20001"}, {"C_NAME", "Покупатель"}, {"L_CODE", "00007"}});
    const uint32_t r = Header("01030002", "23", "20001", {{"D_DOC", "XX/1"}});
    ASSERT_TRUE(Sink().ChangeType("22", true));
    EXPECT_EQ(Doc(r, "D_MEMO") + "|" + Doc(r, "L_CODE") + "|" + Doc(r, "D_DOC"), "Покупатель|00007|XX/1");
}

TEST_F(PostingTest, ATransferKeepsItsSecondRowAndASettlementRowIsNeverTakenForIt)
{
    // A payable sale with a settlement row "01" becomes a transfer from 01 to 02.
    Header("01030001", "22", "20001", {{"IS_OPL", "T"}, {"D_RSUM", "30"}});
    AddDoc({{"D_NUM", "01030001"}, {"D_NPP", "01"}, {"D_TYPE", "52"}, {"IS_OPL", "T"}, {"D_RSUM", "70"}});
    ASSERT_TRUE(Docs().Seek("01030001", false));
    Set(Docs(), Docs().GetRecNo(), {{"D_FROM", "30102"}});
    ASSERT_TRUE(Sink().ChangeType("13", false));
    EXPECT_EQ(Heads("01030001"), "/01/01/13 01///52 //0102/13");
    // Staying "13" copies the header into the second row again, nothing appended.
    ASSERT_TRUE(Docs().Seek("01030001", false));
    Set(Docs(), Docs().GetRecNo(), {{"D_MEMO", "новое"}});
    ASSERT_TRUE(Sink().ChangeType("13", false));
    EXPECT_EQ(Heads("01030001"), "/01/01/13 01///52 //0102/13");
    Docs().Seek("01030001", false);
    Docs().Skip(2, false);
    EXPECT_EQ(Cp1251ToUtf8(Docs().GetTrimmedTextByName("D_MEMO")), "новое");
    // Leaving "13" deletes the second row only.
    ASSERT_TRUE(Docs().Seek("01030001", false));
    ASSERT_TRUE(Sink().ChangeType("22", false));
    EXPECT_EQ(Heads("01030001"), "/01/01/22 01///52");
}

TEST_F(PostingTest, DeletionGuardsAndRows)
{
    // Closed: refused.
    Header("01030001", "22", "20001", {{"D_CLOSED", "T"}});
    EXPECT_FALSE(Sink().DeleteDocument());
    EXPECT_EQ(Heads("01030001"), "/01/01/22");
    // Held by another user: 819.
    Header("01030002", "22", "20001", {{"U_CODE", "XY"}});
    EXPECT_FALSE(Sink().DeleteDocument());
    EXPECT_TRUE(Shown(819));
    // Paid and marked in the accounting: the question, "Нет" keeps it, "Да" deletes every row.
    Header("01030003", "22", "20001", {{"IS_OPL", "T"}, {"D_RSUM", "100"}, {"D_RALL", "100"}, {"B_CODE", "7"}});
    AddDoc({{"D_NUM", "01030003"}, {"D_NPP", "01"}, {"D_TYPE", "52"}, {"IS_OPL", "T"}, {"D_RSUM", "5"}});
    ASSERT_TRUE(Docs().Seek("01030003", false));
    m_desktop.ui.AnswerNo();
    EXPECT_FALSE(Sink().DeleteDocument());
    EXPECT_EQ(Heads("01030003"), "/01/01/22 01///52");
    ASSERT_TRUE(Docs().Seek("01030003", false));
    Set(Docs(), Docs().GetRecNo(), {{"B_CODE", "7"}});
    m_desktop.ui.AnswerYes();
    EXPECT_TRUE(Sink().DeleteDocument());
    EXPECT_EQ(Heads("01030003"), "");
}

// The carry-over marks the sub-period it carried out of; deleting the opening rests of the next
// clears that bit, on the month of the day before, and not the working sub-period's.
TEST_F(PostingTest, DeletingOpeningRestsClearsTheCarriedBitOfTheSubPeriodBefore)
{
    m_use.Close();
    SetDate(kYear, kMonth, 20); // sub-period 02 (16-31)
    ASSERT_TRUE(m_use.Open(false, true, true));
    SetRestBit("01", 1, true);
    SetRestBit("01", 2, true);
    ASSERT_TRUE(RestBit("01", 1));
    ASSERT_TRUE(RestBit("01", 2));
    std::string opening;
    Sink().MakeOpeningDocuments("01", false, &opening, nullptr);
    ASSERT_EQ(opening, "0103.002");
    ASSERT_TRUE(Docs().Seek(opening, false));
    EXPECT_FALSE(Sink().DeleteDocument()); // a pseudo document keeps its rows
    EXPECT_EQ(Heads(opening), "/01/01/00");
    EXPECT_FALSE(RestBit("01", 1));
    EXPECT_TRUE(RestBit("01", 2));
    Docs().SetOrder(1);
    ASSERT_TRUE(Docs().Seek(opening, false));
    EXPECT_EQ(Docs().GetTrimmedTextByName("U_CODE"), "");
}

TEST_F(PostingTest, RecomputeOfHeadersWithoutLines)
{
    // Not marked: untouched.
    const uint32_t quiet = Header("01030001", "22", "20001", {{"IS_OPL", "T"}, {"D_RSUM", "100"}});
    EXPECT_TRUE(Sink().Recompute(false));
    EXPECT_EQ(Doc(quiet, "D_RSUM"), "100");
    // Marked and payable, no lines: the settlement reset, the mark cleared.
    const uint32_t r = Header("01030002", "22", "20001",
                              {{"IS_OPL", "T"}, {"D_NEW", "T"}, {"D_RSUM", "100"}, {"D_SALL", "100"}, {"D_SUM", "9"}});
    CTradeVars::SetIsOpt(true);
    bool held = true;
    EXPECT_TRUE(Sink().Recompute(true, &held));
    EXPECT_FALSE(held);
    EXPECT_EQ(Doc(r, "D_RSUM") + Doc(r, "D_SALL") + Doc(r, "D_RALL") + Doc(r, "D_SUM"), "0000");
    EXPECT_EQ(Doc(r, "D_NEW") + Doc(r, "D_OPT"), "F2");
    // A retail sale without lines is not paid by the recompute.
    const uint32_t retail = Header("01030003", "25", "20001", {{"IS_OPL", "T"}, {"D_NEW", "T"}});
    EXPECT_TRUE(Sink().Recompute(false));
    EXPECT_EQ(Doc(retail, "YES_OPL") + Doc(retail, "D_OPL"), "T");
}

TEST_F(PostingTest, AClosedDocumentWithChangedSumsIsListedAndItsSumsReplaced)
{
    const uint32_t r = Header("01030001", "22", "20001", {{"D_CLOSED", "T"}, {"D_NEW", "T"}, {"D_SUM", "50"}});
    CTradeVars::SetIs_Msg3(false);
    EXPECT_TRUE(Sink().Recompute(false));
    EXPECT_EQ(Errors(), "");
    Set(Docs(), r, {{"D_NEW", "T"}, {"D_SUM", "50"}});
    CTradeVars::SetIs_Msg3(true);
    EXPECT_FALSE(Sink().Recompute(false));
    EXPECT_EQ(Errors(), "010300010010");
    EXPECT_EQ(Doc(r, "D_SUM"), "0");
}

TEST_F(PostingTest, AHeaderHeldByAnotherUserIsLeftAndCounted)
{
    const uint32_t r = Header("01030001", "22", "20001", {{"D_NEW", "T"}, {"U_CODE", "XY"}, {"D_SUM", "5"}});
    bool held = false;
    EXPECT_TRUE(Sink().Recompute(false, &held));
    EXPECT_TRUE(held);
    EXPECT_EQ(Doc(r, "D_NEW") + Doc(r, "D_SUM"), "T5");
    // A header another process has locked counts as held as well.
    Set(Docs(), r, {{"U_CODE", ""}});
    OpenOther();
    ASSERT_TRUE(m_other.Seek("01030001", false));
    ASSERT_TRUE(m_other.HoldRecordLock(m_other.GetRecNo()));
    Docs().GoTo(r, false);
    held = false;
    EXPECT_TRUE(Sink().Recompute(false, &held));
    EXPECT_TRUE(held);
    EXPECT_EQ(Doc(r, "D_NEW"), "T");
    // The re-post counts them among its result.
    Header("01030002", "22", "20001", {{"D_NEW", "T"}});
    const CRepostResult result = Sink().RepostAll(false);
    EXPECT_EQ(result.state, CRepostResult::EState::Clean);
    EXPECT_EQ(result.held, 1);
    m_other.ReleaseRecordLock(m_other.GetRecNo());
}

TEST_F(PostingTest, AFullRepostIsNotRunOnSharedTables)
{
    Header("01030001", "22", "20001", {{"D_NEW", "T"}});
    const CRepostResult result = Sink().RepostAll(true);
    EXPECT_EQ(result.state, CRepostResult::EState::NotRun);
    EXPECT_EQ(Doc(Docs().GetRecNo(), "D_NEW"), "T");
    // Another user's open keeps the tables from being had alone: the rebuild is not run.
    OpenOther();
    m_desktop.ui.AnswerNo();
    EXPECT_EQ(Sink().Rebuild().state, CRepostResult::EState::NotRun);
    EXPECT_TRUE(Docs().IsOpenedShared());
}

// Each store is posted with its own carried bit, read only while rest errors are checked.
TEST_F(PostingTest, RepostReadsEveryStoresRestBitOnlyWithRestChecks)
{
    AppendRow(Table(27), {{"S_CODE", "02"}, {"S_NAME", "Второй"}, {"S_RST", "T"}});
    Header("01030001", "22", "20001", {{"D_NEW", "T"}});
    Header("02030001", "22", "20001", {{"D_NEW", "T"}});
    CTradeVars::SetIs_Msg2(false);
    EXPECT_EQ(Sink().RepostAll(false).state, CRepostResult::EState::Clean);
    EXPECT_FALSE(HasCounterRow("S01202603"));
    EXPECT_FALSE(HasCounterRow("S02202603"));
    // With the checks: store 01's bit is clear, store 02's bit is still read.
    Header("01030002", "22", "20001", {{"D_NEW", "T"}});
    Header("02030002", "22", "20001", {{"D_NEW", "T"}});
    CTradeVars::SetIs_Msg2(true);
    CTradeVars::SetIs_Rest(true);
    CTradeVars::SetIsOpt(false);
    EXPECT_EQ(Sink().RepostAll(false).state, CRepostResult::EState::Clean);
    EXPECT_TRUE(HasCounterRow("S01202603"));
    EXPECT_TRUE(HasCounterRow("S02202603"));
    // Both variables given back; store 02's wholesale mark reached its documents.
    EXPECT_TRUE(CTradeVars::Is_Rest());
    EXPECT_FALSE(CTradeVars::IsOpt());
    Docs().SetOrder(1);
    ASSERT_TRUE(Docs().Seek("02030002", false));
    EXPECT_EQ(Docs().GetIntByName("D_OPT"), 2);
}

TEST_F(PostingTest, RebuildDeletesOrphanLinesAboveTheStoreIndependentOnes)
{
    Header("01030001", "11", "10001", {{"D_NEW", "T"}});
    CDbTable& lines = Table(34);
    for (const char* number : {"01030001", "01039999", "##010301", "!!000001"})
        Add(lines, {{"T_VOL", number}, {"T_CODE", "A1"}, {"D_TYPE", "11"}});
    CTradeVars::SetIs_Idx(true);
    const CRepostResult result = Sink().Rebuild();
    EXPECT_EQ(result.state, CRepostResult::EState::Clean);
    std::string left;
    lines.SetOrder(0);
    for (lines.GoTop(false); !lines.IsEof(); lines.Skip(1, false))
        if (!lines.IsDeleted())
            left += lines.GetTrimmedTextByName("T_VOL") + " ";
    EXPECT_EQ(left, "01030001 ##010301 !!000001 ");
    EXPECT_TRUE(Docs().IsOpenedShared());
    EXPECT_TRUE(lines.IsOpenedShared());
}

// A supplier receipt posted end to end: 10 of item A1 bought at 12 with 20% VAT, to sell at 15.
TEST_F(PostingTest, ASupplierReceiptGetsItsSumsVatAndAmountToPay)
{
    const uint32_t r = Header("01030001", "11", "10001", {{"IS_OPL", "T"}, {"D_NEW", "T"}});
    Add(Table(34), {{"T_VOL", "01030001"},
                    {"D_TYPE", "11"},
                    {"D_FROM", "10001"},
                    {"D_DATE", "20260305"},
                    {"T_CODE", "A1"},
                    {"N_PP", "01"},
                    {"IN_PRICE", "12"},
                    {"IN_NDS", "20"},
                    {"T_PRICE", "15"},
                    {"T_NDS", "20"},
                    {"T_QUANT", "10"},
                    {"T_REST", "10"}});
    Docs().GoTo(r, false);
    EXPECT_TRUE(Sink().Recompute(true));
    // Sale amount 10 x 15, purchase 10 x 12; the VAT parts of amounts that hold it: 150 x 20/120
    // and 120 x 20/120; the supplier is to be paid the purchase amount.
    EXPECT_EQ(Doc(r, "D_SUM") + "/" + Doc(r, "D_INSUM") + "/" + Doc(r, "D_68") + "/" + Doc(r, "D_19"), "150/120/25/20");
    EXPECT_EQ(Doc(r, "D_RSUM") + "/" + Doc(r, "D_SALL") + "/" + Doc(r, "YES_OPL"), "120/120/F");
    // The VAT split on the purchase side: 120 at 20% holds 20 VAT and 100 net.
    EXPECT_EQ(Doc(r, "D_NDS20") + "/" + Doc(r, "D_SUM20") + "/" + Doc(r, "D_NONDS"), "20/100/0");
    EXPECT_EQ(Doc(r, "D_NEW"), "F");
    // Nothing taken from the lot: no error with the quantity check on.
    CTradeVars::SetIs_Msg1(true);
    Set(Docs(), r, {{"D_NEW", "T"}});
    EXPECT_TRUE(Sink().Recompute(false));
    EXPECT_EQ(Errors(), "");
}

TEST_F(PostingTest, DeletingAReceiptReturnsItsLines)
{
    Header("01030009", "11", "10001");
    Add(Table(34), {{"T_VOL", "01030009"},
                    {"D_TYPE", "11"},
                    {"D_FROM", "10001"},
                    {"D_DATE", "20260305"},
                    {"T_CODE", "A1"},
                    {"N_PP", "01"},
                    {"T_QUANT", "5"},
                    {"T_REST", "5"}});
    Docs().SetOrder(1);
    ASSERT_TRUE(Docs().Seek("01030009", false));
    EXPECT_TRUE(Sink().DeleteDocument());
    EXPECT_EQ(Heads("01030009"), "");
    CDbTable& lines = Table(34);
    lines.SetOrder(1);
    EXPECT_FALSE(lines.Seek("01030009", false) && !lines.IsDeleted());
}

TEST_F(PostingTest, TheJournalsCheckShowsItsThreeResults)
{
    auto shownOnce = [&](int id) {
        int n = 0;
        for (const CShownMessage& m : m_desktop.ui.Messages())
            n += m.id == id;
        return n;
    };
    // Clean: 835 after the journal was reopened.
    Header("01030001", "22", "20001", {{"D_NEW", "T"}});
    m_app.RunCommand(33, CTradeApp::kCheckCommand);
    EXPECT_EQ(shownOnce(835), 1);
    ASSERT_EQ(m_services.Calls("reopen").size(), 1u);
    EXPECT_EQ(m_services.Calls("reopen")[0].window, 33);
    EXPECT_TRUE(m_services.Calls("open").empty());
    // Errors: a sale line that takes from the store's unidentified receipts stays listed after
    // the second pass; the list opens over the journal.
    Header("01030002", "22", "20001");
    Add(Table(34), {{"T_VOL", "01030002"},
                    {"D_TYPE", "22"},
                    {"D_FROM", "20001"},
                    {"D_DATE", "20260305"},
                    {"T_CODE", "A1"},
                    {"N_PP", "01"},
                    {"T_FROM", "0103..0101"},
                    {"T_QUANT", "1"}});
    m_app.RunCommand(33, CTradeApp::kCheckCommand);
    EXPECT_EQ(shownOnce(835), 1);
    ASSERT_EQ(m_services.Calls("open").size(), 1u);
    EXPECT_EQ(m_services.Calls("open")[0].window, 40);
    EXPECT_EQ(m_services.Calls("open")[0].other, 33);
    EXPECT_EQ(Errors(), "010300020001");
    // Not run while another user has the documents open: said so, no 835.
    OpenOther();
    m_desktop.ui.AnswerNo();
    m_app.RunCommand(33, CTradeApp::kCheckCommand);
    EXPECT_EQ(shownOnce(896), 1);
    EXPECT_EQ(shownOnce(835), 1);
}

} // namespace
