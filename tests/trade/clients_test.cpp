// New clients: the code from the supplier or buyer counter, the name and organisation from the
// pick in window 28, dropped without a pick or at the counter's limit.
#include "core/eval.h"
#include "core/names.h"
#include "tests/trade/docs_fixture.h"
#include "trade/clients.h"
#include "trade/tradevars.h"

namespace {

class ClientsTest : public CDocsFixture {
protected:
    CDbTable& Clients() { return Table(31); }
    // Queues the answer window 28 will give: organisation code, name and form, in that order. The
    // name and form are turned into code page 1251, as the program's own texts are.
    void QueuePick(const char* code, const char* name, const char* form)
    {
        m_services.QueueSelection(28, {CValue::FromString(code), CValue::FromString(Utf8ToCp1251(name).c_str()),
                                       CValue::FromString(Utf8ToCp1251(form).c_str())});
    }
    // Counts only rows not marked deleted, since a dropped client may leave its row behind. It
    // moves the table to its end, so read the current record before calling it.
    int LiveRows()
    {
        int n = 0;
        for (Clients().GoTop(false); !Clients().IsEof(); Clients().Skip(1, false))
            n += !Clients().IsDeleted();
        return n;
    }
};

TEST_F(ClientsTest, CodesBySideAndTheNameFromThePickedOrganisation)
{
    CTradeVars::SetIsTo(true);
    // The spaces around the name are trimmed and the form goes in front with one space between: "
    // Ромашка " with "ООО" becomes "ООО Ромашка".
    QueuePick("00007", "  Ромашка ", "ООО");
    ASSERT_TRUE(Clients().Append(false, false, nullptr, nullptr));
    ASSERT_TRUE(Clients().Flush());
    EXPECT_EQ(Get(Clients(), Clients().GetRecNo(), "C_CODE"), "10001");
    EXPECT_EQ(Get(Clients(), Clients().GetRecNo(), "C_NAME"), "ООО Ромашка");
    EXPECT_EQ(Get(Clients(), Clients().GetRecNo(), "L_CODE"), "00007");
    ASSERT_EQ(m_services.Calls("select").size(), 1u);
    EXPECT_EQ(m_services.Calls("select")[0].window, 28);

    // A buyer, picked through window 32 while it is open; an organisation without a form.
    CTradeVars::SetIsTo(false);
    m_services.m_open.insert(32);
    // The pick is still queued for window 28, though the request now goes through window 32. The
    // empty form must leave no space before the name.
    QueuePick("00008", "Иванов", "");
    ASSERT_TRUE(Clients().Append(false, false, nullptr, nullptr));
    ASSERT_TRUE(Clients().Flush());
    EXPECT_EQ(Get(Clients(), Clients().GetRecNo(), "C_CODE"), "20001");
    EXPECT_EQ(Get(Clients(), Clients().GetRecNo(), "C_NAME"), "Иванов");
    ASSERT_EQ(m_services.Calls("call").size(), 1u);
    EXPECT_EQ(m_services.Calls("call")[0].other, 32);
    QueuePick("00009", "Петров", "");
    ASSERT_TRUE(Clients().Append(false, false, nullptr, nullptr));
    // The code is there right after Append, before any flush, and the buyers' counter has moved on
    // by one.
    EXPECT_EQ(Get(Clients(), Clients().GetRecNo(), "C_CODE"), "20002");
}

TEST_F(ClientsTest, NoPickDropsTheClient)
{
    m_services.QueueCancel(28);
    EXPECT_FALSE(Clients().Append(false, false, nullptr, nullptr));
    EXPECT_EQ(LiveRows(), 0);
}

TEST_F(ClientsTest, TheCounterAtItsLimitRefusesTheClient)
{
    // A client code is the side's digit and four digits of the counter, as in 20001, so after 9999
    // there is no number left to give.
    AppendRow(Table(17), {{"D_CODE", "POK"}, {"D_LAST", "9999"}});
    // With a pick ready, the refusal can only come from the counter, not from a missing choice.
    QueuePick("00007", "Ромашка", "");
    EXPECT_FALSE(Clients().Append(false, false, nullptr, nullptr));
    EXPECT_EQ(LiveRows(), 0);
    ASSERT_FALSE(m_desktop.ui.Messages().empty());
    EXPECT_EQ(m_desktop.ui.Messages().back().id, 538);
}

TEST_F(ClientsTest, InitialValuesAreKeptWithoutAPick)
{
    CValue values;
    // Given initial values stand in for the pick: the second becomes the name, while the code
    // still comes from the counter and not from the "x" in the first.
    values.MakeArray(2);
    values.At(0) = CValue::FromString("x");
    values.At(1) = CValue::FromString(Utf8ToCp1251("Заданный").c_str());
    ASSERT_TRUE(Clients().Append(false, false, nullptr, &values));
    ASSERT_TRUE(Clients().Flush());
    EXPECT_EQ(Get(Clients(), Clients().GetRecNo(), "C_CODE"), "20001");
    EXPECT_EQ(Get(Clients(), Clients().GetRecNo(), "C_NAME"), "Заданный");
    // No pick was queued, and the selection window must not even be asked for.
    EXPECT_TRUE(m_services.Calls("select").empty());
}

} // namespace
