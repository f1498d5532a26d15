// The services of the running program: the menus built from the seed give the document types'
// names; a window that is not open answers as none; selections, opens and the value prompt go to
// the window services the program installed.
#include "tests/trade/trade_fixture.h"

#include <vector>

#include "shell/winservices.h"
#include "trade/appservices.h"
#include "trade/doctypes.h"
#include "xbase/codepage.h"

namespace {

using AppServicesTest = CTradeFixture;

TEST_F(AppServicesTest, TypeNamesComeFromTheSeedsPopupTen)
{
    CAppTradeServices services;
    CTradeServicesScope scope(services);
    ASSERT_TRUE(services.HasPopup(10));
    const auto items = services.PopupItems(10);
    ASSERT_EQ(items.size(), 17u);
    EXPECT_EQ(items.front().id, 33300);
    bool found = false;
    EXPECT_EQ(Cp1251ToUtf8(DocTypeName("22", &found)), "22 Продажа");
    EXPECT_TRUE(found);
    EXPECT_EQ(Cp1251ToUtf8(DocTypeName("2K")), "2K Отчет кассы");
    EXPECT_FALSE(services.HasPopup(99));
    EXPECT_FALSE(services.IsWindowOpen(34));
    EXPECT_EQ(services.OpenerOf(39), 0);
    EXPECT_EQ(services.WindowNumber(CValue::FromInt(5)), 0);
    EXPECT_FALSE(services.SelectInWindow(28, CValue::FromString("00000")));
}

// Window services that note each request and answer as the test says.
class CNotingWindows : public CWindowServices {
public:
    bool BuildWindows() override { return true; }
    void RebuildWindows(int) override {}
    bool OpenWindow(int number, CDataWin* caller, bool modal) override
    {
        opened.push_back(number);
        openCaller = caller;
        openModal = modal;
        return answer;
    }
    bool SelectInWindow(int number, const CValue* parameter, bool autoPick) override
    {
        selected.push_back(number);
        parameters.push_back(parameter ? CValue(*parameter) : CValue());
        autoPicks.push_back(autoPick);
        return answer;
    }
    bool SetCargo(int, const CValue&) override { return true; }
    void PrintWindow(CDataWin*, bool, bool, bool, const char*) override {}
    bool PromptValue(const CPromptRequest& request) override
    {
        prompts.push_back(request);
        if (answer && request.value)
            *request.value = reply;
        return answer;
    }
    void EditText(CDataWin*, const char*, bool) override {}
    void CloseOpenWindows() override {}
    void SaveLayouts() override {}
    void DeleteWindows() override {}

    bool answer = true;
    CValue reply;
    std::vector<int> opened, selected;
    std::vector<CValue> parameters;
    std::vector<bool> autoPicks;
    std::vector<CPromptRequest> prompts;
    CDataWin* openCaller = nullptr;
    bool openModal = true;
};

class CInstalledWindows {
public:
    explicit CInstalledWindows(CWindowServices& services) : m_previous(WindowServices())
    {
        SetWindowServices(&services);
    }
    ~CInstalledWindows() { SetWindowServices(m_previous); }

private:
    CWindowServices* m_previous;
};

TEST_F(AppServicesTest, SelectionsOpensAndPromptsGoToTheWindowServices)
{
    CAppTradeServices services;
    CNotingWindows windows;
    CInstalledWindows installed(windows);

    EXPECT_TRUE(services.SelectInWindow(28, CValue::FromString("00000")));
    // A call from a window that is not open is a selection of its own.
    EXPECT_TRUE(services.CallWindow(31, 28, CValue()));
    ASSERT_EQ(windows.selected, (std::vector<int>{28, 28}));
    EXPECT_EQ(std::string(windows.parameters[0].TextView()), "00000");
    EXPECT_TRUE(windows.parameters[1].IsNil()); // no initial value: the window's own key
    EXPECT_EQ(windows.autoPicks, (std::vector<bool>{false, false}));

    EXPECT_TRUE(services.OpenWindow(40, 33));
    EXPECT_EQ(windows.opened, std::vector<int>{40});
    EXPECT_EQ(windows.openCaller, nullptr); // window 33 is not open
    EXPECT_FALSE(windows.openModal);

    // The prompt asks for the kind of the value it is given, and hands the input back.
    windows.reply = CValue::FromDateKey("20260320");
    CValue date = CValue::FromDateKey("20260314");
    EXPECT_TRUE(services.PromptValue("Date", date, 8, 0));
    ASSERT_EQ(windows.prompts.size(), 1u);
    EXPECT_EQ(windows.prompts[0].prompt, "Date");
    EXPECT_EQ(windows.prompts[0].type, 'D');
    EXPECT_EQ(windows.prompts[0].width, 8);
    EXPECT_EQ(date.ToDateKey(), "20260320");
    CValue amount = CValue::FromNumber(5, 12, 2);
    windows.answer = false;
    EXPECT_FALSE(services.PromptValue("Sum", amount, 12, 2));
    EXPECT_EQ(windows.prompts[1].type, 'N');
    EXPECT_EQ(windows.prompts[1].decimals, 2);
    EXPECT_EQ(amount.ToDouble(), 5);
    EXPECT_FALSE(services.SelectInWindow(28, CValue()));
}

} // namespace
