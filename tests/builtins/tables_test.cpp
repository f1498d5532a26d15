// Table built-ins without a table in the current work area.
#include "library_fixture.h"

namespace {

class NoTableTest : public LibraryTest {};

TEST_F(NoTableTest, EachFunctionGivesItsResultForAMissingTable)
{
    CheckAll({
        {"EOF()", L(true)},
        {"RECNO()", N(0)},
        {"GOTO(3)", N(0)},
        {"GOTOP()", N(0)},
        {"SKIP()", L(false)},
        {"SEEK('1')", L(false)},
        {"GETREC()", Nil()},
        {"FIELDPOS('NAME')", N(-1)},
        {"FIELDPOS(5)", Nil()},
        {"ISFIELD('NAME')", L(false)},
        {"FIELDGET(1)", Nil()},
        {"FIELDPUT(1, 2)", Nil()},
        {"FIELDPUT(1)", E(524)},
        {"FIELDPUT('1', 2)", E(524)},
        {"DELETED()", L(false)},
        {"APPEND()", L(false)},
        {"R_DEL()", L(false)},
        {"ZAP()", Nil()},
        {"KEYREPLACE('F', 'K', 'V')", L(false)},
        {"INDEXORD()", N(0)},
        {"SETORDER(1)", N(0)},
        {"INDEXKEY()", T("")},
        {"SET_FILTER('.T.')", L(false)},
        {"SET_REL('F', 2)", L(false)},
        {"ADD_WIDX()", E(520)},
        {"RLOCK()", L(false)},
        {"FLOCK()", L(false)},
        {"UNLOCK()", L(false)},
        {"ALIAS()", T("")},
        {"ALIAS(7)", T("")},
        {"DBSELECT('NONE')", N(-1)},
        {"DBSELECT()", N(0)},
        {"USE(5)", E(524)},
        {"USECRT()", E(524)},
        {"UNUSE()", Nil()},
        {"EXP_BASE('.T.')", L(false)},
        {"SUM_BASE('1')", N(0)},
        {"CODE_NEXT()", L(false)},
    });
}

} // namespace

// Table built-ins on real table files: the goods table B.DBF (number 15, index B.NTX on CODE) as the
// current work area, and the stores table S.DBF (number 16, index on CODE) for relations.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "xbase/table.h"

namespace {

class TableFunctionsTest : public LibraryTablesTest {
protected:
    TableFunctionsTest() : LibraryTablesTest(20, /*seed=*/false)
    {
        GetVariable(SysVars().Work_Dir).SetText(m_dir + "/");
        Make("B.DBF", {{"00003", "Яблоко", 5}, {"00001", "Груша", 12.5}, {"00002", "Вишня", 7}});
        Make("S.DBF", {{"00001", "Склад 1", 0}, {"00002", "Склад 2", 0}});
        Open(15, "B");
        Open(16, "S");
        eval.SetCurrentTable(15);
    }

