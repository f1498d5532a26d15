// Texts from fields and users turned into values and back: no text may read past its bytes, crash
// or break the value's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/array.h"
#include "core/textform.h"
#include "core/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const char kLetters[] = "ABCDLMNVX";
    const char letter = kLetters[data[0] % (sizeof kLetters - 1)];
    const int width = data[1] % 40;
    const int style = data[2] % 4;
    SetGroupStyleReader([style] { return style; });
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    CValue v;
    v.SetFromText(text, letter, width);
    if (v.IsString() && v.TextLength() != static_cast<int>(std::string_view(v.TextData(), v.TextLength()).size()))
        std::abort();
    if (v.IsDate() && v.ToDateKey().size() != 8)
        std::abort();

    std::string out;
    v.FormatText(out, data[2] & 4, true, data[2] & 8 ? ',' : '.');
    v.FormatText(out);
    v.KeyText(out);
    (void)v.MakeTrimmedText(true);
    (void)v.LongDateText(data[1] % 4);
    for (int k = 0; k < 20; ++k)
        v.TestBit(k);

    CValue copy(v);
    if (v.Compare(copy, false) != 0 && v.Compare(copy, false) != kIncomparable)
        std::abort();
    copy.MakeNext();
    copy.Upper();
    (void)copy.Substring(data[1] % 8, data[2] % 8);
    copy.OverwriteAt(CValue::FromCString(text), data[1] % 16);

    (void)GroupNumberText(false, text, data[1] % 8, data[2] & 4, '.');
    (void)ParseDateText(text, true, 2000 + data[1]);
    CValue array;
    array.ArrayAppend(v);
    array.ArrayAppend(copy);
    array.Sort();
    SetGroupStyleReader(nullptr);
    return 0;
}
