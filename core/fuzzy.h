#pragma once
// Tolerant numbers: every comparison of an amount goes through CFuzzyNum, never the bare operators.
#include <string>

class CValue;

// The tolerance of every amount comparison and of rounding and printing.
inline constexpr double kFuzzyTolerance = 1.0 / 8388608.0; // 2^-23

// A double compared with a tolerance of 2^-23 on each side; a NaN on either side is never equal.
class CFuzzyNum {
public:
    explicit CFuzzyNum(double v) : value(v) {}

    bool Equal(double a) const;
    bool NotEqual(double a) const { return !Equal(a); }
    bool Greater(double a) const { return !Equal(a) && value > a; }
    bool GreaterOrEqual(double a) const { return Equal(a) || value > a; }
    bool Less(double a) const { return !Equal(a) && value < a; }
    bool LessOrEqual(double a) const { return Equal(a) || value < a; }

    double value;
};

// 10^n for n in -6..6.
double PowerOfTen(int n);

// x rounded half away from zero to n places (n in -6..6, else x unchanged), with the addend
// 0.5 + 2^-23 so that a value a hair below the half because of its representation rounds up.
double RoundTo(double x, int n);

// Fixed-point text of x in `width` characters (below 1: 19) with `precision` decimals (clamped to
// 0..6, negative: 2), moved 2^-23 away from zero; `width` asterisks when it does not fit. When
// `showsAsZero` is given it receives whether the text shows a zero magnitude.
std::string FormatDouble(double x, int width, int precision, bool* showsAsZero = nullptr);

// The split of a tax-included amount into sales tax, VAT, net amount and net price per unit.
class CPriceParts {
public:
    CPriceParts() = default;
    virtual ~CPriceParts() = default;
    static CPriceParts FromAmount(double amount, double vatRate, double salesTaxRate, double quantity);

    // Fills the four parts and returns `vat`. Rates are in per cent, both "included" in the amount.
    double Compute(double amount, double vatRate, double salesTaxRate, double quantity);

    int precision = 2;
    double vat = 0;
    double salesTax = 0;
    double net = 0;
    double netPerUnit = 0;
};

// Adds three amounts into the VAT summary table (3 rows by rate 20, 10 and other, 4 columns),
// building the table first when `table` is empty.
void AddToVatTable(CValue& table, double rate, double a, double b, double c);