    struct Row {
        const char* code;
        const char* name; // UTF-8
        double qty;
    };
    void Make(const std::string& file, const std::vector<Row>& rows)
    {
        CXbTable xb;
        ASSERT_EQ(xb.Create(Path(file), {XbF("CODE", 'C', 5), XbF("NAME", 'C', 12), XbF("QTY", 'N', 8, 2)}), XB_OK);
        xb.SetTranslate(true);
        for (const Row& r : rows) {
            ASSERT_EQ(xb.AppendBlank(), XB_OK);
            char image[64];
            std::snprintf(image, sizeof image, " %-5s%-12s%8.2f", r.code, Cp1251(r.name).c_str(), r.qty);
            ASSERT_EQ(xb.WriteRecord(image), XB_OK);
            ASSERT_EQ(xb.Commit(), XB_OK);
        }
        ASSERT_EQ(xb.Close(), XB_OK);
    }
    // Table `number` over the file named by its alias, with an index on CODE, open on its first row.
    void Open(int number, const std::string& alias)
    {
        CDbTable& t = Define(number, alias, alias, 1, nullptr, /*open=*/false);
        const std::string base = Path(alias);
        ASSERT_TRUE(t.Open(base + ".DBF", alias, true, false, 0));
        ASSERT_TRUE(t.CreateIndex(base.c_str(), "CODE", false));
        t.Close();
        ASSERT_TRUE(t.Open(base + ".DBF", alias, true, false, 1));
        t.SetOrder(0);
        t.GoTop(false);
    }
    CDbTable& Goods() { return *GetTableByNumber(15); }
};

TEST_F(TableFunctionsTest, PositionAndRecords)
{
    CheckAll({
        {"EOF()", L(false)},
        {"RECNO()", N(1)},
        {"GOTO()", N(1)},
        {"GOTO(3)", N(1)},
        {"RECNO()", N(3)},
        {"GOTO(9)", N(3)},
        {"RECNO()", N(3)},
        {"GOTOP()", N(3)},
        {"RECNO()", N(1)},
        {"SKIP()", L(true)},
        {"RECNO()", N(2)},
        {"SKIP(-1), RECNO()", N(1)},
        {"SKIP(5)", L(false)},
        {"EOF()", L(true)},
        {"GOTOP(), TRIM(FIELDGET(1))", T("Яблоко")},
        {"FIELDGET(2)", N(5)},
        {"FIELDGET(7)", Nil()},
        {"FIELDGET('1')", Nil()},
        {"FIELDPOS('NAME')", N(1)},
        {"FIELDPOS('b->qty')", N(2)},
        {"FIELDPOS('CODE+NAME')", N(-1)},
        {"FIELDPOS(1)", Nil()},
        {"ISFIELD('CODE')", L(true)},
        {"ISFIELD('PRICE')", L(false)},
        {"LEN(GETREC())", N(3)},
        {"A := GETREC(), A[0]", T("00003")},
        {"FIELDPUT(2, 9.5)", N(9.5)},
        {"QTY", N(9.5)},
        {"S->(RECNO())", N(1)},
        {"S->NAME", T("Склад 1     ")},
        {"ALIAS()", T("B")},
        {"ALIAS(16)", T("S")},
        {"S->(ALIAS())", T("B")},
        {"DBSELECT('s')", N(16)},
        {"DBSELECT()", N(15)},
        {"S->(FIELDGET(1))", T("Склад 1     ")},
    });
    Check({"FIELDPUT(2, 'x')", N(9.5)});
    EXPECT_FALSE(ui.Messages().empty());
}

TEST_F(TableFunctionsTest, OrdersSeeksFiltersAndRelations)
{
    CheckAll({
        {"INDEXORD()", N(0)},
        {"SETORDER(1)", N(0)},
        {"INDEXORD()", N(1)},
        {"INDEXKEY()", T("CODE")},
        {"INDEXKEY(1)", T("CODE")},
        {"INDEXKEY(2)", T("")},
        {"SEEK('00002')", L(true)},
        {"TRIM(NAME)", T("Вишня")},
        {"SEEK('00009')", L(false)},
        {"SEEK()", L(false)},
        {"GOTOP(), CODE", T("00001")},
        {"SET_FILTER('QTY > 6')", L(true)},
        {"GOTOP(), CODE", T("00001")},
        {"SKIP(), CODE", T("00002")},
        {"SKIP()", L(false)},
        {"SET_FILTER()", L(false)},
        {"SETORDER(0)", N(1)},
        {"S->(SETORDER(1))", N(0)},
        {"SET_REL('CODE', 16)", L(true)},
        {"GOTO(3), S->(TRIM(NAME))", T("Склад 2")},
        {"SET_REL()", L(false)},
    });
    Check({"SET_FILTER('QTY')", L(false)});
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 540);
    EXPECT_FALSE(Goods().FilterOn());
}

TEST_F(TableFunctionsTest, ScansAndSumsLeaveThePlaceAsItWas)
{
    CheckAll({
        {"GOTO(2), SUM_BASE('QTY')", N(24.5)},
        {"RECNO()", N(2)},
        {"SETORDER(1), SUM_BASE('QTY', '0000')", N(24.5)},
        {"SUM_BASE('QTY', '00003')", N(5)},
        {"SUM_BASE('QTY', '00009')", N(0)},
        {"SUM_BASE('ABS()')", N(0)},
        {"SUM_BASE(5)", N(0)},
        {"A := SUM_BASE('v[0] += QTY, v[1] += 1', NIL, 2), A[1]", N(3)},
        {"A[0]", N(24.5)},
        {"N := 0, EXP_BASE('N := N + 1, N < 2')", L(false)},
        {"N", N(2)},
        {"N := 0, EXP_BASE('N := N + 1, .T.')", L(true)},
        {"N", N(3)},
        {"S := '', EXP_BASE('|a| S := S + CODE + a, .T.', '0000', 0, '/')", L(true)},
        {"S", T("00003/00001/00002/")},
        {"S := '', EXP_BASE(READBLOCK('|a| S := S + a + CODE, .T.'), '00002', 1, '-')", L(true)},
        {"S", T("-00002")},
        {"EXP_BASE('(1')", L(false)},
        {"EXP_BASE()", L(false)},
        {"INDEXORD()", N(1)},
        {"RECNO()", N(2)},
    });
}

