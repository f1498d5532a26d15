// Organisations, firm requisites, stores and clients.
#include "tests/trade/trade_fixture.h"

#include <unistd.h>

#include "builtins/library.h"
#include "core/dbuse.h"
#include "trade/clients.h"
#include "trade/firms.h"
#include "trade/stores.h"
#include "xbase/codepage.h"

namespace {

// The helpers open table 28 through a use set of their own each time, because the open itself is
// what makes the missing own firm row, code 00000, from A_Firm. OpenOrgsForFirm only prepares that
// state; the next call of Org or OwnFirmRows brings the row about.
class FirmsTest : public CTradeFixture {
protected:
    // The organisations reopened with the firm record named so (A_Firm: 2 name, 3 director,
    // 4 telephone, 6 address), the own firm's row removed first.
    void OpenOrgsForFirm(const char* name)
    {
        {
            // The removal runs in its own scope, before A_Firm changes: this open may itself make
            // the row from the earlier firm record, so the row is deleted after it.
            CDbUseSet use(28, 1);
            ASSERT_TRUE(use.Open());
            CDbTable& t = Table(28);
            // Repeats until the seek finds no such row, so duplicates go too. A failed delete
            // leaves the method through the assertion instead of looping for ever.
            while (t.Seek("00000", false))
                ASSERT_TRUE(t.Delete());
        }
        CValue& firm = GetVariable(SysVars().A_Firm);
        firm.MakeArray(8);
        const char* values[] = {"", "", name, "Иванов", "123-45-67", "", "Город, улица 1", ""};
        for (int i = 0; i < 8; ++i)
            firm.At(i) = CValue::FromString(Utf8ToCp1251(values[i]).c_str());
    }
    std::string Org(const char* field)
    {
        CDbUseSet use(28, 1);
        EXPECT_TRUE(use.Open());
        EXPECT_TRUE(Table(28).Seek("00000", false));
        return Cp1251ToUtf8(Table(28).GetTrimmedTextByName(field));
    }
    int OwnFirmRows()
    {
        CDbUseSet use(28, 1);
        EXPECT_TRUE(use.Open());
        int n = 0;
        CDbTable& t = Table(28);
        for (t.Seek("00000", false); !t.IsEof() && t.KeyStartsWith("00000"); t.Skip(1, false))
            ++n;
        return n;
    }
    static std::string Text(const CValue& v) { return Cp1251ToUtf8(std::string(v.TextView())); }
};

TEST_F(FirmsTest, TheOwnFirmIsMadeFromTheFirmRecord)
{
    // A known type is split off the front and only the next word is kept as the name, so ЗАО
    // Северная звезда gives Северная. Корпорация is not taken for a type, and that name stays
    // whole.
    struct {
        const char* name;
        const char* type;
        const char* orgName;
    } cases[] = {
        {"Ромашка", "", "Ромашка"},
        {"ООО Ромашка", "ООО", "Ромашка"},
        {"ЗАО Северная звезда", "ЗАО", "Северная"},
        {"Корпорация Север", "", "Корпорация Север"},
    };
    for (const auto& c : cases) {
        OpenOrgsForFirm(c.name);
        EXPECT_EQ(Org("C_TYPE"), c.type) << c.name;
        EXPECT_EQ(Org("C_NAME"), c.orgName) << c.name;
        EXPECT_EQ(Org("F_DIR"), "Иванов");
        EXPECT_EQ(Org("C_TEL"), "123-45-67");
        EXPECT_EQ(Org("C_ADDR"), "Город, улица 1");
        // Org has opened the table five times for this case and this is the sixth open; only the
        // first may add the row.
        EXPECT_EQ(OwnFirmRows(), 1);
    }
}

TEST_F(FirmsTest, TwoProcessesOpeningTheOrganisationsMakeTheOwnFirmOnce)
{
    // The row is removed before the fork, so that both children start without it.
    OpenOrgsForFirm("ООО Ромашка");
    // The pipe is the starting gate: each child blocks until it has read one byte, and the parent
    // writes two once both are forked, which brings the two opens close together.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        // The other's file lock asks the busy question: the child tries again.
        child = ForkUser();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it does not go on running the parent's tests; status
        // 0 means that it got its byte and opened the table.
        if (child == 0) {
            char go = 0;
            bool ok = ::read(ready[0], &go, 1) == 1;
            CDbUseSet use(28, 1);
            ok = ok && use.Open();
            ::_exit(ok ? 0 : 1);
        }
    }
    (void)!::write(ready[1], "gg", 2);
    for (pid_t child : children)
        EXPECT_TRUE(UserFinished(child));
    EXPECT_EQ(OwnFirmRows(), 1);
}

