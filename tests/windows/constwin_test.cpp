// Window 23 over the seed's rows: the constants of the group `_UD`, their values evaluated anew at
// every open, blank with `D_Empty`, and new constants numbered 10 past the group's last, refused
// with 538 when the number no longer fits its field.
#include "windows/constwin.h"

#include "core/msg.h"
#include "shell/consts.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/syswins.h"

namespace {

constexpr const char* kGroup = "000001";

class ConstWinTest : public TblWinTest {
protected:
    ConstWinTest()
    {
        Define(18, "CONSTS", "WORK/CONSTS", 1, std::make_unique<CConstEvents>(), /*open=*/false);
        Define(19, "CONSTVAL", "WORK/CONSTVAL", 1, nullptr, /*open=*/false);
        RegisterSystemWindows();
        GetVariable(SysVars()._UD).SetText(kGroup);
        GetVariable(SysVars().D_Empty).SetLogical(false);
    }
    ~ConstWinTest() override { RegisterWinHandler(23, nullptr); }

    void AddConst(const std::string& code, const std::string& subCode, const std::string& formula)
    {
        AddRow(18, {{"CODE", code}, {"SCODE", subCode}, {"FML", formula}, {"NAME", "c" + subCode}});
    }
    CTblWin* Open23()
    {
        Build();
        if (!Open(23))
            return nullptr;
        return dynamic_cast<CTblWin*>(Win(23));
    }
    // The value column of row n as the handler gives it.
    static CValue Value(CTblWin& w, int row)
    {
        w.GoToRow(row);
        CValue v;
        w.Handler()->GetColumnText(CConstWinHandler::kValueCode, v);
        return v;
    }
    static std::vector<std::string> SubCodes(CTblWin& w)
    {
        std::vector<std::string> out;
        for (int i = 0; i < w.GetRowCount(); ++i) {
            w.GoToRow(i);
            out.push_back(GetTableByNumber(18)->GetTrimmedTextByName("SCODE"));
        }
        return out;
    }
};

TEST_F(ConstWinTest, TheGroupsConstantsAreEvaluatedAnewAtEveryOpenAndBlankWithDEmpty)
{
    AddConst(kGroup, "0010", "6*7");
    AddConst(kGroup, "0020", "'abc'");
    AddConst("000002", "0010", "1");
    // A value cached before the formula changed.
    AddRow(19, {{"CODE", kGroup}, {"SCODE", "0010"}, {"TYPE", "N"}, {"VALUE", "1.000000"}});
    CTblWin* w = Open23();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SubCodes(*w), (std::vector<std::string>{"0010", "0020"}));
    EXPECT_EQ(Value(*w, 0).ToDouble(), 42);
    EXPECT_EQ(Value(*w, 1).TextView(), "abc");
    EXPECT_EQ(dynamic_cast<CConstEvents*>(GetTableByNumber(18)->Events())->m_group, kGroup);
    w->Close();

    GetVariable(SysVars().D_Empty).SetLogical(true);
    w = Open23();
    ASSERT_NE(w, nullptr);
    const CValue number = Value(*w, 0), text = Value(*w, 1);
    EXPECT_TRUE(number.IsNumeric());
    EXPECT_EQ(number.ToDouble(), 0);
    EXPECT_TRUE(text.IsString());
    EXPECT_EQ(std::string(text.TextView()).find_first_not_of(' '), std::string::npos);
    // Nothing is stored through the value column.
    CValue value;
    const CValue typed = CValue::FromCString("5");
    w->Handler()->AccessColumnValue(CConstWinHandler::kValueCode, value, &typed, true);
    w->Close();
    GetVariable(SysVars().D_Empty).SetLogical(false);
    w = Open23();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Value(*w, 0).ToDouble(), 42);
}

TEST_F(ConstWinTest, NewConstantsAreNumberedTenPastTheLastAndRefusedWhenTheyNoLongerFit)
{
    CTblWin* w = Open23();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->AddRows(1, false, false, false)); // an empty group
    EXPECT_EQ(SubCodes(*w), (std::vector<std::string>{"0010"}));
    w->Close();

    AddConst(kGroup, "0070", "1");
    w = Open23();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->AddRows(1, false, false, false));
    EXPECT_EQ(SubCodes(*w), (std::vector<std::string>{"0010", "0070", "0080"}));
    w->Close();

    AddConst(kGroup, "9990", "1");
    w = Open23();
    ASSERT_NE(w, nullptr);
    const int rows = w->GetRowCount();
    m_ui.ClearRecords();
    EXPECT_FALSE(w->AddRows(1, false, false, false));
    ASSERT_EQ(m_ui.Messages().size(), 1u);
    EXPECT_EQ(m_ui.Messages()[0].id, 538);
    EXPECT_EQ(w->GetRowCount(), rows);
    EXPECT_EQ(SubCodes(*w), (std::vector<std::string>{"0010", "0070", "0080", "9990"}));
}

} // namespace
