// Any bytes: CP866 and CP1251 survive each other and UTF-8; any UTF-8 (valid or not) converts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xbase/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text = input;
    Cp866ToCp1251(text.data(), text.size());
    Cp1251ToCp866(text.data(), text.size());
    if (text != input)
        abort();
    if (Utf8ToCp1251(Cp1251ToUtf8(input)) != input)
        abort();
    const std::string fromUtf8 = Utf8ToCp1251(input);
    if (fromUtf8.size() > input.size())
        abort();
    return 0;
}