TEST_F(FirmsTest, RequisitesOfTheKinds)
{
    {
        CDbUseSet use(28, 1);
        ASSERT_TRUE(use.Open());
        AppendRow(Table(28), {{"CODE", "00007"},
                              {"C_TYPE", "АО"},
                              {"C_NAME", "Поставщик"},
                              {"C_INN", "7701"},
                              {"C_TEL", "5-55"},
                              {"C_ADDR", "Адрес"},
                              {"C_OKONX", "11"},
                              {"C_OKPO", "22"},
                              {"C_KPP", "7701001"}});
    }
    // Fallbacks for the own firm alone: they are expected at elements 14 and 17 of its array,
    // while the other organisation keeps a blank 14 and its own C_KPP.
    GetVariable(LibVars().NAME_BUX).SetText(Utf8ToCp1251("Бухгалтер"));
    GetVariable(LibVars().B_KPP).SetText("770101");
    const CValue party = CValue::FromString("00007");
    // Queues the picks one organisation needs: window 28 for the firm, then 29 for the account and
    // 30 for its bank. Account pick 40702 lands in element 7 and note in 12; the bank's name goes
    // to 8 and its city to 11.
    auto queueFirm = [&](const char* code, bool account) {
        m_services.QueueSelection(28, {CValue::FromString(code)});
        if (account) {
            m_services.QueueSelection(29, {CValue::FromString(code), CValue::FromString("40702"),
                                           CValue::FromString("note"), CValue::FromString("044525")});
            m_services.QueueSelection(30, {CValue::FromString("044525"), CValue::FromString("x"),
                                           CValue::FromString(Utf8ToCp1251("Банк").c_str()),
                                           CValue::FromString("044525225"), CValue::FromString("30101"),
                                           CValue::FromString(Utf8ToCp1251("Москва").c_str())});
        }
    };
    struct {
        int kind;
        bool ownAccount, partyAccount;
    } cases[] = {{1, false, false}, {2, true, true}, {3, true, false}, {4, false, true}};
    for (const auto& c : cases) {
        CFirmTables tables;
        CValue own, other;
        queueFirm("00000", c.ownAccount);
        queueFirm("00007", c.partyAccount);
        ASSERT_TRUE(GetFirmRequisites(tables, &party, &own, &other, c.kind, nullptr)) << c.kind;
        // Nothing left over shows that the kind asked for each queued account; an account asked
        // for but not queued would count as cancelled.
        EXPECT_EQ(m_services.PendingSelections(), 0u) << c.kind;
        EXPECT_FALSE(GetVariable(LibVars().Stop).ToLogical());
        EXPECT_EQ(Text(own.At(0)), "00000");
        EXPECT_EQ(Text(own.At(14)), "Бухгалтер"); // the own firm's fallback
        EXPECT_EQ(Text(own.At(17)), "770101");
        EXPECT_EQ(Text(other.At(1)), "АО Поставщик");
        EXPECT_EQ(Text(other.At(2)), "7701");
        EXPECT_EQ(Text(other.At(6)), "22");
        EXPECT_EQ(Text(other.At(14)), ""); // no fallback for another organisation
        EXPECT_EQ(Text(other.At(17)), "7701001");
        EXPECT_EQ(Text(own.At(7)), c.ownAccount ? "40702" : "") << c.kind;
        EXPECT_EQ(Text(own.At(11)), c.ownAccount ? "Москва" : "") << c.kind;
        EXPECT_EQ(Text(other.At(8)), c.partyAccount ? "Банк" : "") << c.kind;
        EXPECT_EQ(Text(other.At(12)), c.partyAccount ? "note" : "") << c.kind;
    }
}

