#include "builtins/words.h"

#include <array>
#include <cmath>

#include "core/fuzzy.h"
#include "xbase/codepage.h"

namespace {

using Row = std::array<std::string, 10>;
using Forms = std::array<std::string, 3>; // one, few, many

Row ConvertRow(const std::array<const char*, 10>& utf8)
{
    Row row;
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = Utf8ToCp1251(utf8[i]);
    return row;
}

Forms ConvertForms(const char* one, const char* few, const char* many)
{
    return {Utf8ToCp1251(one), Utf8ToCp1251(few), Utf8ToCp1251(many)};
}

struct CWordTables {
    Row hundreds = ConvertRow({"", "сто ", "двести ", "триста ", "четыреста ", "пятьсот ", "шестьсот ", "семьсот ",
                               "восемьсот ", "девятьсот "});
    Row tens = ConvertRow({"", "", "двадцать ", "тридцать ", "сорок ", "пятьдесят ", "шестьдесят ", "семьдесят ",
                           "восемьдесят ", "девяносто "});
    Row units = ConvertRow({"", "один ", "два ", "три ", "четыре ", "пять ", "шесть ", "семь ", "восемь ", "девять "});
    Row teens = ConvertRow({"десять ", "одиннадцать ", "двенадцать ", "тринадцать ", "четырнадцать ", "пятнадцать ",
                            "шестнадцать ", "семнадцать ", "восемнадцать ", "девятнадцать "});
    std::string one = Utf8ToCp1251("одна ");
    std::string two = Utf8ToCp1251("две ");
    std::string minus = Utf8ToCp1251("Минус ");
    // The rouble and milliard words are kept as printed forms have always shown them: their "p"
    // is the Latin letter.
    // clang-format off
    Forms kopecks = ConvertForms(" копейка", " копейки", " копеек");
    Forms roubles = ConvertForms("p" "убль ", "p" "убля ", "p" "ублей ");
    Forms cents = ConvertForms(" цент", " цента", " центов");
    Forms dollars = ConvertForms("доллар ", "доллара ", "долларов ");
    // Trillions, milliards, millions, thousands: the groups above the units.
    std::array<Forms, 4> groups = {ConvertForms("триллион ", "триллиона ", "триллионов "),
                                   ConvertForms("миллиа" "p" "д ", "миллиа" "p" "да ", "миллиа" "p" "дов "),
                                   ConvertForms("миллион ", "миллиона ", "миллионов "),
                                   ConvertForms("тысяча ", "тысячи ", "тысяч ")};
    // clang-format on
};

const CWordTables& Words()
{
    static const CWordTables tables;
    return tables;
}

// The form of a counted noun after a number whose last two digits are these.
const std::string& FormFor(const Forms& forms, int tens, int units)
{
    if (tens == 1)
        return forms[2];
    if (units == 1)
        return forms[0];
    if (units >= 2 && units <= 4)
        return forms[1];
    return forms[2];
}

constexpr int kMaxWholeDigits = 15;
constexpr int kGroups = kMaxWholeDigits / 3; // the last is the units group

} // namespace

std::string AmountInWords(double amount, int currency, bool feminine)
{
    if (currency != 1 && currency != 2)
        currency = 0;
    const CWordTables& w = Words();
    // The whole part and the kopecks apart, so that fifteen digits keep their exact kopecks.
    const double magnitude = std::fabs(amount) + kFuzzyTolerance;
    if (!(magnitude < 1e15))
        return {};
    long long whole = static_cast<long long>(std::floor(magnitude));
    int fraction = int(std::floor((magnitude - double(whole)) * 100 + 0.5));
    if (fraction >= 100) {
        ++whole;
        fraction -= 100;
    }
    if (whole == 0 && fraction == 0)
        return {};
    if (whole >= 1000000000000000LL)
        return {};

    int digits[kMaxWholeDigits] = {}; // most significant first
    int used = 0;
    for (int i = kMaxWholeDigits - 1; i >= 0; --i, whole /= 10) {
        digits[i] = int(whole % 10);
        if (whole > 0)
            used = kMaxWholeDigits - i;
    }
    const int firstDigit = kMaxWholeDigits - std::max(used, 1);

    std::string out;
    if (amount < 0)
        out = w.minus;
    bool wroteAny = false;
    for (int g = 0; g < kGroups; ++g) {
        const bool unitsGroup = g == kGroups - 1;
        const bool thousands = g == kGroups - 2;
        bool wrote = false;
        const int* d = digits + g * 3;
        const bool present[3] = {g * 3 >= firstDigit, g * 3 + 1 >= firstDigit, g * 3 + 2 >= firstDigit};
        const bool teen = present[1] && d[1] == 1;
        auto write = [&](const std::string& word) {
            out += word;
            wrote = wrote || !word.empty();
        };
        if (present[0])
            write(w.hundreds[size_t(d[0])]);
        if (present[1] && !teen)
            write(w.tens[size_t(d[1])]);
        if (present[2]) {
            if (teen)
                write(w.teens[size_t(d[2])]);
            else if ((thousands || (currency == 2 && feminine)) && (d[2] == 1 || d[2] == 2))
                write(d[2] == 1 ? w.one : w.two);
            else
                write(w.units[size_t(d[2])]);
        }
        const int tensDigit = present[1] ? d[1] : 0;
        if (unitsGroup) {
            if (currency != 2 && (wrote || wroteAny))
                out += FormFor(currency == 1 ? w.dollars : w.roubles, tensDigit, d[2]);
        } else if (wrote) {
            out += FormFor(w.groups[size_t(g)], tensDigit, d[2]);
        }
        wroteAny = wroteAny || wrote;
    }
    if (currency != 2) {
        out += char('0' + fraction / 10);
        out += char('0' + fraction % 10);
        // 11 to 14 take the many form, as every teen does.
        out += FormFor(currency == 1 ? w.cents : w.kopecks, fraction / 10, fraction % 10);
    }
    if (!out.empty())
        out[0] = char(UpperCp1251(static_cast<unsigned char>(out[0])));
    return out;
}
