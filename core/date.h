#pragma once
// Calendar dates for script values: a proleptic Gregorian day count, so that moving by whole days
// and the difference of two dates are plain integer arithmetic.

// A calendar date; `valid` is false for the null date (the result of anything that is no date).
struct CDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool valid = false;

    static CDate Make(int year, int month, int day); // null date when the parts are no calendar date
    static CDate FromDayNumber(long days);           // days since 1 January of year 1 (day 0)
    long DayNumber() const;                          // 0 for the null date
    CDate AddDays(long days) const;                  // the null date stays null
    bool operator==(const CDate&) const = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month); // 0 for a month outside 1..12

// The two-digit year window: with S = max(1930, currentYear - 98) a two-digit year means the year
// of [S, S+99] ending in those digits, and only years of [S, S+100] are accepted.
int DateWindowStart(int currentYear);
int ExpandTwoDigitYear(int twoDigits, int currentYear);
bool IsAcceptedYear(int year, int currentYear);

// The year the window follows: the system clock's, unless a test set another.
int DateWindowYear();
void SetDateWindowYear(int year); // 0 returns to the system clock