TEST_F(FirmsTest, TheOwnCodeFillsOnlyTheFirstArrayAndACancelStops)
{
    CFirmTables tables;
    CValue own, other;
    const CValue code = CValue::FromString("00000");
    // One pick is enough: with the own code as party the second array stays blank.
    m_services.QueueSelection(28, {CValue::FromString("00000")});
    ASSERT_TRUE(GetFirmRequisites(tables, &code, &own, &other, 1, nullptr));
    EXPECT_EQ(Text(own.At(0)), "00000");
    EXPECT_EQ(Text(other.At(0)), "");
    // A cancelled pick: false, Stop set, what was filled kept.
    const CValue party = CValue::FromString("00007");
    m_services.QueueSelection(28, {CValue::FromString("00000")});
    m_services.QueueCancel(28);
    EXPECT_FALSE(GetFirmRequisites(tables, &party, &own, &other, 1, nullptr));
    EXPECT_TRUE(GetVariable(LibVars().Stop).ToLogical());
    EXPECT_EQ(Text(own.At(0)), "00000");
    // Neither array, or a missing table: nothing.
    EXPECT_FALSE(GetFirmRequisites(tables, &party, nullptr, nullptr, 1, nullptr));
    CFirmReqBase none;
    EXPECT_FALSE(GetFirmRequisites(none, &party, &own, nullptr, 1, nullptr));
}

TEST_F(FirmsTest, StoresForReports)
{
    CDbUseSet use(27, 1);
    ASSERT_TRUE(use.Open());
    AppendRow(Table(27), {{"S_CODE", "02"}, {"S_NAME", "Второй"}, {"N_REP", "0"}});
    AppendRow(Table(27), {{"S_CODE", "03"}, {"S_NAME", "Третий"}, {"N_REP", "2"}, {"S_REP", "Магазин"}});
    CValue list;
    ASSERT_TRUE(CStoreEvents::ListForReport(list));
    // Store 02 has N_REP 0 and is left out as long as other stores have a position; store 01, not
    // added here, comes first.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0).At(1).TextView(), "01");
    EXPECT_EQ(list.At(1).At(1).TextView(), "03");
    EXPECT_EQ(Text(list.At(1).At(2)), "Магазин");
    // With no report positions every store is listed in order.
    for (Table(27).GoTop(false); !Table(27).IsEof(); Table(27).Skip(1, false))
        Table(27).PutTextByName("N_REP", "0");
    Table(27).Flush();
    ASSERT_TRUE(CStoreEvents::ListForReport(list));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(2).At(0).ToInt(), 3);
    // Store 02 was given no S_REP, and its text in the list is the code, not S_NAME.
    EXPECT_EQ(list.At(1).At(2).TextView(), "02");
    // The starting value shows whether the lookup writes the firm: for the unknown store 09 both
    // results must become empty.
    std::string name, firm = "keep";
    // Only the first two characters count as the store code.
    CStoreEvents::Lookup("03xx", name, &firm);
    EXPECT_EQ(Cp1251ToUtf8(name), "Третий");
    CStoreEvents::Lookup("09", name, &firm);
    EXPECT_EQ(name, "");
    EXPECT_EQ(firm, "");
}

TEST_F(FirmsTest, ClientNameByCode)
{
    CDbUseSet use(31, 2);
    ASSERT_TRUE(use.Open());
    AppendRow(Table(31), {{"C_CODE", "20001"}, {"C_NAME", "Покупатель"}, {"L_CODE", "00007"}});
    AppendRow(Table(31), {{"C_CODE", "10001"}, {"C_NAME", "Поставщик"}});
    const uint32_t record = Table(31).GetRecNo();
    CValue org = CValue::FromString("x");
    EXPECT_EQ(Cp1251ToUtf8(CClientEvents::NameByCode("20001", &org)), "Покупатель");
    EXPECT_EQ(org.TextView(), "00007");
    // The lookup has to leave order and record as they were, so client 20001 is found while the
    // table stays on 10001.
    EXPECT_EQ(Table(31).GetOrder(), 2);
    EXPECT_EQ(Table(31).GetRecNo(), record);
    EXPECT_EQ(CClientEvents::NameByCode("29999", &org), "");
    EXPECT_EQ(org.TextView(), ""); // made blank
    // An empty code is not a miss: it gives Поставщик, the name of the row added last, and the
    // second argument may be null.
    EXPECT_EQ(Cp1251ToUtf8(CClientEvents::NameByCode("", nullptr)), "Поставщик");
}

} // namespace
