// Sequences, loops, code blocks, user variables and arrays.
#include "library_fixture.h"

#include "core/names.h"
#include "res/ids.h"

namespace {

// Each test gets a fresh interpreter from the fixture, so variables and errors carry over only
// between the expressions of one test.
class FlowTest : public LibraryTest {};

// Runs the block held in variable B (or C), without arguments: the shape that once overflowed
// the C stack instead of the value stack.
int RunVariable(CEval& eval, const char* name, CValue& result)
{
    CValue block;
    block.Assign(GetVariable(FindVariable(name)));
    // Run tells only whether it succeeded. A failure is passed on as the error number, so an
    // overflow deep inside comes up through every nested call as the same code; 0 means success.
    return eval.Run(block, &result) ? 0 : eval.LastError();
}
int RunB(CEval& eval, CEvalArgs&, CValue& result) { return RunVariable(eval, "B", result); }
int RunC(CEval& eval, CEvalArgs&, CValue& result) { return RunVariable(eval, "C", result); }

// Runs B with its first argument.
int RunBWith(CEval& eval, CEvalArgs& a, CValue& result)
{
    // Same as RunVariable, but the block gets one argument, so the recursion also uses up stack
    // space for parameters.
    CValue block;
    block.Assign(GetVariable(FindVariable("B")));
    return eval.Run(block, &result, 1, &a[0]) ? 0 : eval.LastError();
}

int MakeWindow(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromWindow(nullptr);
    return 0;
}

TEST_F(FlowTest, EveryRecursionEndsWithTheStackErrorAndTheMachineGoesOn)
{
    // These functions call back into the interpreter from C++. A block that calls one of them
    // therefore recurses through native frames as well as through the value stack, and the limit
    // must hold for both.
    eval.AddFunction("AGAIN", RunB);
    eval.AddFunction("AGAINC", RunC);
    eval.AddFunction("AGAINWITH", RunBWith);
    eval.AddFunction("WIN", MakeWindow);
    eval.AddMethod("AGAINM", RunB); // a method of a window
    // RunVariable looks the blocks up by name, and C is not among the names the fixture declares.
    eval.AddVariable("B", CValue());
    eval.AddVariable("C", CValue());
    // The deepest nesting the stack allows, to show that the next run starts at the bottom again.
    std::string deep;
    // Ninety opened sums around a last 1 give 90 + 1 = 91, the value expected after each overflow.
    for (int i = 0; i < 90; ++i)
        deep += "1 + (";
    deep += "1" + std::string(90, ')');
    // None of the shapes has a stopping condition. The second, for instance, passes 0, then 1,
    // then 2 and so on, and the last alternates between B and C, so only the stack limit can end
    // them.
    const char* shapes[] = {
        "B := READBLOCK('AGAIN()'), AGAIN()",                             // a built-in called without arguments
        "B := READBLOCK('|x| AGAINWITH(x + 1)'), AGAINWITH(0)",           // one called with arguments
        "B := READBLOCK('|b| EXEC(b, b)'), EXEC(B, B)",                   // EXEC of a block
        "B := READBLOCK('WIN():AGAINM()'), WIN():AGAINM()",               // a method
        "B := READBLOCK('AGAINC()'), C := READBLOCK('AGAIN()'), AGAIN()", // two blocks calling each other
    };
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        bool ok = true;
        Run(shape, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(eval.LastError(), kErrStackOverflow);
        EXPECT_EQ(Run(deep, &ok).ToInt(), 91);
        EXPECT_TRUE(ok);
    }
}

TEST_F(FlowTest, SequencesAndDynamicEvaluation)
{
    // LIST gives its last argument, or nil when it has none. EXEC reports a text it cannot compile
    // as 523, but a text that compiles and then fails keeps the inner error, here 524. SYNTAX and
    // READBLOCK turn a failed compile into a value, .F. or nil, so the expression around them goes
    // on.
    CheckAll({
        {"LIST()", Nil()},
        {"LIST(1, 2, 3)", N(3)},
        {"EXEC('1 + 2')", N(3)},
        {"EXEC('|a,b| a * b', 6, 7)", N(42)},
        {"EXEC(READBLOCK('|a| a + 1'), 41)", N(42)},
        {"EXEC('')", Nil()},
        {"EXEC('(1')", E(523)},
        {"EXEC(5)", E(523)},
        {"EXEC()", E(523)},
        {"EXEC('ABS(\"x\")')", E(524)},
        {"SYNTAX('')", L(true)},
        {"SYNTAX('1 + 1')", L(true)},
        {"SYNTAX('|a| a + 1', 1)", L(true)},
        {"SYNTAX('(1')", L(false)},
        {"READBLOCK('(1')", Nil()},
        {"READBLOCK(5)", Nil()},
        {"EMPTY(READBLOCK('1'))", L(false)},
    });
    // The last case succeeded, so no detail of the earlier failures may be left.
    EXPECT_EQ(eval.LastErrorDetail(), "");
    // Repeated on its own to make the failure the latest run. The detail then names EXEC, the
    // outer function, although ABS inside the text raised the error.
    Check({"EXEC('ABS(\"x\")')", E(524)});
    EXPECT_EQ(eval.LastErrorDetail(), "EXEC");
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(FlowTest, SyntaxShowsTheFailureOnceWhenErrorsAreShown)
{
    // The fixture switches error display off, so it has to be on here for a message to appear at
    // all.
    eval.SetShowErrors(true);
    Check({"SYNTAX('ABS()')", L(false)});
    ASSERT_EQ(ui.Messages().size(), 1u);
    // The detail after the line break is ABS, the function inside the checked text, and not
    // SYNTAX.
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Ошибочные аргументы функции!\nABS");
    // The caller's flag must still be on after SYNTAX has run the text.
    EXPECT_TRUE(eval.ShowErrors());
}

TEST_F(FlowTest, SyntaxOfACommentShowsNothingEvenAfterAFailedCompile)
{
    eval.SetShowErrors(true);
    // A text that begins with * is a note without code, so SYNTAX gives .F. with no error of its
    // own. READBLOCK fails first to leave an error behind that SYNTAX could show by mistake.
    Check({"READBLOCK('(1', .F.), SYNTAX('* a note')", L(false)});
    EXPECT_TRUE(ui.Messages().empty()); // the kept error of READBLOCK is not the comment's
}

TEST_F(FlowTest, ExecLeavesTheShowErrorsFlagAsItWas)
{
    eval.SetShowErrors(true);
    bool ok = true;
    Run("EXEC('(1')", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(eval.ShowErrors());
    // Only the outer run shows its error, with EXEC as the detail.
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(Utf8(ui.Messages()[0].text), "Ошибочные параметры!\nEXEC");
}

TEST_F(FlowTest, PublicsDeclaresUserVariables)
{
    // Blanks around a name are dropped, and a name is cut to ten characters, so VeryLongName12
    // becomes VeryLongNa. Declaring a name again keeps its value: Итого is still 5 after the
    // second call. An argument that is not a text is passed over, and P2 after it is still
    // declared.
    CheckAll({
        {"PUBLICS('Итого', '  Сумма1  ')", L(true)},
        {"Итого := 5, Сумма1 := 2, Итого + Сумма1", N(7)},
        {"PUBLICS('Итого')", L(true)},
        {"Итого", N(5)},
        {"PUBLICS('VeryLongName12')", L(true)},
        {"VeryLongNa := 3, VeryLongNa", N(3)},
        {"PUBLICS(5, 'P2')", L(true)},
    });
    EXPECT_GE(FindVariable("VeryLongNa"), 0);
    // FindVariable compares the name as given and does not cut it, so the long form is not found.
    EXPECT_LT(FindVariable("VeryLongName12"), 0);
    EXPECT_EQ(eval.FindName("P2")->system, 0);

    // The names are taken in order up to the first refusal: P3 is declared, Sys_Dir is refused
    // with 534, and P4 is never reached.
    Check({"PUBLICS('P3', 'Sys_Dir', 'P4')", L(false)});
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 534);
    EXPECT_EQ(ui.Messages()[0].icon, EHostIcon::Warning);
    EXPECT_GE(FindVariable("P3"), 0);
    EXPECT_LT(FindVariable("P4"), 0);
    Check({"PUBLICS('UPPER')", L(false)});
    EXPECT_EQ(ui.Messages().back().id, 534);
}

TEST_F(FlowTest, PublicsReportsAFullNameTable)
{
    int index = -1;
    // Last() is the index of the last name, so the table is full when Last() + 1 reaches kSize.
    // The counter makes each name new; a repeated name would add nothing and the loop would not
    // end.
    for (int i = 0; eval.Names().Last() + 1 < CNameTable::kSize; ++i)
        eval.FindOrAddName("FILL" + std::to_string(i), index, false);
    Check({"PUBLICS('ONEMORE')", L(false)});
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].id, 533);
}

