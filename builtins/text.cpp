// Text and number built-ins: case and code page, joining, padding, trimming, cutting, searching and
// splitting texts, number texts, whole and fractional parts, rounding, reading numbers, tax splits.
#include <cmath>
#include <string>
#include <vector>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "builtins/words.h"
#include "core/array.h"
#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/textform.h"
#include "core/utils.h"
#include "xbase/codepage.h"
#include "res/ids.h"

namespace {

using namespace args;

// x moved 2^-23 away from zero, so that a value stored a hair below a whole number counts as it.
double Nudged(double x) { return x + (CFuzzyNum(x).Less(0.0) ? -kFuzzyTolerance : kFuzzyTolerance); }

// The case is changed in the copy held by result, so the argument keeps its own. Anything but a
// string gives an empty text.
int CaseCopy(CEvalArgs& a, CValue& result, bool upper)
{
    if (!IsString(a, 0)) {
        result.SetText("");
        return 0;
    }
    result.Assign(a[0]);
    upper ? result.Upper() : result.Lower();
    return 0;
}

int Upper(CEval&, CEvalArgs& a, CValue& result) { return CaseCopy(a, result, true); }
int Lower(CEval&, CEvalArgs& a, CValue& result) { return CaseCopy(a, result, false); }

// Converts a copy in place. Both code pages use one byte per character, so the length stays the
// same. For an argument that is not a string, the result is left as it came in.
int CodePage(CEvalArgs& a, CValue& result, bool toDos)
{
    if (!IsString(a, 0))
        return 0;
    result.Assign(a[0]);
    char* p = result.MutableTextData();
    const size_t n = size_t(result.TextLength());
    if (p)
        toDos ? Cp1251ToCp866(p, n) : Cp866ToCp1251(p, n);
    return 0;
}

int DosCode(CEval&, CEvalArgs& a, CValue& result) { return CodePage(a, result, true); }
int WinCode(CEval&, CEvalArgs& a, CValue& result) { return CodePage(a, result, false); }

// Each number adds one byte and each text is added whole; other types add nothing. CHRS(65, "bc")
// gives "Abc".
int Chrs(CEval&, CEvalArgs& a, CValue& result)
{
    std::string out;
    for (int i = 0; i < a.count; ++i) {
        if (IsNumber(a, i))
            out += char(static_cast<unsigned char>(static_cast<long long>(a[i].ToDouble())));
        else if (IsText(a, i))
            out += a[i].TextView();
    }
    result.SetText(out);
    return 0;
}

// Removes blanks only, and only at the end; tabs and leading blanks stay.
std::string RightTrimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Joins in one of two ways, chosen by the type of the first argument. A text there is the
// separator, and the items after it lose trailing blanks and are skipped when empty: ACHRS(",", "a
// ", "", "b") gives "a,b". Otherwise the second argument is the separator and the items from the
// third on are joined untrimmed, empty ones included. Fewer than two arguments give an empty text.
int Achrs(CEval&, CEvalArgs& a, CValue& result)
{
    std::string out;
    if (a.count >= 2) {
        if (IsText(a, 0)) {
            const std::string sep(a[0].TextView());
            for (int i = 1; i < a.count; ++i) {
                const std::string item = RightTrimmed(Display(a[i]));
                if (item.empty())
                    continue;
                out += item;
                if (i + 1 < a.count)
                    out += sep;
            }
        } else {
            const std::string sep = Display(a[1]);
            for (int i = 2; i < a.count; ++i) {
                out += Display(a[i]);
                if (i + 1 < a.count)
                    out += sep;
            }
        }
    }
    result.SetText(out);
    return 0;
}

// Shared by PADL, PADR and PADC, which differ only in the alignment. The width must be a number,
// or the result is not set; that test also ensures that a[0] exists. Only the first character of
// the fill text is used, and a blank stands in for an absent or empty one.
int Pad(CEvalArgs& a, CValue& result, int align)
{
    if (!IsNumber(a, 1))
        return 0;
    const std::string fill = Text(a, 2);
    std::string out;
    a[0].FormatAligned(out, a[1].ToInt(), align, IsText(a, 2) && !fill.empty() ? fill[0] : ' ');
    result.SetText(out);
    return 0;
}

int Padl(CEval&, CEvalArgs& a, CValue& result) { return Pad(a, result, kAlignRight); }
int Padr(CEval&, CEvalArgs& a, CValue& result) { return Pad(a, result, kAlignLeft); }
int Padc(CEval&, CEvalArgs& a, CValue& result) { return Pad(a, result, kAlignCentre); }

int Replace(CEval&, CEvalArgs& a, CValue& result)
{
    if (a.count < 2)
        return 0;
    const std::string text = Display(a, 0);
    const std::string from = Display(a, 1);
    const std::string to = Display(a, 2);
    // An empty search text occurs everywhere and nowhere: the text stays as it is.
    if (from.empty()) {
        result.SetText(text);
        return 0;
    }
    std::string out;
    size_t at = 0;
    // The search goes on in the source text behind each hit, so inserted text is never searched
    // again and a replacement containing the search text cannot loop. Replacing "aa" with "b" in
    // "aaa" gives "ba", since hits do not overlap.
    for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size())
        out.append(text, at, hit - at).append(to);
    out.append(text, at, std::string::npos);
    result.SetText(out);
    return 0;
}

