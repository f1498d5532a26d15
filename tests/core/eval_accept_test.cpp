// Acceptance cases of the expression language: a text, and the value or the error id it gives.
#include "eval_fixture.h"

namespace {

struct Expect {
    enum Kind { Value, Nil, Error } kind;
    CValue value;
    int error = 0;
};
Expect V(CValue v) { return {Expect::Value, std::move(v), 0}; }
Expect N(double v) { return V(Num(v)); }
Expect S(const char* s) { return V(Text(s)); }
Expect L(bool b) { return V(CValue::FromLogical(b)); }
Expect D(const char* key) { return V(Date(key)); }
Expect Nil() { return {Expect::Nil, CValue(), 0}; }
Expect E(int id) { return {Expect::Error, CValue(), id}; }

struct Case {
    const char* text;
    Expect expect;
};

void Check(EvalTest& t, CEval& eval, const Case& c)
{
    SCOPED_TRACE(c.text);
    CValue result;
    const bool ok = eval.EvalText(c.text, &result);
    (void)t;
    if (c.expect.kind == Expect::Error) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(eval.LastError(), c.expect.error);
        return;
    }
    ASSERT_TRUE(ok) << "error " << eval.LastError() << " " << eval.LastErrorDetail();
    EXPECT_EQ(eval.LastError(), 0);
    if (c.expect.kind == Expect::Nil) {
        EXPECT_EQ(result.Type(), ValueTag::Nil) << result.ToText();
        return;
    }
    EXPECT_EQ(result.GetTypeLetter(), c.expect.value.GetTypeLetter()) << result.ToText();
    EXPECT_TRUE(result.Equals(c.expect.value)) << result.ToText() << " != " << c.expect.value.FormatAsText();
}

void CheckAll(EvalTest& t, CEval& eval, std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        Check(t, eval, c);
}

} // namespace

TEST_F(EvalTest, ArithmeticAndPrecedence)
{
    CheckAll(*this, eval,
             {
                 {"1 + 2 * 3", N(7)},
                 {"(1 + 2) * 3", N(9)},
                 {"10 - 4 - 3", N(3)},
                 {"12 / 4 / 3", N(1)},
                 {"2 ^ 3", N(8)},
                 {"2^3^5", N(5)},  // the second ^ separates: the block gives the last expression
                 {"-2 ^ 2", N(4)}, // prefix minus binds tighter than the power
                 {"2 * 3 ^ 2", N(18)},
                 {"7 / 0", N(0)},
                 {"-(3 - 5)", N(2)},
                 {"1.5.5", N(1.5)},
                 {"{1, 2}", N(2)},
                 {"1, 2, 3", N(3)},
                 {"'ab' + 'cd'", S("abcd")},
                 {"'(' + ')'", S("()")},
                 {"  ", S("")},
                 {"1 + ++V", N(2)},
             });
}

TEST_F(EvalTest, ComparisonsAndLogic)
{
    CheckAll(*this, eval,
             {
                 {"1 < 2 = .T.", L(true)}, // one level, left to right
                 {"3 > 2 > 1", L(false)},  // (.T.) > 1 cannot be compared
                 {".T. .OR. .F. .AND. .F.", L(false)},
                 {".F. .AND. .F. .OR. .T.", L(true)},
                 {".t. .and. .F.", L(false)},
                 {".T. && .T.", L(true)},
                 {".F. || .T.", L(true)},
                 {"!.T.", L(false)},
                 {".T. .OR. NOSUCHFIELD", L(true)}, // short circuit: the field is never read
                 {".F. .AND. NOSUCHFIELD", L(false)},
                 {"'ABC' = 'AB'", L(true)},
                 {"'AB' = 'ABC'", L(false)},
                 {"'ABC' == 'AB'", L(false)},
                 {"'ABC' == 'ABC'", L(true)},
                 {"'ABC' = ''", L(true)},
                 {"'ABC' != 'AB'", L(false)},
                 {"'B' > 'AAA'", L(true)},
                 {"'ab' $ 'xaby'", L(true)},
                 {"'ba' $ 'xaby'", L(false)},
                 {"1 $ 'x1'", L(false)},
                 {"1 = 'x'", L(false)},
                 {"1 <= 'x'", L(true)}, // incomparable kinds: only <= and != hold
                 {"1 != 'x'", L(true)},
                 {"1.0000001 = 1", L(true)}, // the tolerance
                 {"1.001 > 1", L(true)},
                 {"IF(.F., 1, 2)", N(2)},
                 {"IF(.T., 1, 2)", N(1)},
                 {"IF(.T., 'a', )", S("a")},
                 {"IF(.F., 'a', )", Nil()},
                 {"IF(1, 'a', 'b')", S("b")}, // a condition that is not logical is false
                 {"IF(.F., 1, 2) + 10", N(12)},
                 {"IF(.T., 1, 2) = 1", L(true)},
             });
}