TEST_F(FlowTest, WhileLoops)
{
    // WHILE gives the number of completed passes. An error in the condition or the body ends the
    // loop without failing the expression, and that pass is not counted. With 'N++ < 3 .OR. ABS()'
    // the comparison holds for 0, 1 and 2, so ABS() is not reached until the fourth test, and the
    // result is 3. A condition that is not logical, such as '1', ends the loop at once. Only wrong
    // arguments raise 524.
    CheckAll({
        {"N := 0, WHILE('N < 5', 'N++')", N(5)},
        {"N", N(5)},
        {"WHILE('.F.', 'N++')", N(0)},
        {"WHILE('1', 'N++')", N(0)},
        {"N := 0, WHILE(READBLOCK('N < 3'), READBLOCK('N := N + 1'))", N(3)},
        {"N := 0, WHILE('N < 3', 'ABS()')", N(0)},
        {"N := 0, WHILE('N++ < 3 .OR. ABS()', 'N')", N(3)},
        {"WHILE('.T.')", E(524)},
        {"WHILE('(1', 'N')", E(524)},
        {"WHILE(5, 'N')", E(524)},
        {"WHILE('.F.', 'N', 1)", E(524)},
    });
}

TEST_F(FlowTest, WhilePollsEscEveryFiveHundredPasses)
{
    // The key press waits in the scripted desktop. The condition is constant, so the loop can end
    // only when it polls: one poll after 500 passes.
    ui.PressEsc();
    Check({"N := 0, WHILE('.T.', 'N++')", N(500)});
    EXPECT_EQ(ui.Polls(), 1);
}