int Trim(CEval&, CEvalArgs& a, CValue& result)
{
    if (!Has(a, 0)) {
        result.SetText("");
        return 0;
    }
    result = a[0].MakeTrimmedText(Logical(a, 1, false));
    return 0;
}

// Narrows the view from both ends and copies once at the end. Both loops test for empty, so a text
// of blanks alone gives an empty one.
std::string BothTrimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

int Alltrim(CEval&, CEvalArgs& a, CValue& result)
{
    result.SetText(BothTrimmed(Display(a, 0)));
    return 0;
}

int Cnvt(CEval&, CEvalArgs& a, CValue& result)
{
    if (!Has(a, 0)) {
        result.SetText("");
        return 0;
    }
    // The conversion runs on a copy, so whatever it does to its object does not reach the
    // argument.
    CValue copy(a[0]);
    result.SetText(copy.ToText(Logical(a, 1, true)));
    return 0;
}

int Substr(CEval&, CEvalArgs& a, CValue& result)
{
    const CValue text = CValue::FromCString(Display(a, 0));
    // Scripts count characters from 1 and Substring from 0, so start 3 becomes offset 2. A start
    // below 1 is taken as 1.
    const int start = std::max(Int(a, 1, 1), 1);
    result = text.Substring(start - 1, Int(a, 2, 0));
    return 0;
}

// The thing sought comes first and the place to search second. An array is searched for the value
// as it is; otherwise both sides are turned into text, so a number can be found inside a text.
int At(CEval&, CEvalArgs& a, CValue& result)
{
    if (a.count < 2)
        return kErrBadArguments;
    const int start = Int(a, 2, 0);
    if (a[1].IsArray()) {
        result = CValue::FromInt(a[1].Find(a[0], start));
        return 0;
    }
    const CValue sub = CValue::FromCString(Display(a, 0));
    const CValue text = CValue::FromCString(Display(a, 1));
    result = CValue::FromInt(text.Find(sub, start));
    return 0;
}

// The comma is used only when the second argument is not a string; an empty string is passed on as
// given. "a,b,c" without a separator gives an array of three texts.
int StoArray(CEval&, CEvalArgs& a, CValue& result)
{
    std::vector<std::string> pieces;
    // SplitString gives the whole text for an empty separator, so that no split can loop forever.
    SplitString(Display(a, 0), pieces, IsString(a, 1) ? Text(a, 1) : std::string(","));
    result.MakeArray(int(pieces.size()));
    for (size_t i = 0; i < pieces.size(); ++i)
        result.At(int(i)).SetText(pieces[i]);
    return 0;
}

// The width defaults to 10 and the decimals to 0.
int Str(CEval&, CEvalArgs& a, CValue& result)
{
    result.SetText(FormatDouble(Number(a, 0), Int(a, 1, 10), Int(a, 2, 0)));
    return 0;
}

int Format(CEval&, CEvalArgs& a, CValue& result)
{
    if (!Has(a, 0)) {
        result.SetText("");
        return 0;
    }
    CValue& busy = GetVariable(SysVars().IsBusy);
    // busy is a reference to the system variable, so the old value has to be copied before the
    // fifth argument replaces it. Formatting then runs under the temporary value, and a new return
    // added before the restore below would leave it in place.
    const CValue savedBusy(busy);
    if (IsNumber(a, 4))
        busy = CValue::FromInt(a[4].ToInt());
    std::string out;
    if (IsNumber(a, 0)) {
        const std::string point = Text(a, 2);
        const char decimalChar = IsText(a, 2) && !point.empty() ? point[0] : '.';
        // Without a second argument the number keeps its own count of decimals.
        out = FormatGroupedNumber(a[0].ToDouble(), 0, Int(a, 1, a[0].Deref().Decimals()), Logical(a, 3, false),
                                  decimalChar);
    } else {
        a[0].FormatText(out, false, true);
    }
    busy = savedBusy;
    result.SetText(out);
    return 0;
}

// Cuts towards zero after the nudge: -2.7 gives -2, while 2.99999999 gives 3. Anything but a
// number gives 0.
int WholePart(CEval&, CEvalArgs& a, CValue& result)
{
    result = CValue::FromNumber(IsNumber(a, 0) ? std::trunc(Nudged(a[0].ToDouble())) : 0.0, 0, 0);
    return 0;
}

int Dec(CEval&, CEvalArgs& a, CValue& result)
{
    double fraction = 0;
    if (IsNumber(a, 0)) {
        const double x = a[0].ToDouble();
        // The nudge only decides the whole part; taking the fraction from the value itself keeps it
        // out of the result, so that a whole number has a fraction of exactly 0.
        fraction = x - std::trunc(Nudged(x));
        // A value a hair below a whole number leaves a tiny negative rest, as 2.99999999 less 3
        // does; this turns it into 0. Ordinary values keep their sign: -3.25 gives -0.25.
        if (CFuzzyNum(fraction).Equal(0.0))
            fraction = 0;
    }
    result = CValue::FromNumber(fraction, 0, 2);
    return 0;
}

