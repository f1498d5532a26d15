// The journal window of the seed over the trade application and the window engine: Enter on the
// type column of a stock count or a cash-register report asks its question, runs the operation and
// reloads the journal; "Нет", a document another user holds and a pseudo document change nothing.
#include <string>
#include <vector>

#include "core/names.h"
#include "shell/sinks.h"
#include "host/testing/scripted_tableview.h"
#include "shell/winservices.h"
#include "tests/trade/lines_fixture.h"
#include "trade/tradevars.h"
#include "tradewin/journalwin.h"
#include "windows/tblwin.h"
#include "windows/windesc.h"
#include "windows/winobjects.h"

namespace {

constexpr int kTypeColumn = 1; // "Вид"

std::string Cell(const CValue& value)
{
    std::string text(value.TextView());
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The sinks of the window tables, registered before the application opens them.
struct CWindowSinksFirst {
    CWindowSinksFirst() { RegisterWindowSinks(); }
    ~CWindowSinksFirst()
    {
        RegisterTableEvents(6, nullptr);
        RegisterTableEvents(7, nullptr);
    }
};

class JournalTest : private CWindowSinksFirst, public CLinesFixture {
protected:
    JournalTest()
    {
        RegisterScriptedTableView(m_desktop.frames);
        m_desktop.frames.SetMdiClientRect({0, 0, 1200, 900});
        m_objects = InstallWindowEngine(m_app);
        RegisterTradeWindows();
        EXPECT_TRUE(m_objects->BuildWindows());
        CTradeVars::SetT_SCODE("01");
        AddItem("000123", 9);
        AddItem("000456", 7);
        AddLot("01038001", "01", "000123", 10);
        AddLot("01038002", "01", "000456", 3);
    }
    ~JournalTest() override
    {
        m_objects->CloseOpenWindows();
        m_objects->DeleteWindows();
        m_objects.reset();
        SetWindowServices(&m_desktop.windows);
    }

    CTblWin* Journal()
    {
        EXPECT_TRUE(m_objects->OpenWindow(CJournalWinHandler::kWindow, nullptr, false));
        return dynamic_cast<CTblWin*>(m_app.GetWindow(CJournalWinHandler::kWindow));
    }
    // The journal's rows as "number type", in the window's order.
    static std::vector<std::string> Rows(CTblWin& w)
    {
        std::vector<std::string> out;
        for (int row = 0; row < w.GetRowCount(); ++row) {
            w.GoToRow(row);
            CValue number, type;
            w.GetCell(number, 0);
            w.GetCell(type, kTypeColumn);
            out.push_back(Cell(number) + " " + Cell(type));
        }
        return out;
    }
    // Enter on the type column of the row of `number`.
    void EnterOnType(CTblWin& w, const std::string& number)
    {
        const auto rows = Rows(w);
        for (size_t row = 0; row < rows.size(); ++row)
            if (rows[row].rfind(number, 0) == 0) {
                w.GoToRow(int(row));
                w.m_col = kTypeColumn;
                w.EditCell(false);
                return;
            }
        ADD_FAILURE() << "no row " << number;
    }
    std::vector<int> AskedIds() const
    {
        std::vector<int> ids;
        for (const CAskedQuestion& q : m_desktop.ui.Questions())
            if (!CTestDesktop::IsLoginQuestion(q))
                ids.push_back(q.id);
        return ids;
    }
    std::string Holder(uint32_t record)
    {
        CDbTable& d = Table(33);
        d.GoTo(record, false);
        return d.GetTrimmedTextByName("U_CODE");
    }
    bool HasDoc(uint32_t record)
    {
        CDbTable& d = Table(33);
        d.GoTo(record, false);
        return !d.IsEof() && !d.IsDeleted();
    }
    // The live headers of a party: "type lines" joined by " | ".
    std::string Results(const std::string& party)
    {
        CDbTable& d = Table(33);
        std::vector<std::string> numbers;
        for (d.GoTop(false); !d.IsEof(); d.Skip(1, false))
            if (!d.IsDeleted() && d.GetTrimmedTextByName("D_FROM") == party
                && d.GetTrimmedTextByName("D_NUM").find('.') == std::string::npos)
                numbers.push_back(d.GetTrimmedTextByName("D_NUM") + " " + d.GetTrimmedTextByName("D_TYPE"));
        std::string out;
        for (const std::string& n : numbers)
            out += (out.empty() ? "" : " | ") + n.substr(9) + " [" + DocLines(n.substr(0, 8)) + "]";
        return out;
    }

    std::unique_ptr<CWindowObjects> m_objects;
};

// Enter on a count's type asks 887; "Да" settles it: the surplus receipt and the shortage
// write-off are made, the count goes, and the reloaded journal shows the results instead of it.
TEST_F(JournalTest, EnterOnACountsTypeSettlesItAfterItsQuestion)
{
    const uint32_t count = AddSource("01038010", "2C", "Пересчёт", {{"000123", 12}, {"000456", 1}});
    CTblWin* w = Journal();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Rows(*w).size(), 3u); // the count beside the store's two pseudo documents
    m_desktop.ui.AnswerYes();
    EnterOnType(*w, "01038010");
    EXPECT_EQ(AskedIds(), std::vector<int>{887});
    EXPECT_FALSE(HasDoc(count));
    EXPECT_EQ(DocLines("01038010"), "");
    EXPECT_EQ(Results("10000"), "11 [01 000123 2 ]");
    EXPECT_EQ(Results("0"), "20 [01 000456 2 0103800201]");
    EXPECT_TRUE(w->m_reloadPending);
    w->Refresh(); // the idle refresh of the active window
    const auto rows = Rows(*w);
    EXPECT_EQ(rows.size(), 4u) << testing::PrintToString(rows);
    for (const std::string& row : rows)
        EXPECT_EQ(row.find("01038010"), std::string::npos) << row;
}

// Enter on a cash-register report's type asks 809; "Да" posts it: a report of returns only becomes
// a return "12" and goes.
TEST_F(JournalTest, EnterOnAReportsTypePostsItAfterItsQuestion)
{
    const uint32_t report = AddSource("01038011", "2K", "Касса", {{"000123", -2}});
    CTblWin* w = Journal();
    ASSERT_NE(w, nullptr);
    m_desktop.ui.AnswerYes();
    EnterOnType(*w, "01038011");
    EXPECT_EQ(AskedIds(), std::vector<int>{809});
    EXPECT_FALSE(HasDoc(report));
    EXPECT_EQ(Results("20000"), "12 [01 000123 2 ]");
}

// "Нет", a document another user holds and a pseudo document: nothing is made, and the user lock
// the edit took is given back.
TEST_F(JournalTest, NoAnotherUsersDocumentAndAPseudoDocumentChangeNothing)
{
    const uint32_t count = AddSource("01038010", "2C", "Пересчёт", {{"000123", 12}});
    const uint32_t held = AddSource("01038011", "2K", "Касса", {{"000123", -2}});
    Table(33).GoTo(held, false);
    Table(33).PutValueByName("U_CODE", CValue::FromString("77"));
    ASSERT_TRUE(Table(33).Flush());
    CTblWin* w = Journal();
    ASSERT_NE(w, nullptr);

    m_desktop.ui.AnswerNo();
    EnterOnType(*w, "01038010");
    EXPECT_EQ(AskedIds(), std::vector<int>{887});
    EXPECT_TRUE(HasDoc(count));
    EXPECT_EQ(DocLines("01038010"), "01 000123 12 ");
    EXPECT_EQ(Holder(count), "");
    EXPECT_EQ(Results("10000"), "");

    m_desktop.ui.ClearRecords();
    EnterOnType(*w, "01038011");
    EXPECT_TRUE(AskedIds().empty());
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 819);
    EXPECT_TRUE(HasDoc(held));
    EXPECT_EQ(Holder(held), "77");
    EXPECT_EQ(Results("20000"), "");

    m_desktop.ui.ClearRecords();
    EnterOnType(*w, "0103..");
    ASSERT_EQ(m_desktop.ui.Messages().size(), 1u);
    EXPECT_EQ(m_desktop.ui.Messages()[0].id, 805);
    EXPECT_FALSE(w->m_reloadPending);
}

} // namespace
