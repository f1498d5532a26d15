#include "core/date.h"

#include <algorithm>
#include <atomic>
#include <ctime>

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

CDate CDate::Make(int year, int month, int day)
{
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month))
        return {};
    return {year, month, day, true};
}

// Days from civil (H. Hinnant's algorithm), shifted so that 1 January of year 1 is day 0.
long CDate::DayNumber() const
{
    if (!valid)
        return 0;
    const long y = month <= 2 ? year - 1 : year;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long mp = (month + 9) % 12;
    const long doy = (153 * mp + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 306;
}

CDate CDate::FromDayNumber(long days)
{
    const long z = days + 306;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return Make(y, m, d);
}

CDate CDate::AddDays(long days) const
{
    if (!valid)
        return {};
    return FromDayNumber(DayNumber() + days);
}

int DateWindowStart(int currentYear) { return std::max(1930, currentYear - 98); }

int ExpandTwoDigitYear(int twoDigits, int currentYear)
{
    const int start = DateWindowStart(currentYear);
    const int year = start - start % 100 + twoDigits;
    return year < start ? year + 100 : year;
}

bool IsAcceptedYear(int year, int currentYear)
{
    const int start = DateWindowStart(currentYear);
    return year >= start && year <= start + 100;
}

namespace {
std::atomic<int> g_windowYear{0};
}

int DateWindowYear()
{
    if (int y = g_windowYear.load())
        return y;
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

void SetDateWindowYear(int year) { g_windowYear.store(year); }