TEST_F(TableFunctionsTest, AppendDeleteReplaceAndLocks)
{
    CheckAll({
        {"APPEND()", L(true)},
        {"RECNO()", N(4)},
        {"CODE := '00004', NAME := 'Слива', QTY := 1, RECNO()", N(4)},
        {"APPEND(.T.), TRIM(NAME)", T("Слива")},
        {"RECNO()", N(5)},
        {"DELETED()", L(false)},
        {"R_DEL()", L(true)},
        {"DELETED()", L(true)},
        {"RLOCK()", L(true)},
        {"UNLOCK()", L(true)},
        {"FLOCK()", L(true)},
        {"UNLOCK(.F.)", L(true)},
        {"SETORDER(1), KEYREPLACE('NAME', '0000', 'Товар')", L(true)},
        {"SEEK('00003'), TRIM(NAME)", T("Товар")},
        {"KEYREPLACE('QTY', '00001', 3)", L(true)},
        {"SEEK('00001'), QTY", N(3)},
        {"SEEK('00002'), QTY", N(7)},
        {"KEYREPLACE('NAME', '00002', READBLOCK('CODE + \"!\"'))", L(true)},
        {"SEEK('00002'), TRIM(NAME)", T("00002!")},
        {"KEYREPLACE('NAME', '0000')", L(false)},
        {"KEYREPLACE('NAME', 1, 'x')", L(false)},
        {"ZAP()", Nil()},
    });
    EXPECT_GT(Goods().GetRecordCount(), 0u); // a shared table is never emptied
}

TEST_F(TableFunctionsTest, ALockHeldByAnotherOpenIsAskedAboutUntilTheUserGivesUp)
{
    CXbTable other;
    ASSERT_EQ(other.Open(m_dir + "/B.DBF", XbOpenMode::Shared), XB_OK);
    ASSERT_EQ(other.LockRecord(1), XB_OK);
    ui.AnswerYes().AnswerNo();
    Check({"GOTO(1), RLOCK()", L(false)});
    EXPECT_EQ(ui.Questions().size(), 2u);
    Check({"GOTO(2), RLOCK()", L(true)});
    ui.AnswerNo();
    Check({"FLOCK()", L(false)});
    ASSERT_EQ(other.Unlock(), XB_OK);
    Check({"UNLOCK(.F.), FLOCK()", L(true)});
}

TEST_F(TableFunctionsTest, NextCodesAndTheTemporaryIndexOfThisProcess)
{
    CheckAll({
        {"X := '', CODE_NEXT('CODE', .F., @X)", L(true)},
        {"X", T("00004")},
        {"GOTO(2), CODE_NEXT('CODE')", L(true)},
        {"CODE", T("00004")},
        {"ADD_WIDX('name')", L(true)},
        {"INDEXORD()", N(2)},
        {"INDEXKEY()", T("NAME")},
        {"GOTOP(), CODE", T("00002")},
        {"SETORDER(1), INDEXORD()", N(1)},
    });
    const std::string index = m_dir + "/WTMP_" + std::to_string(::getpid()) + ".NTX";
    EXPECT_TRUE(std::filesystem::exists(index));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/WTMP.NTX"));
    Check({"ADD_WIDX(), INDEXORD()", N(2)});
    RemoveScriptTempIndexes();
    EXPECT_FALSE(std::filesystem::exists(index)) << "the process's own temporary index goes with it";
}

TEST_F(TableFunctionsTest, TheScriptTableSetOpensTablesAndGivesThemBack)
{
    Make("C.DBF", {{"00007", "Ящик", 2}});
    CDbTable& boxes = Define(17, "C", "C", 0, nullptr, /*open=*/false);
    // The goods table is in use elsewhere, as the application's tables are.
    CDbUseSet outer(15, 0);
    ASSERT_TRUE(outer.Open());
    eval.SetCurrentTable(16);
    CheckAll({
        {"USE(17, 0, 15, 1)", L(true)},
        {"DBSELECT()", N(17)},
        {"TRIM(NAME)", T("Ящик")},
        {"B->(INDEXORD())", N(1)},
        {"UNUSE()", Nil()},
        {"DBSELECT()", N(16)},
        {"B->(INDEXORD())", N(0)},
    });
    EXPECT_FALSE(boxes.IsTableOpen());
    EXPECT_TRUE(Goods().IsTableOpen());

    // The next USE closes the set first; a table that cannot be opened leaves the set closed.
    Define(18, "M", "M", 0, nullptr, /*open=*/false);
    ui.AnswerNo();
    CheckAll({
        {"USE(17, 0)", L(true)},
        {"DBSELECT()", N(17)},
        {"USE(18, 0, 17, 0)", L(false)},
        {"DBSELECT()", N(16)},
        {"USE(15)", E(524)},
    });
    EXPECT_FALSE(boxes.IsTableOpen());
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].id, 788);
    outer.Close();
}

} // namespace
