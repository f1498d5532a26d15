// Documents posted end to end: sales from lots, returns both ways, sales tax on both sides, a
// retail sale, the rest and unlinked-receipt checks, the VAT table line by line, the journal's
// check with the unidentified receipts redistributed, and the check of the document lines.
#include "tests/trade/docs_fixture.h"
#include "trade/errlist.h"
#include "trade/tradevars.h"

namespace {

class ScenarioTest : public CDocsFixture {
protected:
    ScenarioTest()
    {
        m_more.Add(26, 1);
        EXPECT_TRUE(m_more.Open(false, true, true));
    }
    CDbTable& Lines() { return Table(34); }
    uint32_t Line(CFields fields) { return Add(Lines(), fields); }
    std::string Ln(uint32_t record, const char* name) { return Get(Lines(), record, name); }
    // A receipt's lot of 10: bought at 6, sold at 10, 20% VAT on both sides.
    uint32_t Lot(const std::string& vol, const std::string& code, const char* quantity = "10")
    {
        return Line({{"T_VOL", vol},
                     {"D_TYPE", "11"},
                     {"D_FROM", "10001"},
                     {"D_DATE", "20260302"},
                     {"N_PP", "01"},
                     {"T_CODE", code},
                     {"IN_PRICE", "6"},
                     {"IN_NDS", "20"},
                     {"T_PRICE", "10"},
                     {"T_NDS", "20"},
                     {"T_QUANT", quantity},
                     {"T_REST", quantity}});
    }
    uint32_t Taking(const std::string& vol, const std::string& code, const std::string& from, const char* quantity,
                    const char* price)
    {
        return Line({{"T_VOL", vol},
                     {"D_TYPE", "22"},
                     {"D_OUT", "20001"},
                     {"D_DATE", "20260305"},
                     {"F_DATE", "20260302"},
                     {"N_PP", "01"},
                     {"T_CODE", code},
                     {"T_FROM", from},
                     {"IN_PRICE", "6"},
                     {"IN_NDS", "20"},
                     {"T_PRICE", price},
                     {"T_NDS", "20"},
                     {"T_QUANT", quantity}});
    }
    // Named fields of a header as "a/b/c".
    std::string Fields(uint32_t record, std::initializer_list<const char*> names)
    {
        std::string out;
        for (const char* name : names)
            out += (out.empty() ? "" : "/") + Doc(record, name);
        return out;
    }
    int Shown(int id) const
    {
        int n = 0;
        for (const CShownMessage& m : m_desktop.ui.Messages())
            n += m.id == id;
        return n;
    }
    // The kinds of the services' calls in order, joined by blanks.
    std::string CallKinds() const
    {
        std::string out;
        for (const CFakeTradeServices::CCall& c : m_services.m_calls)
            out += (out.empty() ? "" : " ") + c.what + std::to_string(c.window);
        return out;
    }