// Negative places still reach RoundTo, but the result is then marked as having 0 decimals.
int Round(CEval&, CEvalArgs& a, CValue& result)
{
    const int places = Int(a, 1, 0);
    result = CValue::FromNumber(IsNumber(a, 0) ? RoundTo(a[0].ToDouble(), places) : 0.0, 0, places > 0 ? places : 0);
    return 0;
}

// Rejects a non-number with an error, where INT, DEC and ROUND give 0. The sign is turned in the
// copy, so the argument stays as it was.
int Abs(CEval&, CEvalArgs& a, CValue& result)
{
    if (!IsNumber(a, 0))
        return kErrBadArguments;
    result.Assign(a[0]);
    if (CFuzzyNum(result.ToDouble()).Less(0.0))
        result.Negate();
    return 0;
}

// The decimals counted while parsing go into the result, so the number keeps the precision it was
// written with. Anything but a string gives 0.
int Val(CEval&, CEvalArgs& a, CValue& result)
{
    int decimals = 0;
    const double v = IsString(a, 0) ? ParseNumber(a[0].TextView(), &decimals) : 0.0;
    result = CValue::FromNumber(v, 0, decimals);
    return 0;
}

int SNds(CEval&, CEvalArgs& a, CValue& result)
{
    const int part = Int(a, 0, 1);
    const double amount = Number(a, 1);
    const double quantity = Number(a, 4);
    CPriceParts parts;
    parts.Compute(amount, Number(a, 2), Number(a, 3), quantity > 0 ? quantity : 0);
    // The order is what scripts rely on: it gives the meaning of parts 1 to 4 and of the array's
    // elements. The default part 1 is the VAT; any number outside 1 to 4, such as 0, returns all
    // five values, with the amount itself at index 0.
    const double values[5] = {amount, parts.vat, parts.salesTax, parts.net, parts.netPerUnit};
    if (part >= 1 && part <= 4) {
        result = CValue::FromDouble(values[part]);
        return 0;
    }
    result.MakeArray(5);
    for (int i = 0; i < 5; ++i)
        result.At(i) = CValue::FromDouble(values[i]);
    return 0;
}

// The fifth argument may be left out, so the minimum is four. No result is set.
int ANds(CEval&, CEvalArgs& a, CValue&)
{
    if (a.count < 4)
        return kErrBadArguments;
    AddToVatTable(a[0], Number(a, 1), Number(a, 2), Number(a, 3), Number(a, 4));
    return 0;
}

int Script(CEval&, CEvalArgs& a, CValue& result)
{
    if (!Has(a, 0)) {
        result.SetText("");
        return 0;
    }
    int currency = Int(a, 1, 0);
    double amount = 0;
    if (IsString(a, 0)) {
        const std::string_view text = a[0].TextView();
        // For text, only what follows the first dollar sign is parsed. The sign chooses currency 1
        // only if the caller gave none or 0: "$12.50" alone means 12.5 in currency 1, but with
        // currency 2 given it stays 2.
        const size_t dollar = text.find('$');
        amount = ParseNumber(dollar == std::string_view::npos ? text : text.substr(dollar + 1));
        if (dollar != std::string_view::npos && currency == 0)
            currency = 1;
    } else {
        amount = Number(a, 0);
    }
    // Only the presence of a third argument counts here, not its value.
    result.SetText(AmountInWords(amount, currency, a.count > 2));
    return 0;
}

} // namespace

// Binds script names to the handlers above. Some differ from the C++ names, such as INT for
// WholePart, and scripts depend on the registered name alone.
void RegisterTextFunctions(CEval& eval)
{
    eval.AddFunction("UPPER", Upper);
    eval.AddFunction("LOWER", Lower);
    eval.AddFunction("CHRS", Chrs);
    eval.AddFunction("ACHRS", Achrs);
    eval.AddFunction("PADL", Padl);
    eval.AddFunction("PADR", Padr);
    eval.AddFunction("PADC", Padc);
    eval.AddFunction("REPLACE", Replace);
    eval.AddFunction("TRIM", Trim);
    eval.AddFunction("ALLTRIM", Alltrim);
    eval.AddFunction("SUBSTR", Substr);
    eval.AddFunction("CNVT", Cnvt);
    eval.AddFunction("AT", At);
    eval.AddFunction("STR", Str);
    eval.AddFunction("INT", WholePart);
    eval.AddFunction("DEC", Dec);
    eval.AddFunction("ABS", Abs);
    eval.AddFunction("ROUND", Round);
    eval.AddFunction("FORMAT", Format);
    eval.AddFunction("VAL", Val);
    eval.AddFunction("DOSCODE", DosCode);
    eval.AddFunction("WINCODE", WinCode);
    eval.AddFunction("STOARRAY", StoArray);
    eval.AddFunction("SCRIPT", Script);
    eval.AddFunction("S_NDS", SNds);
    eval.AddFunction("A_NDS", ANds);
}
