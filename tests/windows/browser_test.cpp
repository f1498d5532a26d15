// Window 6, the browser of any DBF, over a temporary table: its columns, caption and rows, the
// index files chosen through it, deleted rows and the append from another file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/dbfileops.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/names.h"
#include "tests/windows/engine_fixture.h"
#include "tests/windows/prompt_services.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "xbase/codepage.h"

namespace {

struct CGoods {
    const char* name;
    double qty;
    bool deleted;
};

class BrowserTest : public EngineTest {
protected:
    static constexpr int kAnyFile = 10;

    BrowserTest() : m_services(*m_objects)
    {
        RegisterSystemWindows();
        SetWindowServices(&m_services);
        // Table 10 has no file name: every open of a set with it asks for the file.
        CDbTableDef def;
        def.number = kAnyFile;
        def.alias = "ANYFILE";
        def.description = "ANYFILE";
        EXPECT_TRUE(GetTableByNumber(kAnyFile)->Define(def));
        MakeDbf("GOODS.DBF", {{"Гвозди", 5, false}, {"Болты", 2, true}, {"Шайбы", 7, false}});
    }
    ~BrowserTest() override
    {
        SetWindowServices(m_objects.get());
        RegisterWinHandler(1, nullptr);
        RegisterWinHandler(6, nullptr);
    }

    // A DBF of NAME C(10), QTY N(5), DAY D, FLAG L with the rows given; GOODS.DBF also gets GOODS.NTX on
    // NAME, left closed.
    void MakeDbf(const std::string& file, const std::vector<CGoods>& rows)
    {
        ASSERT_TRUE(CreateTableFromStructure(
            Path(file), TableStructure({{"NAME", "C", 10}, {"QTY", "N", 5}, {"DAY", "D", 8}, {"FLAG", "L", 1}}),
            false));
        CDbTable t;
        ASSERT_TRUE(t.Open(Path(file), "GOODS", false, false, 0));
        for (const CGoods& row : rows) {
            ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
            t.PutText(0, Utf8ToCp1251(row.name));
            t.PutDouble(1, row.qty);
            ASSERT_TRUE(t.Flush());
            if (row.deleted) {
                ASSERT_TRUE(t.Delete());
            }
        }
        if (file == "GOODS.DBF") {
            ASSERT_TRUE(t.CreateIndex(Path("GOODS.NTX").c_str(), "NAME", false));
        }
        t.Close();
    }
    bool OpenBrowser(const std::string& file = "GOODS.DBF")
    {
        Build();
        m_ui.AnswerFile(Path(file));
        return Open(6);
    }
    CTblWin* Browser() { return dynamic_cast<CTblWin*>(Win(6)); }
    CDbTable& AnyFile() { return *GetTableByNumber(kAnyFile); }
    void Command(int id) { Win(6)->OnMenuCommand(id, false); }
    std::string Prompt(size_t i) const { return Cp1251ToUtf8(m_services.prompts.at(i)); }

    CPromptServices m_services;
};

TEST_F(BrowserTest, OneColumnPerFieldThePathAsCaptionAndTheRowsByCount)
{
    ASSERT_TRUE(OpenBrowser());
    CTblWin* w = Browser();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<CTableBrowserWinHandler*>(w->Handler()), nullptr);
    ASSERT_EQ(w->ColumnCount(), 5); // the marker and the four fields
    const std::vector<std::tuple<std::string, int, bool>> expected = {
        {"NAME", 10, true}, {"QTY", 5, true}, {"DAY", 8, true}, {"FLAG", 5, true}};
    for (int i = 1; i < 5; ++i) {
        const CTblCol& c = w->Columns()[size_t(i)];
        EXPECT_EQ(c.m_title, std::get<0>(expected[size_t(i - 1)]));
        // Widths in characters: the larger of the name's length (and one) and the field's width.
        EXPECT_EQ(c.m_displayWidth, std::get<1>(expected[size_t(i - 1)]));
        EXPECT_TRUE(c.m_editable);
        EXPECT_EQ(c.m_columnNumber, i);
    }
    EXPECT_TRUE(w->m_widthsInCharacters); // the headless view converts nothing
    EXPECT_EQ(Cp1251ToUtf8(w->m_caption), Path("GOODS.DBF"));
    EXPECT_EQ(w->GetRowCount(), 3); // deleted records shown at first
    EXPECT_TRUE(GetVariable(SysVars().SetDel).ToLogical());

    // 33006 toggles the deleted rows.
    Command(33006);
    EXPECT_EQ(w->GetRowCount(), 2);
    EXPECT_FALSE(GetVariable(SysVars().SetDel).ToLogical());
    Command(33006);
    EXPECT_EQ(w->GetRowCount(), 3);
}

TEST_F(BrowserTest, NoFileChosenOpensNothing)
{
    Build();
    m_ui.AnswerCancel();
    EXPECT_FALSE(Open(6));
    EXPECT_FALSE(Win(6)->m_open);
    EXPECT_FALSE(AnyFile().IsTableOpen());
}

