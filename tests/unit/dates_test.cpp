// The log's date and time stamps.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "driver/dates.h"

namespace {

// The date and time a clock reading must give; the cases cover zero padding, midnight, and years
// cut to their last two digits, so 2000 gives 00 and 2099 gives 99.
struct stamp_case {
    dos_clock now;
    const char* date;
    const char* time;
};

TEST(Dates, FormatsMonthDayTwoDigitYearAndHourMinute) {
    const stamp_case cases[] = {
        {{2000, 1, 1, 9, 5, 59}, "01/01/00", "09:05"},
        {{1993, 8, 2, 22, 31, 1}, "08/02/93", "22:31"},
        {{1980, 1, 1, 0, 0, 0}, "01/01/80", "00:00"},
        {{2099, 12, 31, 23, 59, 59}, "12/31/99", "23:59"},
        {{2009, 10, 9, 12, 0, 0}, "10/09/09", "12:00"},
    };
    for (const auto& c : cases) {
        // Filled with x to the full stamp length, so a stamp that came out short and unterminated
        // would show leftover letters in the comparison.
        char date[9] = "xxxxxxxx", time[6] = "xxxxx";
        EXPECT_STREQ(strdate_of(c.now, date), c.date) << c.now.year;
        EXPECT_STREQ(strtime_of(c.now, time), c.time) << c.now.hour;
    }
}

// The variable is set before either call and removed afterwards, so later tests in this process do
// not inherit the fixed time.
TEST(Dates, ReadTheClockThatTheEnvironmentFixes) {
    ::setenv("VESK_NOW", "2000-01-01 09:05:00", 1);
    char date[9], time[6];
    EXPECT_STREQ(strdate(date), "01/01/00");
    EXPECT_STREQ(strtime(time), "09:05");
    ::unsetenv("VESK_NOW");
}

TEST(Dates, StayInsideTheirBuffersForAnyClockReading) {
    // A clock that is out of its ranges must not write past the 9 and 6
    // bytes the callers give.
    char date[10] = {}, time[7] = {};
    // The marks sit at index 9 and 6, the first bytes beyond what a caller lends.
    date[9] = '#';
    time[6] = '#';
    strdate_of({123456, -12, 345, -7, 123, 0}, date);
    strtime_of({123456, -12, 345, -7, 123, 0}, time);
    EXPECT_EQ(date[9], '#');
    EXPECT_EQ(time[6], '#');
    EXPECT_LE(std::string(date).size(), 8u);
    EXPECT_LE(std::string(time).size(), 5u);
}

}  // namespace
