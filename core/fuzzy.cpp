#include "core/fuzzy.h"

#include <charconv>
#include <cmath>

#include "core/array.h"
#include "core/value.h"

bool CFuzzyNum::Equal(double a) const
{
    // Written so that a NaN on either side makes every test false.
    return a - kFuzzyTolerance < value && value < a + kFuzzyTolerance;
}

double PowerOfTen(int n)
{
    static const double kPowers[13] = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    if (n < -6 || n > 6)
        return 1.0;
    return kPowers[n + 6];
}

double RoundTo(double x, int n)
{
    if (n < -6 || n > 6)
        return x;
    // Dividing by 10^-n (0.01 for two places) rather than multiplying by 10^n is the old rounding,
    // which stored amounts were computed with.
    const double p = PowerOfTen(-n);
    const double r = std::floor(std::fabs(x) / p + (0.5 + kFuzzyTolerance)) * p;
    return std::copysign(r, x);
}

std::string FormatDouble(double x, int width, int precision, bool* showsAsZero)
{
    if (width < 1)
        width = 19;
    if (precision < 0)
        precision = 2;
    if (precision > 6)
        precision = 6;
    x += CFuzzyNum(x).Less(0.0) ? -kFuzzyTolerance : kFuzzyTolerance;
    if (showsAsZero) {
        // Zero is shown when the magnitude rounds below one unit of the last place, not when it is
        // merely below that unit: 0.6 at no decimals prints "1".
        *showsAsZero = std::fabs(x) < 0.5 * PowerOfTen(-precision);
    }
    // to_chars rather than printf: the desktop library sets the user's locale, whose decimal point may
    // be a comma.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, precision);
    const size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : sizeof buf;
    const size_t w = static_cast<size_t>(width);
    if (n > w)
        return std::string(w, '*');
    std::string out(w - n, ' ');
    out.append(buf, n);
    return out;
}

CPriceParts CPriceParts::FromAmount(double amount, double vatRate, double salesTaxRate, double quantity)
{
    CPriceParts parts;
    parts.Compute(amount, vatRate, salesTaxRate, quantity);
    return parts;
}

double CPriceParts::Compute(double amount, double vatRate, double salesTaxRate, double quantity)
{
    if (CFuzzyNum(salesTaxRate).Equal(0.0)) {
        salesTax = 0;
    } else {
        salesTax = RoundTo(amount * salesTaxRate / (salesTaxRate + 100), precision);
        amount -= salesTax;
    }
    vat = CFuzzyNum(vatRate).Equal(0.0) ? 0 : RoundTo(amount * vatRate / (vatRate + 100), precision);
    net = RoundTo(amount - vat, precision);
    netPerUnit = CFuzzyNum(quantity).NotEqual(0.0) ? RoundTo(net / quantity, precision) : 0;
    return vat;
}

namespace {

bool WithinRateBand(const CFuzzyNum& rate, double centre)
{
    return rate.Equal(centre) || (rate.GreaterOrEqual(centre - 0.2) && rate.LessOrEqual(centre + 0.2));
}

// A row of the summary table as the caller may have left it: a short or foreign row is mended so
// that the sums always have their four numeric columns.
CValue& SummaryCell(CValue& table, int row, int column)
{
    CValue& r = table.At(row);
    if (r.Count() < 4)
        r.ArrayResize(4);
    CValue& cell = r.At(column);
    if (!cell.IsNumeric())
        cell = CValue::FromDouble(0.0);
    return cell;
}

void AddTo(CValue& cell, double amount) { cell.SetDouble(cell.ToDouble() + amount); }

} // namespace

void AddToVatTable(CValue& table, double rate, double a, double b, double c)
{
    if (table.IsEmpty()) {
        table.MakeArray(3);
        const double rates[3] = {20, 10, 0};
        for (int i = 0; i < 3; ++i) {
            CValue& row = table.At(i);
            row.MakeArray(4);
            row.At(0) = CValue::FromDouble(rates[i]);
            for (int j = 1; j < 4; ++j)
                row.At(j) = CValue::FromDouble(0.0);
        }
    }
    if (table.Count() < 3)
        table.ArrayResize(3);
    if (table.Count() < 3)
        return; // not an array at all: nothing to add into
    const CFuzzyNum f(rate);
    const int row = WithinRateBand(f, 20) ? 0 : (WithinRateBand(f, 10) ? 1 : 2);
    if (row < 2) {
        AddTo(SummaryCell(table, row, 1), a);
        AddTo(SummaryCell(table, row, 2), b);
    } else {
        AddTo(SummaryCell(table, row, 2), a + b);
    }
    AddTo(SummaryCell(table, row, 3), c);
}
