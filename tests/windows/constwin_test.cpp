// Window 23 over the seed's rows: the constants of the group `_UD`, their values evaluated anew at
// every open, blank with `D_Empty`, and new constants numbered 10 past the group's last, refused
// with 538 when the number no longer fits its field. The main menu reaches it through the groups
// (window 24), whose Enter opens the chosen group's constants.
#include "windows/constwin.h"

#include "core/msg.h"
#include "shell/consts.h"
#include "shell/nodes.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/syswins.h"
#include "windows/wincmd.h"

namespace {

constexpr const char* kGroup = "000001";

class ConstWinTest : public TblWinTest {
protected:
    ConstWinTest()
    {
        Define(18, "CONSTS", "WORK/CONSTS", 1, std::make_unique<CConstEvents>(), /*open=*/false);
        Define(19, "CONSTVAL", "WORK/CONSTVAL", 1, nullptr, /*open=*/false);
        Define(11, "MAINMENU", "MAINMENU", 1, nullptr, /*open=*/false);
        Define(13, "NODES", "NODES", 2, std::make_unique<CNodeEvents>(), /*open=*/false);
        RegisterSystemWindows();
        GetVariable(SysVars()._UD).SetText(kGroup);
        GetVariable(SysVars().D_Empty).SetLogical(false);
    }
    ~ConstWinTest() override
    {
        for (int n : {1, 6, 9, 23})
            RegisterWinHandler(n, nullptr);
    }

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

// A formula changed in the window shows its new value at once, not the one cached for the old
// one, whether the engine tells the handler before the store (the in-place editor) or after it.
TEST_F(ConstWinTest, AnEditedFormulaShowsItsNewValue)
{
    AddConst(kGroup, "0010", "1");
    AddConst(kGroup, "0020", "");
    CTblWin* w = Open23();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Value(*w, 0).ToDouble(), 1);
    EXPECT_TRUE(Value(*w, 1).IsNil()); // no formula, no value
    struct {
        int row;
        bool toldFirst;
        const char* formula;
        double value;
    } edits[] = {{0, false, "2*21", 42}, {0, true, "5+5", 10}, {1, true, "7", 7}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.formula);
        w->GoToRow(e.row);
        if (e.toldFirst)
            w->Handler()->OnCellEdited();
        ASSERT_TRUE(w->PutCellText(3, e.formula, false, true)); // the formula column
        if (!e.toldFirst)
            w->Handler()->OnCellEdited();
        EXPECT_EQ(Value(*w, e.row).ToDouble(), e.value);
    }
}

// Главное меню → «Константы» lists the groups; Enter on one opens its constants under its code.
TEST_F(ConstWinTest, TheMainMenuReachesAGroupsConstantsThroughTheGroups)
{
    AddRow(13, {{"NODE", kGroup}, {"N_NAME", "first"}});
    AddRow(13, {{"NODE", "000002"}, {"N_NAME", "second"}});
    AddConst(kGroup, "0010", "6*7");
    AddConst("000002", "0010", "'two'");
    AddConst("000002", "0020", "1+1");
    GetVariable(SysVars()._UD).SetText("");
    GetVariable(SysVars().D_Empty).SetLogical(true);
    Build();
    ASSERT_TRUE(Open(1));
    auto* menu = dynamic_cast<CTblWin*>(Win(1));
    ASSERT_NE(menu, nullptr);
    int item = -1;
    for (int i = 0; i < menu->GetRowCount(); ++i) {
        menu->GoToRow(i);
        const CValue* row = menu->ColumnRowArray();
        if (row && Cp1251ToUtf8(std::string(row->At(0).TextView())) == "Константы")
            item = i;
    }
    ASSERT_GE(item, 0);
    menu->GoToRow(item);
    FrameOf(1)->Events().OnFrameCommand(CommandId(kWcEnter));
    Drain();
    auto* groups = dynamic_cast<CTblWin*>(Win(24));
    ASSERT_TRUE(groups && groups->m_open && FrameOf(24));
    ASSERT_EQ(groups->GetRowCount(), 2);
    groups->GoToRow(1);
    FrameOf(24)->Events().OnFrameCommand(CommandId(kWcEnter));
    Drain();
    CTblWin* w = dynamic_cast<CTblWin*>(Win(23));
    ASSERT_TRUE(w && w->m_open && FrameOf(23));
    EXPECT_EQ(GetVariable(SysVars()._UD).TextView(), "000002");
    EXPECT_EQ(SubCodes(*w), (std::vector<std::string>{"0010", "0020"}));
    EXPECT_EQ(Value(*w, 0).TextView(), "two"); // shown, not blank
    EXPECT_EQ(Value(*w, 1).ToDouble(), 2);
    // A new constant goes into the chosen group.
    ASSERT_TRUE(w->AddRows(1, false, false, false));
    EXPECT_EQ(SubCodes(*w), (std::vector<std::string>{"0010", "0020", "0030"}));
    EXPECT_EQ(GetTableByNumber(18)->GetTrimmedTextByName("CODE"), "000002");
}

} // namespace
