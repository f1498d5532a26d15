#include "core/fuzzy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/array.h"
#include "core/value.h"

TEST(FuzzyNumTest, ToleranceIsStrictAndSymmetric)
{
    EXPECT_TRUE(CFuzzyNum(0.1 + 0.2).Equal(0.3));
    EXPECT_FALSE(CFuzzyNum(1.0).Equal(1.0 + kFuzzyTolerance));
    EXPECT_FALSE(CFuzzyNum(1.0 + kFuzzyTolerance).Equal(1.0));
    const double near = std::nextafter(1.0 + kFuzzyTolerance, 0.0); // the largest double within
    const CFuzzyNum f(near);
    EXPECT_TRUE(f.Equal(1.0));
    EXPECT_FALSE(f.Greater(1.0));
    EXPECT_FALSE(f.Less(1.0));
    EXPECT_TRUE(f.GreaterOrEqual(1.0));
    EXPECT_TRUE(f.LessOrEqual(1.0));
    EXPECT_TRUE(CFuzzyNum(1.001).Greater(1.0));
    EXPECT_TRUE(CFuzzyNum(-1.001).Less(-1.0));
    EXPECT_TRUE(CFuzzyNum(1.0).NotEqual(1.001));
    const double nan = std::nan("");
    EXPECT_FALSE(CFuzzyNum(nan).Equal(nan));
    EXPECT_FALSE(CFuzzyNum(nan).Equal(0));
    EXPECT_FALSE(CFuzzyNum(0).Equal(nan));
}

TEST(RoundToTest, HalvesRoundAwayFromZero)
{
    struct Case {
        double x;
        int n;
        double want;
    } cases[] = {
        {2.675, 2, 2.68},
        {-2.675, 2, -2.68},
        {1.15, 1, 1.2},
        {-1.15, 1, -1.2},
        {1.005, 2, 1.01},
        {0.5, 0, 1},
        {-0.5, 0, -1},
        {2.5, 0, 3},
        {1.4999, 0, 1},
        {1234.5, -2, 1200},
        {1250, -2, 1300},
        {-1250, -2, -1300},
        {0.1234565, 6, 0.123457},
        {5e6, -6, 5e6},
        {1.23, 7, 1.23},
        {1.23, -7, 1.23},
        {0.0, 2, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundTo(c.x, c.n), c.want) << c.x << " to " << c.n;
    EXPECT_TRUE(std::signbit(RoundTo(-0.001, 2))); // a negative zero keeps its sign
    // Within 2^-23 below the half still rounds up; further below does not.
    EXPECT_EQ(RoundTo(0.5 - kFuzzyTolerance / 2, 0), 1);
    EXPECT_EQ(RoundTo(-(0.5 - kFuzzyTolerance / 2), 0), -1);
    EXPECT_EQ(RoundTo(0.5 - 2 * kFuzzyTolerance, 0), 0);
}

TEST(FormatDoubleTest, WidthPrecisionAndOverflow)
{
    bool zero = false;
    EXPECT_EQ(FormatDouble(-0.004, 19, 2, &zero), std::string(14, ' ') + "-0.00");
    EXPECT_TRUE(zero);
    EXPECT_EQ(FormatDouble(1e20, 5, 2), "*****");
    EXPECT_EQ(FormatDouble(2.675, 0, 2), std::string(15, ' ') + "2.68");
    EXPECT_EQ(FormatDouble(1.5, 3, 9), "***"); // 6 decimals at most, which do not fit
    EXPECT_EQ(FormatDouble(1.5, 10, 9), "  1.500000");
    EXPECT_EQ(FormatDouble(1.5, 10, -1), "      1.50");
    EXPECT_EQ(FormatDouble(1.0, 4, 2), "1.00");
    EXPECT_EQ(FormatDouble(std::nan(""), 3, 2).size(), 3u);

    struct ZeroCase {
        double x;
        int precision;
        bool shownAsZero;
    } zeros[] = {
        {0.6, 0, false},   {0.4, 0, true},     {0.004, 2, true}, {0.005, 2, false},
        {0.006, 2, false}, {-0.0049, 2, true}, {0.0, 2, true},   {12.0, 2, false},
    };
    for (const ZeroCase& c : zeros) {
        FormatDouble(c.x, 10, c.precision, &zero);
        EXPECT_EQ(zero, c.shownAsZero) << c.x << " at " << c.precision;
    }
}

TEST(PriceTest, SplitOfTaxIncludedAmounts)
{
    struct Case {
        double amount, vatRate, salesTaxRate, quantity;
        double salesTax, vat, net, netPerUnit;
    } cases[] = {
        {120, 20, 0, 0, 0, 20, 100, 0},         {105, 0, 5, 2, 5, 0, 100, 50},        {126, 20, 5, 4, 6, 20, 100, 25},
        {100, 10, 0, 3, 0, 9.09, 90.91, 30.30}, {-120, 20, 0, 1, 0, -20, -100, -100},
    };
    for (const Case& c : cases) {
        CPriceParts p = CPriceParts::FromAmount(c.amount, c.vatRate, c.salesTaxRate, c.quantity);
        EXPECT_EQ(p.precision, 2);
        EXPECT_DOUBLE_EQ(p.salesTax, c.salesTax) << c.amount;
        EXPECT_DOUBLE_EQ(p.vat, c.vat) << c.amount;
        EXPECT_DOUBLE_EQ(p.net, c.net) << c.amount;
        EXPECT_DOUBLE_EQ(p.netPerUnit, c.netPerUnit) << c.amount;
    }
    CPriceParts p;
    EXPECT_EQ(p.Compute(120, 20, 0, 0), 20);
}

TEST(VatTableTest, AmountsGoToTheRowOfTheirRate)
{
    CValue table;
    AddToVatTable(table, 0, 0, 0, 0);
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.At(0).At(0).ToDouble(), 20);
    EXPECT_EQ(table.At(1).At(0).ToDouble(), 10);
    EXPECT_EQ(table.At(2).At(0).ToDouble(), 0);

    AddToVatTable(table, 19.9, 1, 2, 3);
    AddToVatTable(table, 20.2, 1, 1, 1);
    AddToVatTable(table, 10.2, 10, 20, 30);
    AddToVatTable(table, 9.8, 1, 1, 1);
    AddToVatTable(table, 18, 5, 6, 7);
    AddToVatTable(table, 20.3, 1, 1, 1);
    const double want[3][4] = {{20, 2, 3, 4}, {10, 11, 21, 31}, {0, 0, 13, 8}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(table.At(r).At(c).ToDouble(), want[r][c]) << r << "," << c;
}

TEST(VatTableTest, AForeignValueIsNeitherOverrunNorCorrupting)
{
    CValue text = CValue::FromString("not a table");
    AddToVatTable(text, 20, 1, 1, 1);
    EXPECT_EQ(text.TextView(), "not a table");
    CValue shortTable;
    shortTable.MakeArray(1);
    shortTable.At(0).ArrayAppend(CValue::FromInt(20));
    AddToVatTable(shortTable, 20, 1, 2, 3);
    EXPECT_EQ(shortTable.At(0).At(1).ToDouble(), 1);
    EXPECT_EQ(shortTable.At(0).At(3).ToDouble(), 3);
}
