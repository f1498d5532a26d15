// Window 9, the parameter rows: the seed's window over definitions of table 2, each row's value
// computed and stored by its own F_DISP block, shown through its value list.
#include "windows/paramwin.h"

#include "core/dbuse.h"
#include "shell/firms.h"
#include "tests/windows/tblwin_fixture.h"
#include "windows/syswins.h"

namespace {

// LEN as the library has it, for the seed's F_DISP blocks (the library is not part of windows/).
int StubLen(CEval&, CEvalArgs& args, CValue& result)
{
    // A text counts its bytes and a logical counts as 1, while other kinds and a missing argument
    // leave 0. In a block such as IF(LEN(f)=0, read, store) an f of another kind therefore takes
    // the reading branch.
    int length = 0;
    if (args.count > 0 && args[0].IsString())
        length = int(args[0].TextView().size());
    else if (args.count > 0 && args[0].IsLogical())
        length = 1;
    result = CValue::FromInt(length);
    return 0;
}

// Each test first sets N_FORM and adds its definitions, then calls Open9, which builds and opens
// the window over what the tables hold by then. Tables 2 and 9 are only defined here, so a test
// whose blocks read a firm opens table 9 itself.
class ParamRowsTest : public TblWinTest {
protected:
    ParamRowsTest()
    {
        Define(2, "FIELDS", "FIELDS", 1, std::make_unique<CFieldDefEvents>(), /*open=*/false);
        Define(9, "FIRMS", "FIRMS", 1, std::make_unique<CFirmEvents>(), /*open=*/false);
        RegisterSystemWindows();
        m_eval.AddFunction("LEN", StubLen);
        // The same 77 that Definition writes into F_FORM. A test that sets another form gets the
        // seed's rows instead.
        GetVariable(SysVars().N_FORM).SetText("77");
        // C_CMP is the stored code and C_ITEM the text shown for it, so in list L1 a value of 5
        // appears as "Пять".
        AddRow(3, {{"C_ID", "L1"}, {"C_NPP", "001"}, {"C_ITEM", Utf8ToCp1251("Пять")}, {"C_CMP", "5"}});
        AddRow(3, {{"C_ID", "L1"}, {"C_NPP", "002"}, {"C_ITEM", Utf8ToCp1251("Семь")}, {"C_CMP", "7"}});
    }
    ~ParamRowsTest() override
    {
        // The handlers are registered through a free function and outlive the fixture object, so
        // the destructor puts null in their place.
        for (int n : {1, 6, 9})
            RegisterWinHandler(n, nullptr);
    }
    // The name is given in UTF-8 and converted, but display goes in as it is and so has to be
    // ASCII or already CP1251. An empty combo means no value list; ".F." in include keeps the row
    // out of the window.
    uint32_t Definition(const std::string& npp, const std::string& name, const std::string& display,
                        const std::string& combo = "", const std::string& include = "")
    {
        return AddRow(2, {{"F_FORM", "77"},
                          {"F_NPP", npp},
                          {"F_NAME", Utf8ToCp1251(name)},
                          {"F_TYPE", "C"},
                          {"F_LEN", "20"},
                          {"F_DISP", display},
                          {"F_COMBO", combo},
                          {"F_INC", include}});
    }
    // Null when the window does not open or is not a table window, so callers assert on it before
    // use.
    CTblWin* Open9()
    {
        Build();
        if (!Open(9))
            return nullptr;
        return dynamic_cast<CTblWin*>(Win(9));
    }
    // The shown value of row n, trimmed, as UTF-8.
    static std::string Shown(CTblWin& w, int row)
    {
        // This moves the window's current row and does not put it back; after AllShown the last
        // row is current.
        w.GoToRow(row);
        std::string text;
        w.m_columns[1].CellText(text);
        // For an all-blank text find_first_not_of gives npos and everything is erased; npos + 1
        // then wraps to 0, and erasing from 0 in an empty string is valid.
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return Cp1251ToUtf8(text);
    }
    static std::vector<std::string> AllShown(CTblWin& w)
    {
        std::vector<std::string> out;
        for (int i = 0; i < w.GetRowCount(); ++i)
            out.push_back(Shown(w, i));
        return out;
    }
};

TEST_F(ParamRowsTest, RowsTheirListsAndTheirOwnBlocks)
{
    Definition("001", "Видимая", "|v,f| \"abc\"");
    Definition("002", "Скрытая", "|v,f| \"hidden\"", "L2", ".F.");
    // The block gives a number, yet it has to match the list's code "5", which is text.
    Definition("003", "Число из списка", "|v,f| 5", "L1");
    Definition("004", "Не в списке", "|v,f| \"zz\"", "L1");
    Definition("005", "Тот же список", "|v,f| \"7\"", "L1");
    CTblWin* w = Open9();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Cp1251ToUtf8(w->Caption()), "Параметры");
    EXPECT_TRUE(w->m_perRowFormats);
    EXPECT_EQ(Names(*w), (std::vector<std::string>{"Видимая", "Число из списка", "Не в списке", "Тот же список"}));
    EXPECT_EQ(AllShown(*w), (std::vector<std::string>{"abc", "Пять", "zz", "Семь"}));
    auto* handler = dynamic_cast<CParamRowsWinHandler*>(w->Handler());
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(handler->Lists().size(), 1u); // the hidden row's list is not read, L1 only once
    EXPECT_EQ(handler->Lists()[0].stored, (std::vector<std::string>{"5", "7"}));