    CDbUseSet m_more;
};

// One item sold at its lot's price, another above it: the sale amount by item group, the purchase
// amount from the lots, the price differences, both VATs, the VAT split and the amount to pay.
TEST_F(ScenarioTest, ASaleTakesFromItsLotsAtAndAboveTheLotPrice)
{
    const uint32_t lot1 = Lot("01030001", "A1");
    Lot("01030001", "A2");
    const uint32_t h = Header("01030002", "22", "20001", {{"IS_OPL", "T"}, {"D_NEW", "T"}});
    Taking("01030002", "A1", "0103000101", "3", "10");
    const uint32_t above = Taking("01030002", "A2", "0103000101", "2", "12");
    Set(Lines(), above, {{"C_PRICE", "2"}});
    Docs().GoTo(h, false);
    EXPECT_TRUE(Sink().Recompute(true));
    // 3 x 10 + 2 x 12 = 54 with 30/6 and 24/6 VAT; bought at 6: 30 with 25/5 and 5/5 VAT (5 in
    // all); 2 above the lot price on 2 units.
    EXPECT_EQ(Fields(h, {"D_SUM", "D_INSUM", "D_CSUM", "D_68", "D_19"}), "54/30/4/9/5");
    EXPECT_EQ(Fields(h, {"D_NDS20", "D_SUM20", "D_NONDS", "D_RSUM"}), "9/45/0/54");
    // The receipt's posting counts the taking on its lot.
    Header("01030001", "11", "10001", {{"D_NEW", "T"}});
    EXPECT_TRUE(Sink().Recompute(true));
    EXPECT_EQ(Ln(lot1, "T_MOVE") + "/" + Ln(lot1, "T_REST"), "3/7");
    EXPECT_EQ(Errors(), "");
}

// Sales tax (5%) is the first part taken from an amount that holds both taxes: 63 holds 3 of it,
// then 10 VAT of the 60 left. Returns carry it negated, and their VAT split too.
TEST_F(ScenarioTest, SalesTaxAndReturnsOnBothSides)
{
    struct CCase {
        const char* type;
        const char* party;
        const char* line; // the line's type
        bool lot;         // the line takes from the lot
        const char* fields;
    } cases[] = {
        // A buyer's return: the sale side, 2 at 31.5 with both taxes.
        {"12", "20001", "12", false, "63/12/10/2/-3/-10/-50"},
        // A supplier's receipt: the purchase side, 2 bought at 31.5 and to be sold at 63, with both
        // taxes on both sides.
        {"11", "10001", "11", false, "126/63/20/10/3/10/50"},
        // A return to the supplier: 2 bought at 6, from the lot, no sales tax.
        {"21", "10001", "21", true, "20/12/3.33/2/0/-2/-10"},
    };
    int n = 0;
    Lot("01030001", "A1");
    for (const CCase& c : cases) {
        const std::string number = "0103000" + std::to_string(5 + n++);
        const uint32_t h = Header(number, c.type, c.party, {{"IS_OPL", "T"}, {"D_NEW", "T"}});
        const bool purchase = c.party[0] == '1' && std::string(c.type) == "11";
        Line({{"T_VOL", number},
              {"D_TYPE", c.line},
              {"D_FROM", c.party},
              {"D_DATE", "20260305"},
              {"F_DATE", "20260302"},
              {"N_PP", "01"},
              {"T_CODE", "A1"},
              {"T_FROM", c.lot ? "0103000101" : ""},
              {"IN_PRICE", purchase ? "31.5" : "6"},
              {"IN_NDS", "20"},
              {"IN_NP", purchase ? "5" : "0"},
              {"T_PRICE", purchase                      ? "63"
                          : std::string(c.type) == "21" ? "10"
                                                        : "31.5"},
              {"T_NDS", "20"},
              {"T_NP", std::string(c.type) == "21" ? "0" : "5"},
              {"T_QUANT", "2"},
              {"T_REST", c.line[0] == '1' ? "2" : "0"}});
        Docs().GoTo(h, false);
        EXPECT_TRUE(Sink().Recompute(false)) << c.type;
        EXPECT_EQ(Fields(h, {"D_SUM", "D_INSUM", "D_68", "D_19", "D_NPSUM", "D_NDS20", "D_SUM20"}), c.fields) << c.type;
    }
}

TEST_F(ScenarioTest, ARetailSaleIsPaidAtItsRecompute)
{
    const uint32_t h = Header("01030002", "25", "20001", {{"IS_OPL", "T"}, {"D_NEW", "T"}});
    Line({{"T_VOL", "01030002"},
          {"D_TYPE", "25"},
          {"D_DATE", "20260305"},
          {"N_PP", "01"},
          {"T_CODE", "A1"},
          {"T_PRICE", "10"},
          {"T_NDS", "20"},
          {"T_QUANT", "2"}});
    CTradeVars::SetAuto_Opl(false);
    Docs().GoTo(h, false);
    EXPECT_TRUE(Sink().Recompute(false));
    EXPECT_EQ(Fields(h, {"D_SUM", "YES_OPL", "D_OPL", "D_RSUM"}), "20/T/20260305/20");
}

// A lot carried into the period whose rest moved since (ERR2, only with the rest checks), and a
// lot taken beyond its quantity: the posting relinks what it cannot hold onto the store's
// unidentified receipts, and the sale is listed for it (ERR4).
TEST_F(ScenarioTest, ACarriedRestThatMovedAndAnOverTakenLotAreListed)
{
    const uint32_t carried = Lot("01030001", "A1");
    Set(Lines(), carried, {{"T_REST", "7"}, {"T_RMOVE", "5"}, {"T_QUANT", "7"}});
    const uint32_t h = Header("01030001", "11", "10001", {{"D_NEW", "T"}});
    CTradeVars::SetIs_Rest(true);
    CTradeVars::SetIs_Msg2(false);
    EXPECT_TRUE(Sink().Recompute(false));
    CTradeVars::SetIs_Msg2(true);
    Set(Docs(), h, {{"D_NEW", "T"}});
    EXPECT_FALSE(Sink().Recompute(false));
    EXPECT_EQ(Errors(), "010300010100");
    CErrListEvents::List()->Clear();

    CTradeVars::SetIs_Rest(false);
    Lot("01030002", "A2", "5");
    const uint32_t first = Header("01030003", "22", "20001", {{"D_NEW", "T"}});
    Taking("01030003", "A2", "0103000201", "4", "10");
    const uint32_t second = Header("01030004", "22", "20001", {{"D_NEW", "T"}});
    const uint32_t over = Taking("01030004", "A2", "0103000201", "4", "10");
    for (const uint32_t r : {first, second}) {
        Docs().GoTo(r, false);
        Sink().Recompute(true);
    }
    const uint32_t lotHeader = Header("01030002", "11", "10001", {{"D_NEW", "T"}});
    Docs().GoTo(lotHeader, false);
    EXPECT_TRUE(Sink().Recompute(true));
    Docs().GoTo(second, false);
    Set(Docs(), second, {{"D_NEW", "T"}});
    EXPECT_FALSE(Sink().Recompute(true));
    EXPECT_EQ(Errors(), "010300040001");
    // The second sale keeps 1 of the lot; the 3 it took beyond go to the unidentified receipts.
    EXPECT_EQ(Ln(over, "T_QUANT") + " " + Ln(over, "T_FROM"), "1 0103000201");
    double unlinked = 0;
    CDbTable& t = Lines();
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        if (t.GetTrimmedTextByName("T_VOL") == "01030004"
            && t.GetTrimmedTextByName("T_FROM").find("..") != std::string::npos)
            unlinked += t.GetNumberByName("T_QUANT");
    EXPECT_EQ(unlinked, 3);
}

// The VAT table of GET_NDS: by item group the first line's rate holds for the group; line by line
// each line has its own.
TEST_F(ScenarioTest, TheVatTableByGroupAndLineByLine)
{
    Header("01030002", "25", "20001");
    for (const auto& [npp, price, vat] : {std::tuple{"01", "12", "20"}, std::tuple{"02", "11", "10"}})
        Line({{"T_VOL", "01030002"},
              {"D_TYPE", "25"},
              {"N_PP", npp},
              {"T_CODE", "A1"},
              {"T_PRICE", price},
              {"T_NDS", vat},
              {"T_QUANT", "1"}});
    auto table = [&](bool lineByLine, bool negate) {
        CValue out;
        Sink().Totals(out, "01030002", negate, false, lineByLine, true);
        std::string text;
        for (int row = 0; row < 3; ++row)
            for (int column = 1; column <= 2; ++column) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", out.ElementAt(row)->ElementAt(column)->ToDouble());
                text += std::string(text.empty() ? "" : column == 1 ? " | " : "/") + buf;
            }
        return text;
    };
    // By group: 2 x 12 at 20% holds 4 VAT. Line by line: 12 at 20% holds 2, 11 at 10% holds 1.
    EXPECT_EQ(table(false, false), "4/20 | 0/0 | 0/0");
    EXPECT_EQ(table(true, false), "2/10 | 1/10 | 0/0");
    EXPECT_EQ(table(true, true), "-2/-10 | -1/-10 | -0/-0");
}