TEST_F(FlowTest, ForLoops)
{
    // FOR gives .T. unless a pass fails, so an empty range is .T. even with a body that would
    // fail. In the failing case N becomes 1, then 3, and the error at i = 2 stops the loop before
    // 3 is added. The bounds are cut to whole numbers: 1.7 to 3.2 runs 1, 2, 3 and sums to 6,
    // where rounding would give 5.
    CheckAll({
        {"S := '', FOR(1, 3, '|i| S := S + STR(i, 1)')", L(true)},
        {"S", T("123")},
        {"S := '', FOR(5, 1, '|i| S := S + STR(i, 1)'), S", T("")},
        {"FOR(5, 1, 'ABS()')", L(true)},
        {"N := 0, FOR(1, 3, '|i| N := N + i, ABS(IF(i = 2, \"x\", 1))')", L(false)},
        {"N", N(3)},
        {"N := 0, FOR(1.7, 3.2, READBLOCK('|i| N := N + i')), N", N(6)},
        {"FOR(1, 2)", E(524)},
        {"FOR('1', 2, 'N')", E(524)},
        {"FOR(1, 2, '(1')", E(524)},
    });
}

TEST_F(FlowTest, ArrayFunctionsChangeTheVariable)
{
    // AADD and ADEL give the new length, and indexes start at 0. An index past the end removes
    // nothing, so ADEL(A, 5) leaves 3 elements. A nil variable becomes an array on its first AADD,
    // while a text is left alone and the result is 0.
    CheckAll({
        {"LEN(ARRAY())", N(0)},
        {"A := ARRAY(1, 'б'), AADD(A, 3)", N(3)},
        {"LEN(A)", N(3)},
        {"A[2]", N(3)},
        {"ADEL(A, 5)", N(3)},
        {"ADEL(A, 0)", N(2)},
        {"A[0]", T("б")},
        {"B := NIL, AADD(@B, 'x')", N(1)},
        {"LEN(B)", N(1)},
        {"X := 'abc', AADD(X, 1)", N(0)},
        {"X", T("abc")},
        {"AADD(A)", E(524)},
        {"ADEL(A)", E(524)},
    });
}

