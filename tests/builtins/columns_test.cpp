// The active table window as forms read it: the print walk to its end, shown and all-column
// numbers past a hidden column, sums with and without a selection, titles and formats; and the
// column methods on the window object, a stored value reaching the file.
#include "window_script_fixture.h"

namespace {

class ColumnFunctionsTest : public WindowScriptTest {};

TEST_F(ColumnFunctionsTest, WithoutAWindowEachGivesItsDefault)
{
    CheckAll({
        {"T_END()", L(true)},
        {"T_SKIP()", L(false)},
        {"T_NEXT()", L(false)},
        {"T_GOTOP()", Nil()},
        {"ISSELECT()", N(0)},
        {"T_VALUE(0)", Nil()},
        {"C_VALUE(0)", Nil()},
        {"C_SUM(1)", Nil()},
        {"T_Head(0)", Nil()},
        {"DSPNC(5)", Nil()},
        {"TXT_VALUE()", T("")},
    });
}

TEST_F(ColumnFunctionsTest, TheWalkGoesToItsEndAndTheCellsThenGiveNothing)
{
    ASSERT_NE(OpenItems(), nullptr);
    Check({"T_SKIP(.T.)", L(true)});
    CheckAll({
        {"TRIM(T_VALUE(0, .T.))", T("Вишня")},
        {"TRIM(N_VALUE(0, .T.))", T("Груша")},
        {"C_VALUE(1, .T.)", N(1)},
        {"T_END()", L(false)},
        {"TRIM(T_VALUE(0, .T.))", T("Яблоко")},
        {"T_END()", L(true)},
        {"T_VALUE(0)", T("")},
        {"T_END(.F.)", L(true)},
        {"T_END()", L(false)},
    });
    // Again from the start.
    CheckAll({{"T_SKIP(.T.)", L(true)}, {"TRIM(C_VALUE(0))", T("Вишня")}});
}

TEST_F(ColumnFunctionsTest, ShownNumbersSkipAHiddenColumn)
{
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    w->m_columns[0].m_hidden = true;
    Run("T_SKIP(.T.)");
    // The fixture's titles are stored as they were written.
    EXPECT_EQ(Run("T_Head(0)").TextView(), "Кол-во");
    EXPECT_EQ(Run("N_Head(0)").TextView(), "Название");
    CheckAll({
        {"N_Head(5)", T("")},
        {"ALLTRIM(T_VALUE(0))", T("7.00")},
        {"TRIM(N_VALUE(0))", T("Вишня")},
        {"W:FINDCOL('NAME')", N(-1)},
        {"W:FINDCOL('qty')", N(1)},
        {"W:FINDCOL(5)", E(524)},
        {"ALLTRIM(DSPNC(3.5))", T("3.50")},
    });
}

TEST_F(ColumnFunctionsTest, SumsAreTheSelectedRowsWhenRowsAreSelected)
{
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    CheckAll({{"NC_SUM(1)", N(25.5)},
              {"ALLTRIM(N_SUM(1))", T("25.50")},
              {"NC_SUM(0)", N(0)},
              {"NC_SUM(5)", N(0)},
              {"N_SUM(5)", T("")}});
    w->SelectRow(0);
    w->SelectRow(1);
    CheckAll({{"ISSELECT()", N(2)}, {"NC_SUM(1)", N(19.5)}, {"C_SUM(1)", N(19.5)}, {"ALLTRIM(T_SUM(1))", T("19.50")}});
}

TEST_F(ColumnFunctionsTest, ColumnMethodsReadAndChangeTheColumns)
{
    AddWindow(40, {});
    CTblWin* w = OpenItems();
    ASSERT_NE(w, nullptr);
    w->m_columns[1].m_editable = true;
    w->m_columns[0].m_footer = "";
    CheckAll({
        {"W:COLCOUNT()", N(2)},
        {"W:COLPOS(7)", N(0)},
        {"W:COLPOS()", N(0)}, // no such column: the current one stays
        {"W:COLPOS(1)", N(0)},
        {"W:COLPOS()", N(1)},
        {"W:COLNAME(1, .T.)", T("QTY")},
        {"W:COLNAME(1)", N(7)},
        {"W:COLSAFETY(1, .F.)", L(true)},
        {"W:COLSAFETY(1)", L(false)},
        {"W:COLFOOT(0, 'Итого')", T("")},
        {"W:COLFOOT(0)", T("Итого")},
        {"ALLTRIM(W:DISPVALUE(9))", T("7.00")},
        {"TRIM(W:COLVALUE(0))", T("Вишня")},
        {"W:INSET()", L(false)},
    });
    EXPECT_FALSE(w->m_columns[1].m_editable);
    w->m_columns[1].m_editable = true;
    CheckAll({{"W:COLVALUE(1, 9)", L(true)}, {"W:COLVALUE(1)", N(9)}});
    EXPECT_DOUBLE_EQ(StoredQty(3), 9); // Вишня is the third record
    CheckAll({{"X := 5, X:COLCOUNT()", E(527)}, {"GETFRAME(40):COLCOUNT()", E(529)}});
}

} // namespace