TEST_F(BrowserTest, IndexFilesChosenOpenedAndMadeThenStepped)
{
    ASSERT_TRUE(OpenBrowser());
    CDbTable& t = AnyFile();
    ASSERT_EQ(t.GetIndexCount(), 0);

    // The next index file exists: proposed, and opened without a key.
    m_ui.AnswerFile(Path("GOODS.NTX"));
    Command(33003);
    EXPECT_EQ(m_ui.LastFileRequest().name, Path("GOODS.NTX"));
    EXPECT_EQ(t.GetIndexCount(), 1);
    EXPECT_TRUE(m_services.prompts.empty());

    // A new name asks the key (starting from the last one) and makes the file.
    for (auto [file, key] : {std::pair{"GOODS_.NTX", "QTY"}, std::pair{"GOODS__.NTX", "DTOS(DAY)"}}) {
        m_ui.AnswerFile(Path(file));
        m_services.AnswerText(key);
        Command(33003);
        EXPECT_TRUE(std::filesystem::exists(Path(file))) << file;
    }
    EXPECT_EQ(t.GetIndexCount(), 3);
    EXPECT_EQ(t.GetOrder(), 3);
    ASSERT_EQ(m_services.prompts.size(), 2u);
    EXPECT_EQ(Prompt(0), "Ключевое выражение");
    EXPECT_EQ(m_services.starts, (std::vector<std::string>{"", "QTY"}));

    // An open one: the question; Нет makes it the order.
    m_ui.AnswerFile(Path("GOODS.NTX"));
    m_ui.AnswerNo();
    Command(33003);
    ASSERT_FALSE(m_ui.Questions().empty());
    EXPECT_EQ(Cp1251ToUtf8(m_ui.Questions().back().text), "Этот индекс открыт!\nИзменить его?");
    EXPECT_EQ(t.GetOrder(), 1);
    EXPECT_EQ(m_services.prompts.size(), 2u);
    // Да asks a new key, starting from the index's own.
    m_ui.AnswerFile(Path("GOODS_.NTX"));
    m_ui.AnswerYes();
    m_services.AnswerCancel();
    Command(33003);
    ASSERT_EQ(m_services.starts.size(), 3u);
    EXPECT_EQ(m_services.starts[2], "QTY");

    // 33004 steps through the orders and back to the natural one.
    t.SetOrder(0);
    std::vector<int> orders;
    for (int i = 0; i < 5; ++i) {
        Command(33004);
        orders.push_back(t.GetOrder());
    }
    EXPECT_EQ(orders, (std::vector<int>{1, 2, 3, 0, 1}));
    EXPECT_EQ(Browser()->GetRowCount(), 3);
}

TEST_F(BrowserTest, AKeyThatDoesNotCompileMakesNoIndex)
{
    ASSERT_TRUE(OpenBrowser());
    const size_t messages = m_ui.Messages().size();
    m_ui.AnswerFile(Path("NEW.NTX"));
    m_services.AnswerText("QTY +");
    Command(33003);
    ASSERT_EQ(m_ui.Messages().size(), messages + 1); // the table layer says why
    EXPECT_EQ(Cp1251ToUtf8(m_ui.Messages().back().text), "Ошибка в выражении:\nQTY +");
    EXPECT_EQ(AnyFile().GetIndexCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("NEW.NTX")));
    EXPECT_EQ(Browser()->GetRowCount(), 3);
}

TEST_F(BrowserTest, AppendFromAnotherFileWithAFilter)
{
    MakeDbf("OTHER.DBF", {{"Винты", 9, false}, {"Гайки", 1, false}, {"Скобы", 4, true}});
    ASSERT_TRUE(OpenBrowser());
    m_ui.AnswerFile(Path("OTHER.DBF"));
    m_services.AnswerText("QTY > 3");
    Command(33005);
    EXPECT_EQ(Prompt(0), "Фильтр");
    CDbTable& t = AnyFile();
    ASSERT_EQ(t.GetRecordCount(), 5u);
    EXPECT_EQ(Browser()->GetRowCount(), 5); // reloaded
    t.GoTo(4, false);
    EXPECT_EQ(t.GetTrimmedTextByName("NAME"), Utf8ToCp1251("Винты"));
    EXPECT_FALSE(t.IsDeleted());
    t.GoTo(5, false);
    EXPECT_EQ(t.GetTrimmedTextByName("NAME"), Utf8ToCp1251("Скобы"));
    EXPECT_TRUE(t.IsDeleted()); // the mark comes along

    // The next append starts from the last filter; one that does not compile appends nothing.
    m_ui.AnswerFile(Path("OTHER.DBF"));
    m_services.AnswerText("QTY >");
    Command(33005);
    EXPECT_EQ(m_services.starts.back(), "QTY > 3");
    EXPECT_EQ(t.GetRecordCount(), 5u);
    // Cancel at the filter appends nothing either.
    m_ui.AnswerFile(Path("OTHER.DBF"));
    m_services.AnswerCancel();
    Command(33005);
    EXPECT_EQ(t.GetRecordCount(), 5u);
}

} // namespace