// With "Перераспределение потерянных" the journal's check moves a sale off the store's unidentified
// receipts onto a real lot with rest, and the sale is no longer listed; the check runs in the
// window's busy phase.
TEST_F(ScenarioTest, TheJournalsCheckRedistributesTheUnidentifiedReceipts)
{
    std::string unidentified;
    Sink().MakeOpeningDocuments("01", false, nullptr, &unidentified);
    ASSERT_EQ(unidentified, "0103..01");
    Line({{"T_VOL", unidentified},
          {"D_TYPE", "10"},
          {"D_DATE", "20260301"},
          {"N_PP", "01"},
          {"T_CODE", "A1"},
          {"T_QUANT", "2"},
          {"T_MOVE", "2"}});
    Header("01030001", "11", "10001");
    const uint32_t lot = Lot("01030001", "A1");
    Header("01030002", "22", "20001");
    const uint32_t sale = Taking("01030002", "A1", "0103..0101", "2", "10");
    CTradeVars::SetIs_Rsl(false);
    m_app.RunCommand(33, CTradeApp::kCheckCommand);
    EXPECT_EQ(Errors(), "010300020001");
    EXPECT_EQ(CallKinds(), "busy33 reopen33 idle33 open40");
    m_services.m_calls.clear();
    CTradeVars::SetIs_Rsl(true);
    m_app.RunCommand(33, CTradeApp::kCheckCommand);
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(Shown(835), 1);
    EXPECT_EQ(CallKinds(), "busy33 reopen33 idle33");
    EXPECT_EQ(Ln(sale, "T_FROM"), "0103000101");
    EXPECT_EQ(Ln(lot, "T_MOVE") + "/" + Ln(lot, "T_REST"), "2/8");
}

// The check of the document lines posts the current document with its errors recorded.
TEST_F(ScenarioTest, TheLinesCheckPostsTheCurrentDocument)
{
    Header("01030001", "11", "10001");
    Lot("01030001", "A1");
    Header("01030002", "22", "20001");
    Taking("01030002", "A1", "0103..0101", "2", "10");
    CTradeVars::SetCur_Doc("01030001");
    m_app.RunCommand(34, CTradeApp::kCheckCommand);
    EXPECT_EQ(Shown(835), 1);
    EXPECT_EQ(CallKinds(), "busy34 reopen34 idle34");
    m_services.m_calls.clear();
    CTradeVars::SetCur_Doc("01030002");
    m_app.RunCommand(34, CTradeApp::kCheckCommand);
    EXPECT_EQ(Shown(835), 1);
    EXPECT_EQ(CallKinds(), "busy34 reopen34 idle34 open40");
    EXPECT_EQ(m_services.Calls("open")[0].other, 34);
}

} // namespace
