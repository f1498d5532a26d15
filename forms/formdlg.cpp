/*
 * Turns the text of dialog fields into the numbers the form editor stores and back, and checks
 * those fields when a dialog is accepted. A check finds its control by id, tests the text, and on
 * failure shows a message and returns that id for the focus. Numbers come back through a reference
 * that can be written even when the check fails, so use it only after a 0.
 */
#include "forms/formdlg.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "xbase/codepage.h"

namespace {

constexpr int kHeadersTable = 15, kCellsTable = 16;

std::string NumberText(double v)
{
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

std::string MmText(int hundredths)
{
    const bool negative = hundredths < 0;
    // Negating as unsigned stays defined for the lowest int, where a signed minus would overflow.
    const unsigned magnitude = negative ? 0u - static_cast<unsigned>(hundredths) : static_cast<unsigned>(hundredths);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 100);
    // 2505 leaves 5 and gives "25.05"; 2540 leaves 40 and gives "25.4", its last zero dropped.
    const unsigned fraction = magnitude % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

bool ParseDecimal(const std::string& text, double& value)
{
    std::string s;
    // Spaces go wherever they stand, so "1 250,5" is read as 1250.5.
    for (char c : text)
        if (c != ' ')
            s += c == ',' ? '.' : c;
    if (s.empty())
        return false;
    const char* first = s.data();
    if (*first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    // The whole text must be consumed: "12x" fails, though value is already 12 by then. from_chars
    // also accepts "inf" and "nan", which isfinite refuses.
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

// Rounding comes before the cast because 0.29 * 100 falls just under 29 in binary and would be cut
// to 28.
int MmToHundredths(double mm) { return static_cast<int>(RoundTo(mm * 100.0, 0)); }

namespace {

int FieldWidth(int tableNumber, const char* name, int fallback)
{
    CDbTable* table = GetTableByNumber(tableNumber);
    if (!table || !table->IsTableOpen())
        return fallback;
    const int field = table->GetFieldIndex(name);
    return field >= 0 ? table->GetFieldWidth(field) : fallback;
}

} // namespace

int FormulaFieldWidth(int fallback) { return FieldWidth(kCellsTable, "FORMULA", fallback); }

int HeaderFieldWidth(const char* field, int fallback) { return FieldWidth(kHeadersTable, field, fallback); }

CHostControl FormControl(int id, EHostControl kind, const char* label, int page)
{
    CHostControl c;
    c.id = id;
    c.kind = kind;
    c.label = Utf8ToCp1251(label);
    c.page = page;
    return c;
}

int CheckDecimal(CHostForm& form, int id, double low, double high, double& value)
{
    const CHostControl* c = form.Find(id);
    const bool number = c && ParseDecimal(c->value, value);
    const bool ranged = low <= high;
    // The tolerance admits a value that misses a limit only by floating-point error.
    if (number && (!ranged || (value >= low - kFuzzyTolerance && value <= high + kFuzzyTolerance)))
        return 0;
    if (!ranged) {
        MessageBoxText(Utf8ToCp1251("Введите число."));
        return id;
    }
    MessageBoxText(FillMessage(Utf8ToCp1251("Введите число от %s до %s."), {NumberText(low), NumberText(high)}));
    return id;
}

int CheckInteger(CHostForm& form, int id, int low, int high, int& value)
{
    const CHostControl* c = form.Find(id);
    if (c) {
        std::string_view s = c->value;
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        // Stricter than the decimal check: "+5", "5.0" and "1 000" all fail.
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        if (!s.empty() && ec == std::errc() && end == s.data() + s.size() && value >= low && value <= high)
            return 0;
    }
    MessageBoxText(
        FillMessage(Utf8ToCp1251("Введите целое число от %s до %s."), {std::to_string(low), std::to_string(high)}));
    return id;
}

int CheckLength(CHostForm& form, int id, int most)
{
    const CHostControl* c = form.Find(id);
    // A missing control passes here, while the number checks fail on one. The size is in bytes,
    // and exactly `most` of them is still accepted.
    if (!c || c->value.size() <= static_cast<size_t>(most))
        return 0;
    MessageBoxText(FillMessage(Utf8ToCp1251("Введите не более %s символов."), {std::to_string(most)}));
    return id;
}
