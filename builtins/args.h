#pragma once
// Reading the arguments of a built-in. An optional argument of the wrong type counts as absent, so
// every reader takes the default for a missing argument and for one of another type alike.
#include <string>
#include <string_view>

#include "core/names.h"
#include "core/value.h"

namespace args {

inline bool Has(const CEvalArgs& a, int i) { return i >= 0 && i < a.count; }
inline ValueTag TypeOf(const CEvalArgs& a, int i) { return Has(a, i) ? a[i].Type() : ValueTag::Nil; }
inline bool IsNumber(const CEvalArgs& a, int i)
{
    const ValueTag t = TypeOf(a, i);
    return t == ValueTag::Number || t == ValueTag::Number1;
}
inline bool IsText(const CEvalArgs& a, int i) { return TypeOf(a, i) == ValueTag::Text; }
inline bool IsString(const CEvalArgs& a, int i)
{
    const ValueTag t = TypeOf(a, i);
    return t == ValueTag::Text || t == ValueTag::Memo;
}
inline bool IsLogical(const CEvalArgs& a, int i) { return TypeOf(a, i) == ValueTag::Logical; }

inline double Number(const CEvalArgs& a, int i, double fallback = 0)
{
    return IsNumber(a, i) ? a[i].ToDouble() : fallback;
}
inline int Int(const CEvalArgs& a, int i, int fallback = 0) { return IsNumber(a, i) ? a[i].ToInt() : fallback; }
inline bool Logical(const CEvalArgs& a, int i, bool fallback) { return IsLogical(a, i) ? a[i].ToLogical() : fallback; }
// The bytes of a text or memo argument; the fallback for anything else.
inline std::string Text(const CEvalArgs& a, int i, std::string_view fallback = {})
{
    return IsString(a, i) ? std::string(a[i].TextView()) : std::string(fallback);
}
// The plain display text of any value (numbers by their width and decimals, dates DD.MM.YY).
inline std::string Display(const CValue& v) { return v.FormatAsText(); }
inline std::string Display(const CEvalArgs& a, int i) { return Has(a, i) ? Display(a[i]) : std::string(); }

// A number read from the start of a text as strtod reads it, but always with a decimal point:
// leading white space, a sign, digits, a fraction, an exponent. 0 when nothing can be read.
// `decimals` receives the count of digits after the point.
double ParseNumber(std::string_view text, int* decimals = nullptr);

} // namespace args