TEST_F(EvalTest, Dates)
{
    CheckAll(*this, eval,
             {
                 {"DATE_OF('20030228') + 1", D("20030301")},
                 {"1 + DATE_OF('20030228')", D("20030301")}, // a date and a number in either order
                 {"DATE_OF('20030301') - 1", D("20030228")},
                 {"DATE_OF('20030305') - DATE_OF('20030301')", N(4)},
                 {"DATE_OF('20030305') > DATE_OF('20030301')", L(true)},
                 {"D_DATE = DATE_OF('20030305')", L(true)},
                 {"DATE_OF('        ') + 1", D("        ")},
             });
}

TEST_F(EvalTest, VariablesAndAssignmentOperators)
{
    CheckAll(*this, eval,
             {
                 {"V := 10, V += 5, V -= 3, V *= 2, V /= 4", N(6)},
                 {"V := 5, V++", N(5)},
                 {"V", N(6)},
                 {"V := 5, ++V", N(6)},
                 {"V := 5, V--, V", N(4)},
                 {"V := W := 3", N(3)},
                 {"W", N(3)},
                 {"v := 'x', v += 'y'", S("xy")},
                 {"A := ARR(3), A[1] := 7, A[1]", N(7)},
                 {"A[1] += 2, A[1]", N(9)},
                 {"A[1]++, A[1]", N(10)},
                 {"A[5]", Nil()},
                 {"A[5] := 1", Nil()},
                 {"A[0] := ARR(2), A[0][1] := 4, A[0, 1]", N(4)},
                 {"A[0, 1] := 6, A[0][1]", N(6)},
                 {"B := A, B[1] := 0, A[1]", N(10)}, // assignment copies an array
             });
}

TEST_F(EvalTest, FunctionsAndMethods)
{
    CheckAll(*this, eval,
             {
                 {"NARGS()", N(0)},
                 {"NARGS(1, 2, 3)", N(3)},
                 {"nargs(,2)", N(2)},
                 {"NArgs(1,)", N(2)},
                 {"NARGS((1, 2))", N(1)}, // a parenthesised list is one value
                 {"NARGS(NARGS(1, 2), 3)", N(2)},
                 {"NARGS(1), NORESULT()", Nil()}, // every call starts with a fresh result
                 {"V := 5, INC(@V), V", N(6)},
                 {"V := 5, INC(V), V", N(5)},
                 {"WIN():KIND()", S("O")},
                 {"A := WIN(), A:KIND()", S("O")},
                 {"RUN(BLOCK('|a,b| a * b'), 6, 7)", N(42)},
             });
}

TEST_F(EvalTest, FieldsThroughTheTableAccess)
{
    CheckAll(*this, eval,
             {
                 {"D_SUM", N(150)},
                 {"d_type", S("11")},
                 {"D_TYPE = '11' .AND. D_SUM > 100", L(true)},
                 {"ITEM->T_NAME", S("nail")},
                 {"ITEM->D_SUM + D_SUM", N(157)}, // the alias holds for its term only
                 {"2->D_SUM", N(7)},
                 {"'item'->T_QTY", N(3)},
                 {"V := 2, V->D_SUM", N(7)},
                 {"ITEM->(T_QTY * 2)", N(6)},
                 {"D_SUM := 99, D_SUM", N(99)},
                 {"D_SUM += 1, D_SUM", N(100)},
                 {"D_SUM++", N(100)},
                 {"D_SUM", N(101)},
                 {"ITEM->T_QTY := 4", N(4)},
                 {"IF", E(519)},
             });
    EXPECT_TRUE(item.Value("T_QTY").Equals(Num(4)));
}

