#include "host/form.h"

#include <charconv>

bool ReadFormInt(const std::string& text, int low, int high, int& out)
{
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    const size_t end = text.find_last_not_of(' ');
    int value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + end + 1;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || value < low || value > high)
        return false;
    out = value;
    return true;
}