// In the first four cases a later argument changes A, in the last two the block itself does. There
// x still holds 1 and 2 after ADEL(A, 0), so AADD(x, 5) gives 3.
TEST_F(FlowTest, AnElementPassedOnOutlivesAnInPlaceChangeOfItsArray)
{
    // The block's first argument is the inner array A[0]; a later argument grows, shrinks or
    // deletes from A meanwhile. The element keeps the value it had when it was passed.
    CheckAll({
        {"A := ARRAY(ARRAY(1, 2)), EXEC('|x, y| LEN(x)', A[0], ADEL(A, 0))", N(2)},
        {"A := ARRAY(ARRAY(1, 2)), EXEC('|x, y| LEN(x)', A[0], AADD(A, 1))", N(2)},
        {"A := ARRAY(ARRAY(1, 2), 3), EXEC('|x, y| x[1]', A[0], ADEL(A, 0))", N(2)},
        {"A := ARRAY(ARRAY(ARRAY(7))), EXEC('|x, y| x[0]', A[0][0], ADEL(A, 0))", N(7)},
        {"A := ARRAY(ARRAY(1, 2)), EXEC('|x| ADEL(A, 0), AADD(x, 5)', A[0])", N(3)},
        {"A := ARRAY(ARRAY(1, 2)), EXEC('|x| AADD(A, 0), AADD(A, 0), LEN(x)', A[0])", N(2)},
    });
}

TEST_F(FlowTest, NextValuesAndValueTests)
{
    // EXT_NPP counts up from the right and carries into letters, so A999 becomes B000; a leading
    // blank turns into 0, as in ' 099' to 0100. The variable changes only when it is passed with
    // @. EMPTY takes a number very close to zero as empty: 0.0000001 is, 0.01 is not. LEN counts
    // characters, so 'Привет' is 6 although its UTF-8 form has 12 bytes.
    CheckAll({
        {"EXT_NPP('A999')", T("B000")},
        {"EXT_NPP('0099')", T("0100")},
        {"EXT_NPP(' 099')", T("0100")},
        {"EXT_NPP(7)", N(8)},
        {"EXT_NPP('')", T("")},
        {"EXT_NPP(.T.)", L(true)},
        {"EXT_NPP()", T("")},
        {"X := 'Б001', EXT_NPP(@X), X", T("Б002")},
        {"X := 'Б001', EXT_NPP(X), X", T("Б001")},
        {"EMPTY()", L(true)},
        {"EMPTY('   ')", L(true)},
        {"EMPTY(0.0000001)", L(true)},
        {"EMPTY(0.01)", L(false)},
        {"EMPTY(ARRAY())", L(true)},
        {"EMPTY(NIL)", L(true)},
        {"LEN()", N(0)},
        {"LEN('Привет')", N(6)},
        {"LEN(ARRAY(1, 2))", N(2)},
        {"LEN(.T.)", N(1)},
        {"LEN(NIL)", N(0)},
        {"LEN(ROUND(5, 0))", N(0)},
    });
}

} // namespace