TEST_F(EvalTest, FieldComparedWithAConstantGivesTheSameWithAndWithoutDecodedValues)
{
    const char* texts[] = {"D_TYPE = '1'",
                           "D_TYPE == '1'",
                           "D_TYPE != '11'",
                           "D_SUM > 100",
                           "D_SUM >= 150",
                           "D_SUM < 150",
                           "D_SUM <= 150",
                           "D_SUM = 'x'",
                           "D_SUM <= 'x'",
                           "IF(.F., 1, D_SUM) = 150",
                           "D_TYPE = '11' .AND. D_SUM > 100",
                           "ITEM->T_NAME = 'na'",
                           "D_DATE > DATE_OF('20030301')"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CValue copied, peeked;
        doc.peek = item.peek = false;
        ASSERT_TRUE(eval.EvalText(text, &copied));
        doc.peek = item.peek = true;
        ASSERT_TRUE(eval.EvalText(text, &peeked));
        EXPECT_EQ(peeked.GetTypeLetter(), 'L');
        EXPECT_TRUE(copied.Equals(peeked));
    }
}

TEST_F(EvalTest, ErrorIds)
{
    CheckAll(*this, eval,
             {
                 {"(1", E(517)},
                 {"1)", E(517)},
                 {"NARGS(1, (2)", E(517)},
                 {"'(' + (1", E(517)},
                 {"(1))(", E(519)}, // balanced counts: the parser's error
                 {"12345678901234567890", E(518)},
                 {"NOSUCH(1)", E(519)},
                 {"#", E(519)},
                 {"1\n2", E(519)},
                 {"1 2", E(519)},
                 {"'a' 'b'", E(519)},
                 {"1 X", E(519)},
                 {"IF()", E(519)},
                 {"IF(.T.)", E(519)},
                 {"IF(.T., 1)", E(519)},
                 {"IF(.T., 1, 2, 3)", E(519)},
                 {"1 + |a| a", E(519)},
                 {"1 := 2", E(519)},
                 {"NIL := 5", E(519)},
                 {"'nosuch'->D_SUM", E(520)},
                 {"(-1)->D_SUM", E(520)},
                 {".T.->D_SUM", E(520)},
                 {"NOFIELD", E(522)},
                 {"TRUE", E(522)}, // not a keyword: a field name
                 {"9->D_SUM", E(522)},
                 {"CUR_W:KIND()", E(527)},
                 {"V:KIND()", E(527)},
                 {"KIND()", E(527)},
                 {"FAIL(523)", E(523)},
                 {"FAIL(528)", E(528)},
                 {"1 + FAIL(524)", E(524)},
             });
}

TEST_F(EvalTest, ErrorDetails)
{
    struct {
        const char* text;
        int id;
        std::string detail;
    } cases[] = {
        {"NOSUCH(1)", 519, "NOSUCH"},
        {"12345678901234567890", 518, "12345678901234567890"},
        {"IF(.T.)", 519, "If()"},
        {"NOFIELD", 522, "NOFIELD"},
        {"9->D_SUM", 522, "\xC1\xE0\xE7\xE0 \xCD\xEE\xEC\xE5\xF0 9"}, // "База Номер 9"
        {"FAIL(523)", 523, "FAIL"},
        {"CUR_W:KIND()", 527, "KIND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(eval.EvalText(c.text, nullptr));
        EXPECT_EQ(eval.LastError(), c.id);
        EXPECT_EQ(eval.LastErrorDetail(), c.detail);
    }
    doc.SetOpen(false);
    EXPECT_FALSE(eval.EvalText("D_SUM", nullptr));
    EXPECT_EQ(eval.LastErrorDetail(), "DOC");
    EXPECT_FALSE(eval.EvalText("D_SUM := 1", nullptr));
    EXPECT_EQ(eval.LastErrorDetail(),
              "\xCD\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xED\xE0\xFF \xE1\xE0\xE7\xE0"); // "Неизвестная база"
}

TEST_F(EvalTest, EndOfTextAnywhereIsAnErrorNotAReadPastTheEnd)
{
    for (const char* text :
         {"IF(",  "IF(.T.,", "NARGS(1,", "'abc",  "\"abc", "(",          "A[",           "A[1",     "V:", "@",
          ".",    ".T",      "ITEM->",   "V->",   "|a",    "|a,b|",      "1 +",          "-",       "++", "A[1] :=",
          "V +=", "&x",      "x:=",      "\"(\"", "(')')", "NARGS(')')", "IF(.T., 1, 2", "1 .AND.", "@1", ":1"}) {
        SCOPED_TRACE(text);
        CValue result;
        eval.EvalText(text, &result);
        // Whatever the text, the machine ends with an id or a value, never anything else.
        EXPECT_TRUE(eval.LastError() == 0 || (eval.LastError() >= 517 && eval.LastError() <= 545));
    }
}
