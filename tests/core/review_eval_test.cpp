// Faults found in review: what an assignment leaves on the stack.
#include "eval_fixture.h"

TEST_F(EvalTest, AssigningAnElementOfItsOwnArrayLeavesTheStoredValue)
{
    struct Case {
        const char* text;
        int count; // of the array the block gives
    };
    const Case cases[] = {
        {"A := ARR(2), A[0] := ARR(3), A := A[0]", 3},
        {"A := ARR(2), A[0] := ARR(3), A[0][1] := ARR(4), A := A[0][1]", 4},
        {"A := ARR(2), A[0] := ARR(3), NARGS(A := A[0]), A", 3},
        {"A := ARR(2), A[0] := ARR(3), RUN(BLOCK('|x| x := x[0]'), A)", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CValue result;
        ASSERT_TRUE(eval.EvalText(c.text, &result)) << eval.LastError();
        ASSERT_TRUE(result.IsArray());
        EXPECT_EQ(result.Count(), c.count);
    }
}

TEST_F(EvalTest, AnElementPassedOnOutlivesTheReplacementOfItsArray)
{
    // The block's first argument is the inner array A[0]; the second replaces A meanwhile.
    const char* texts[] = {
        "A := ARR(2), A[0] := ARR(1), RUN(BLOCK('|x, y| x'), A[0], A := 1)",
        "A := ARR(2), A[0] := ARR(1), RUN(BLOCK('|x| B := A, A := 0, x'), A[0])",
        "A := ARR(1), A[0] := ARR(2), A[0][0] := ARR(1), RUN(BLOCK('|x| A[0] := 0, x'), A[0][0])",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CValue result;
        ASSERT_TRUE(eval.EvalText(text, &result)) << eval.LastError();
        ASSERT_TRUE(result.IsArray());
        EXPECT_EQ(result.Count(), 1);
    }
}

TEST_F(EvalTest, AssigningAnArrayToItselfKeepsReferencesIntoIt)
{
    CValue result;
    ASSERT_TRUE(
        eval.EvalText("A := ARR(1), A[0] := ARR(1), RUN(BLOCK('|x| A := A, x[0] := 5'), A[0]), A[0][0]", &result));
    EXPECT_EQ(result.ToDouble(), 5);
}
