// Faults that the interpreter must not have: each case once went wrong in a plausible design.
#include "eval_fixture.h"

#include "core/compiler.h"
#include "res/ids.h"

namespace {

CEvalBlock* g_self = nullptr;

// Runs g_self with its argument and swallows the outcome: the caller goes on whatever happened.
int RunSelf(CEval& eval, CEvalArgs& args, CValue&)
{
    eval.Run(*g_self, nullptr, 1, &args[0]);
    return 0;
}

// Runs a block that pushes several values, then returns the sum of its own two arguments.
int NestThenAdd(CEval& eval, CEvalArgs& args, CValue& result)
{
    CValue junk;
    if (!eval.EvalText("'x', 'y', 1 + 2, NARGS(4, 5, 6)", &junk))
        return eval.LastError();
    result = CValue::MakeSum(args[0], args[1]);
    return 0;
}

int SetResult(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromString("set");
    return 0;
}

} // namespace

TEST_F(EvalTest, FieldCacheFollowsTheTableAndItsLayout)
{
    CEvalBlock block;
    ASSERT_TRUE(eval.Compile("D_SUM", block));
    CValue result;
    // The same block run for two tables whose D_SUM sits at different positions.
    for (int round = 0; round < 2; ++round) {
        eval.SetCurrentTable(1);
        ASSERT_TRUE(eval.Run(block, &result));
        EXPECT_TRUE(result.Equals(Num(150)));
        eval.SetCurrentTable(2);
        ASSERT_TRUE(eval.Run(block, &result));
        EXPECT_TRUE(result.Equals(Num(7)));
    }
    // A dynamic alias in a loop: one instruction, two tables.
    ASSERT_TRUE(eval.EvalText("V := 0, W := 1, W->D_SUM + (W := 2, W->D_SUM)", &result));
    EXPECT_TRUE(result.Equals(Num(157)));
    // The field list built again in another order (a firm change) under the same table.
    doc.Rebuild({{"D_SUM", 'N', Num(5)}, {"D_TYPE", 'C', Text("12")}, {"D_DATE", 'D', Date("20030305")}});
    eval.SetCurrentTable(1);
    ASSERT_TRUE(eval.Run(block, &result));
    EXPECT_TRUE(result.Equals(Num(5)));
    // Writes go to the right field too.
    CEvalBlock store;
    ASSERT_TRUE(eval.Compile("D_TYPE := '99'", store));
    ASSERT_TRUE(eval.Run(store, nullptr));
    doc.Rebuild({{"D_DATE", 'D', Date("20030305")}, {"D_TYPE", 'C', Text("12")}, {"D_SUM", 'N', Num(5)}});
    ASSERT_TRUE(eval.Run(store, nullptr));
    EXPECT_TRUE(doc.Value("D_TYPE").Equals(Text("99")));
    EXPECT_TRUE(doc.Value("D_DATE").Equals(Date("20030305")));
    // ResetFieldRefs forgets the cache; the block still reads the right field.
    ResetFieldRefs(block);
    ASSERT_TRUE(eval.Run(block, &result));
    EXPECT_TRUE(result.Equals(Num(5)));
}

TEST_F(EvalTest, BlockEmptiedByAFailingNestedRunKeepsItsOuterActivationRunning)
{
    CEvalBlock block;
    g_self = &block;
    eval.AddFunction("RUNSELF", RunSelf);
    ASSERT_TRUE(eval.Compile("|n| IF(n = 0, FAIL(523), RUNSELF(n - 1)), 'after ' + 'the nested run'", block));
    eval.SetShowErrors(true);
    CValue result;
    const CValue one = Num(1);
    ASSERT_TRUE(eval.Run(block, &result, 1, &one));
    EXPECT_TRUE(result.Equals(Text("after the nested run")));
    EXPECT_FALSE(CodeBlockIsSet(block)); // the failed nested run emptied it
    EXPECT_EQ(Shown().size(), 1u);
    g_self = nullptr;
}

TEST_F(EvalTest, ParenthesisedListIsOneArgument)
{
    EXPECT_TRUE(Eval("NARGS((1, 2, 3), (4, 5))").Equals(Num(2)));
    // Nothing of a list is left behind: many lists in a row stay within the stack.
    std::string text = "0";
    for (int i = 0; i < 200; ++i)
        text += ", (1, 2, 3)";
    EXPECT_TRUE(Eval(text).Equals(Num(3)));
}

TEST_F(EvalTest, EveryCallHasAFreshResult)
{
    eval.AddFunction("SETRES", SetResult);
    EXPECT_EQ(Eval("SETRES(), NORESULT()").Type(), ValueTag::Nil);
    EXPECT_EQ(Eval("NARGS(SETRES(), NORESULT())").ToInt(), 2);
    EXPECT_EQ(Eval("IF(NORESULT() = NIL, 'nil', 'old')").TextView(), "nil");
}

TEST_F(EvalTest, NestedRunStartsAboveTheCallersArguments)
{
    eval.AddFunction("NESTADD", NestThenAdd);
    EXPECT_TRUE(Eval("NESTADD(5, 7)").Equals(Num(12)));
    EXPECT_TRUE(Eval("1 + NESTADD(NESTADD(1, 2), NESTADD(3, 4))").Equals(Num(11)));
}

