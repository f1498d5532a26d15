// Text and number built-ins: padding, cutting and searching Cyrillic texts, number texts, whole and
// fractional parts, tax splits and amounts in words.
#include "library_fixture.h"

#include "core/array.h"

namespace {

// The rouble and milliard words carry a Latin "p", as stored forms have always printed them.
const std::string kRub = std::string("p") + "убл";
const std::string kMlrd = std::string("миллиа") + "p" + "д";

class TextFunctionsTest : public LibraryTest {};

TEST_F(TextFunctionsTest, CaseCodePageAndCharacters)
{
    CheckAll({
        {"UPPER('ёлка щи')", T("ЁЛКА ЩИ")},
        {"lower('ПРИВЕТ World')", T("привет world")},
        {"UPPER(5)", T("")},
        {"UPPER()", T("")},
        {"WINCODE(DOSCODE('Тест ё'))", T("Тест ё")},
        {"DOSCODE(5)", Nil()},
        {"CHRS(65, 'Б', 66.7, .T.)", T("AБB")},
        {"ACHRS(',', 'a', '', 'b')", T("a,b")},
        {"ACHRS(',', 'a', 'b', '')", T("a,b,")},
        {"ACHRS(',', 'a  ', 'b')", T("a,b")},
        {"ACHRS(0, '-', 'a', '', 'b')", T("a--b")},
        {"ACHRS(',')", T("")},
    });
    const CValue dos = Run("DOSCODE('А')");
    ASSERT_EQ(dos.TextLength(), 1);
    EXPECT_EQ(static_cast<unsigned char>(dos.TextData()[0]), 0x80); // CP866 "А"
}

TEST_F(TextFunctionsTest, PaddingAndCuttingWorkOnBytes)
{
    CheckAll({
        {"PADC('ab', 5, '*')", T("*ab**")},
        {"PADL('abcdef', 3)", T("abc")},
        {"PADL('Ёж', 5)", T("   Ёж")},
        {"PADR('  Счёт ', 6, '.')", T("Счёт..")},
        {"PADR('Счёт', 6, 5)", T("Счёт  ")},
        {"PADC('Щи', 3)", T("Щи ")},
        {"PADL(12.5, 7)", T("   12.5")},
        {"PADL(ROUND(12.5, 2), 7)", T("  12.50")},
        {"PADL('x')", Nil()},
        {"PADL('x', '3')", Nil()},
        {"TRIM(12.50)", T("12.5")},
        {"TRIM(12.00)", T("12")},
        {"TRIM('Щука   ')", T("Щука")},
        {"ALLTRIM('  Иванов И.  ')", T("Иванов И.")},
        {"ALLTRIM()", T("")},
        {"CNVT(.T.)", T("++")},
        {"CNVT(.T., .F.)", T("T")},
        {"CNVT(3.5)", T("3.5")},
        {"SUBSTR('Привет', 3, 2)", T("ив")},
        {"SUBSTR('Привет', 0)", T("Привет")},
        {"SUBSTR('abc', 5)", T("")},
        {"SUBSTR('abc', 2, 'x')", T("bc")},
        {"SUBSTR(12345, 2, 3)", T("234")},
    });
}

TEST_F(TextFunctionsTest, SearchingReplacingAndSplitting)
{
    CheckAll({
        {"AT('b', 'abc')", N(1)},
        {"AT('в', 'Привет')", N(3)},
        {"AT('в', 'Привет', 4)", N(-1)},
        {"AT('x', 'abc')", N(-1)},
        {"AT('a', 'abc', 9)", N(-1)},
        {"AT(2, ARRAY(1, 2, 3))", N(1)},
        {"AT('б', ARRAY(ARRAY('а', 1), ARRAY('б', 2)))", N(1)},
        {"AT('a')", E(524)},
        {"REPLACE('мама мыла раму', 'ма', 'па')", T("папа мыла раму")},
        {"REPLACE('abc', 'b')", T("ac")},
        {"REPLACE('abc', '')", T("abc")},
        {"REPLACE('abc')", Nil()},
        {"A := STOARRAY('a,b,'), LEN(A)", N(3)},
        {"A := STOARRAY('a,b,'), A[2]", T("")},
        {"A := STOARRAY('Иванов;Пётр', ';'), A[1]", T("Пётр")},
        {"A := STOARRAY('a--b--c', '--'), A[2]", T("c")},
        {"LEN(STOARRAY(''))", N(1)},
        {"A := STOARRAY('abc', ''), LEN(A)", N(1)},
        {"A := STOARRAY('abc', ''), A[0]", T("abc")},
    });
}

TEST_F(TextFunctionsTest, NumberTexts)
{
    CheckAll({
        {"STR(3.14159, 8, 2)", T("    3.14")},
        {"STR(5)", T("         5")},
        {"STR(123456, 3)", T("***")},
        {"STR('x', 3)", T("  0")},
        {"FORMAT(1234567.5, 2, ',', .T., 2)", T("$1 234 567,50")},
        {"FORMAT(1234567.5, 2, ',', .T., 2), IsBusy", N(0)},
        {"FORMAT(1234.5, 1)", T("1234.5")},
        {"FORMAT(1234.5, 2, '.', .F., 1)", T("1,234.50")},
        {"FORMAT(.F.)", T("--")},
        {"FORMAT()", T("")},
    });
}

TEST_F(TextFunctionsTest, WholeAndFractionalPartsRoundingAndReading)
{
    CheckAll({
        {"INT(-2)", N(-2, 0)},
        {"INT(1.9999999)", N(2, 0)},
        {"INT(-2.5)", N(-2, 0)},
        {"INT('7')", N(0)},
        {"DEC(2.25)", N(0.25, 2)},
        {"DEC(-2.25)", N(-0.25, 2)},
        {"DEC(5)", N(0, 2)},
        {"EMPTY(DEC(5))", L(true)},
        {"DEC(2.9999999)", N(0)},
        {"DEC('x')", N(0)},
        {"ROUND(2.675, 2)", N(2.68, 2)},
        {"ROUND(-2.5, 0)", N(-3, 0)},
        {"ROUND(1234.5, -2)", N(1200, 0)},
        {"ROUND(2.5, '1')", N(3, 0)},
        {"ABS(-3.5)", N(3.5)},
        {"ABS(-0.00000001)", N(-0.00000001)},
        {"ABS('x')", E(524)},
        {"ABS()", E(524)},
        {"VAL('12.5abc')", N(12.5, 1)},
        {"VAL('  -3')", N(-3, 0)},
        {"VAL('+4.25')", N(4.25, 2)},
        {"VAL('1,5')", N(1)},
        {"VAL('1e3')", N(1000)},
        {"VAL('abc')", N(0)},
        {"VAL()", N(0)},
    });
}

TEST_F(TextFunctionsTest, TaxSplitsRoundEachPart)
{
    CheckAll({
        {"S_NDS(1, 120, 20)", N(20)},
        {"S_NDS(2, 105, 0, 5)", N(5)},
        {"S_NDS(1, 105, 20, 5)", N(16.67)},
        {"S_NDS(3, 105, 20, 5)", N(83.33)},
        {"S_NDS(4, 105, 20, 5, 3)", N(27.78)},
        {"S_NDS(4, 105, 20, 5, -3)", N(0)},
        {"S_NDS(1, 100, 10)", N(9.09)},
        {"S_NDS(1, 'x', 20)", N(0)},
        {"S_NDS()", N(0)},
        {"A := S_NDS(0, 120, 20), LEN(A)", N(5)},
        {"A := S_NDS(9, 120, 20), A[3]", N(100)},
    });
    const CValue split = Run("S_NDS(0, 120, 20)");
    const double expected[5] = {120, 20, 0, 100, 0};
    ASSERT_EQ(split.Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(split.At(i).ToDouble(), expected[i], 1e-9) << i;
}

TEST_F(TextFunctionsTest, VatSummaryTableIsBuiltAndAddedInPlace)
{
    const CValue table = Run("T := NIL, A_NDS(@T, 20, 100, 20), A_NDS(@T, 10.1, 50, 5, 1), A_NDS(T, 0, 7, 3, 2), "
                             "A_NDS(T, 20.15, 1, 1), T");
    ASSERT_EQ(table.Count(), 3);
    const double expected[3][4] = {{20, 101, 21, 0}, {10, 50, 5, 1}, {0, 0, 10, 2}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(table.At(r).At(c).ToDouble(), expected[r][c], 1e-9) << r << "," << c;
    CheckAll({{"A_NDS(@T, 20, 1)", E(524)}, {"T := NIL, A_NDS(@T, 20, 1, 2)", Nil()}});
}

TEST_F(TextFunctionsTest, AmountsInWords)
{
    const std::string r = kRub;
    CheckAll({
        {"SCRIPT(0.01)", T("01 копейка")},
        {"SCRIPT(0.02)", T("02 копейки")},
        {"SCRIPT(0.11)", T("11 копеек")},
        {"SCRIPT(0.14)", T("14 копеек")},
        {"SCRIPT(0.21)", T("21 копейка")},
        {"SCRIPT(1)", T("Один " + r + "ь 00 копеек")},
        {"SCRIPT(2)", T("Два " + r + "я 00 копеек")},
        {"SCRIPT(5)", T("Пять " + r + "ей 00 копеек")},
        {"SCRIPT(11)", T("Одиннадцать " + r + "ей 00 копеек")},
        {"SCRIPT(12.5)", T("Двенадцать " + r + "ей 50 копеек")},
        {"SCRIPT(21)", T("Двадцать один " + r + "ь 00 копеек")},
        {"SCRIPT(112)", T("Сто двенадцать " + r + "ей 00 копеек")},
        {"SCRIPT(1001.05)", T("Одна тысяча один " + r + "ь 05 копеек")},
        {"SCRIPT(2000)", T("Две тысячи " + r + "ей 00 копеек")},
        {"SCRIPT(5000)", T("Пять тысяч " + r + "ей 00 копеек")},
        {"SCRIPT(11000)", T("Одиннадцать тысяч " + r + "ей 00 копеек")},
        {"SCRIPT(21000)", T("Двадцать одна тысяча " + r + "ей 00 копеек")},
        {"SCRIPT(1000000)", T("Один миллион " + r + "ей 00 копеек")},
        {"SCRIPT(1002000)", T("Один миллион две тысячи " + r + "ей 00 копеек")},
        {"SCRIPT(2000001)", T("Два миллиона один " + r + "ь 00 копеек")},
        {"SCRIPT(1000000000)", T("Один " + kMlrd + " " + r + "ей 00 копеек")},
        {"SCRIPT(3000000000)", T("Три " + kMlrd + "а " + r + "ей 00 копеек")},
        {"SCRIPT(999999999999.99)", T("Девятьсот девяносто девять " + kMlrd
                                      + "ов девятьсот девяносто девять миллионов девятьсот "
                                        "девяносто девять тысяч девятьсот девяносто девять "
                                      + r + "ей 99 копеек")},
        {"SCRIPT(1000000000000)", T("Один триллион " + r + "ей 00 копеек")},
        {"SCRIPT(1000000000000000)", T("")},
        {"SCRIPT(-3)", T("Минус три " + r + "я 00 копеек")},
        {"SCRIPT(0)", T("")},
        {"SCRIPT(0.001)", T("")},
        {"SCRIPT()", T("")},
        {"SCRIPT(15, 2)", T("Пятнадцать ")},
        {"SCRIPT(15, 2, 1)", T("Пятнадцать ")},
        {"SCRIPT(2, 2, 1)", T("Две ")},
        {"SCRIPT(2, 2)", T("Два ")},
        {"SCRIPT(2001, 2)", T("Две тысячи один ")},
        {"SCRIPT(1.01, 1)", T("Один доллар 01 цент")},
        {"SCRIPT('$3.5')", T("Три доллара 50 центов")},
        {"SCRIPT('$3.5', 2)", T("Три ")},
        {"SCRIPT('12.5')", T("Двенадцать " + r + "ей 50 копеек")},
        {"SCRIPT(12.5, 7)", T("Двенадцать " + r + "ей 50 копеек")},
    });
    // Fifteen digits are still words; the sixteenth would no longer line up with the groups.
    EXPECT_EQ(TextOf("SCRIPT(999999999999999)").substr(0, 18), "Девятьсот");
    EXPECT_NE(TextOf("SCRIPT(999999999999999)").find("ей 00 копеек"), std::string::npos);
}

} // namespace