    // A deleted row takes its block with it: the later rows keep their own.
    w->GoToRow(0);
    int row = 0, count = 0;
    ASSERT_TRUE(w->DeleteRow(&row, &count));
    // Were the blocks kept by their old row index, the first row would now show "abc" again.
    EXPECT_EQ(AllShown(*w), (std::vector<std::string>{"Пять", "zz", "Семь"}));
}

TEST_F(ParamRowsTest, AStoreGoesThroughTheRowsBlockAndTheEditorGetsItsList)
{
    // One block serves both directions: with an empty f it returns the name, otherwise it assigns
    // v to the field.
    Definition("001", "Название", "|v,f| IF(LEN(f)=0, FIRMS->F_NAME, FIRMS->F_NAME:=v)");
    Definition("002", "Выбор", "|v,f| \"5\"", "L1");
    CDbUseSet firms(9, 1);
    ASSERT_TRUE(firms.Open());
    // FIRMS->F_NAME reads and writes the current record, so table 9 must stand on a firm before
    // the window computes its values.
    GetTableByNumber(9)->GoTop(false);
    CTblWin* w = Open9();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Shown(*w, 0), "Моя фирма");
    w->GoToRow(0);
    w->m_col = 1;
    ASSERT_TRUE(w->PutCellText(1, Utf8ToCp1251("Ромашка"), true, true));
    EXPECT_EQ(Cp1251ToUtf8(GetTableByNumber(9)->GetTrimmedTextByName("F_NAME")), "Ромашка");
    EXPECT_FALSE(GetVariable(SysVars().F_INSET).ToLogical());

    auto* handler = dynamic_cast<CParamRowsWinHandler*>(w->Handler());
    w->GoToRow(1);
    ASSERT_TRUE(handler->CanEditCell(false));
    EXPECT_EQ(w->m_columns[1].m_listCodes, (std::vector<std::string>{"5", "7"}));
    handler->OnCellEdited();
    // Column 1 is shared by all rows, so codes left in it after the edit would still be there for
    // a row without a list.
    EXPECT_TRUE(w->m_columns[1].m_listCodes.empty());
}

TEST_F(ParamRowsTest, TheFirstStartsFirmRowsUnderItsCaption)
{
    // Replaces the constructor's 77 before Open9; with no Definition call, the eight rows come
    // from the seed alone.
    GetVariable(SysVars().N_FORM).SetText("15");
    GetVariable(SysVars().F_HEAD).SetText(Utf8ToCp1251("Первый запуск программы"));
    CDbUseSet firms(9, 1);
    ASSERT_TRUE(firms.Open());
    GetTableByNumber(9)->GoTop(false);
    CTblWin* w = Open9();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Cp1251ToUtf8(w->Caption()), "Первый запуск программы");
    EXPECT_EQ(w->GetRowCount(), 8);
    EXPECT_EQ(Shown(*w, 0), "Моя фирма");
}

} // namespace

namespace {

// Window 8's parameters: the seed's form "08" shows the window row window 8 stands on.
TEST_F(ParamRowsTest, TheWindowListsRowsShowTheWindowItStandsOn)
{
    GetVariable(SysVars().N_FORM).SetText("08");
    CDbUseSet windows(6, 1);
    ASSERT_TRUE(windows.Open());
    // The form's values are taken from the record table 6 stands on, so the seek has to come
    // before Open9.
    ASSERT_TRUE(GetTableByNumber(6)->Seek("14", false));
    CTblWin* w = Open9();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetRowCount(), 10);
    const std::vector<std::string> shown = AllShown(*w);
    EXPECT_EQ(shown[0], "Пользователи"); // W_HEAD
    EXPECT_EQ(shown[3], "8,1");          // W_BASES
    EXPECT_EQ(shown[5], "14");           // W_SAF
}

} // namespace