TEST_F(EvalTest, ReadingAReferenceNeverChangesIt)
{
    CEvalBlock block;
    CValue result;
    GetVariable(Var("V")) = CValue::FromInt(5);
    CValue ref;
    ref.MakeRef(GetVariable(Var("V")));
    for (const char* text : {"|a| a + 1", "|a| -a", "|a| a * 2 - 1", "|a| (a += 0) + 1 - 1 + 1"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(eval.Compile(text, block));
        ASSERT_TRUE(eval.Run(block, &result, 1, &ref));
        EXPECT_EQ(GetVariable(Var("V")).ToInt(), 5);
    }
    // Assignment operators store through the reference.
    ASSERT_TRUE(eval.Compile("|a| a := a + 1", block));
    ASSERT_TRUE(eval.Run(block, &result, 1, &ref));
    EXPECT_EQ(GetVariable(Var("V")).ToInt(), 6);
    ASSERT_TRUE(eval.Compile("|a| a++", block));
    ASSERT_TRUE(eval.Run(block, &result, 1, &ref));
    EXPECT_EQ(result.ToInt(), 6);
    EXPECT_EQ(GetVariable(Var("V")).ToInt(), 7);
    // An array variable is passed as a reference; arithmetic on it leaves it alone.
    EXPECT_TRUE(eval.EvalText("A := ARR(1), A[0] := 1, B := A + 1, A[0]", &result));
    EXPECT_TRUE(result.Equals(Num(1)));
    EXPECT_TRUE(eval.EvalText("V := 1, INC(@V) + 10, V", &result));
    EXPECT_TRUE(result.Equals(Num(2)));
}

TEST_F(EvalTest, StackOverflowIs545)
{
    // A block that recurses through a built-in.
    GetVariable(Var("B")).Clear();
    ASSERT_TRUE(eval.EvalText("B := BLOCK('|b| RUN(b, b)')", nullptr));
    EXPECT_FALSE(eval.EvalText("RUN(B, B)", nullptr));
    EXPECT_EQ(eval.LastError(), 545);
    // Nesting deeper than the stack.
    std::string deep;
    for (int i = 0; i < 120; ++i)
        deep += "1 + (";
    deep += "1" + std::string(120, ')');
    EXPECT_FALSE(eval.EvalText(deep, nullptr));
    EXPECT_EQ(eval.LastError(), 545);
    // Deeper still is refused by the compiler before its recursion gets deep.
    std::string deeper(100000, '(');
    deeper += std::string(100000, ')');
    EXPECT_FALSE(eval.EvalText(deeper, nullptr));
    EXPECT_EQ(eval.LastError(), 519);
    // The machine is usable afterwards.
    EXPECT_TRUE(Eval("1 + 1").Equals(Num(2)));
}

TEST_F(EvalTest, CompileBufferGrowsAsNeeded)
{
    std::string text = "V := 0";
    for (int i = 0; i < 500; ++i)
        text += ", V += 1";
    CEvalBlock block;
    ASSERT_TRUE(eval.Compile(text, block));
    EXPECT_GT(block.Size(), 200);
    CValue result;
    ASSERT_TRUE(eval.Run(block, &result));
    EXPECT_TRUE(result.Equals(Num(500)));
}

TEST_F(EvalTest, ACommentLeavesTheLastErrorAndItsDetail)
{
    CEvalBlock block;
    EXPECT_FALSE(eval.Compile("NOSUCH(1)", block));
    ASSERT_EQ(eval.LastError(), kErrSyntax);
    ASSERT_EQ(eval.LastErrorDetail(), "NOSUCH");
    for (const char* comment : {"* a note", "  *NOSUCH(1)"}) {
        SCOPED_TRACE(comment);
        EXPECT_FALSE(eval.Compile(comment, block));
        EXPECT_FALSE(block.IsSet());
        EXPECT_EQ(eval.LastError(), kErrSyntax);
        EXPECT_EQ(eval.LastErrorDetail(), "NOSUCH");
    }
}

TEST_F(EvalTest, ParametersBeyondTheArgumentsStartAsNilAndServeAsLocals)
{
    CEvalBlock block;
    const CValue one = Num(1), two = Num(2), three = Num(3);
    CValue result;
    ASSERT_TRUE(eval.Compile("|a,b,c,d,e,f,g| a + b + c", block));
    EXPECT_EQ(block.ParamCount(), 7);
    ASSERT_TRUE(eval.Run(block, &result, 3, &one, &two, &three));
    EXPECT_TRUE(result.Equals(Num(6)));
    for (const char* unbound : {"|a,b,c,d,e,f,g| d", "|a,b,c,d,e,f,g| f", "|a,b,c,d,e,f,g| g"}) {
        ASSERT_TRUE(eval.Compile(unbound, block));
        ASSERT_TRUE(eval.Run(block, &result, 3, &one, &two, &three));
        EXPECT_EQ(result.Type(), ValueTag::Nil) << unbound;
    }
    ASSERT_TRUE(eval.Compile("|a,b,c,d,e,f,g| f := a + b + c, g := f * 10, d := g + f, d", block));
    ASSERT_TRUE(eval.Run(block, &result, 3, &one, &two, &three));
    EXPECT_TRUE(result.Equals(Num(66)));
    // More names than the stack holds: refused when the run binds them.
    std::string many = "|p0";
    for (int i = 1; i < 120; ++i)
        many += ",p" + std::to_string(i);
    ASSERT_TRUE(eval.Compile(many + "| p0", block));
    EXPECT_FALSE(eval.Run(block, &result, 1, &one));
    EXPECT_EQ(eval.LastError(), kErrStackOverflow);
    EXPECT_TRUE(Eval("1 + 1").Equals(Num(2)));
}
