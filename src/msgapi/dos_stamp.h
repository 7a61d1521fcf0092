// The DOS date and time stamp, as both formats store date_written and
// date_arrived.
//
//   OFFSET  SIZE  MEANING
//   0       2     date word: bits 0-4 day (1-31), 5-8 month (1-12),
//                 9-15 years since 1980 (0-127)
//   2       2     time word: bits 0-4 seconds / 2 (0-29), 5-10 minutes,
//                 11-15 hours
//
// The date word comes first. Seconds are kept halved, so an odd second is
// lost. Four zero bytes mean "no date".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "msgapi/msgapi.h"

constexpr std::size_t DOS_STAMP_SIZE = 4;

// A stamp taken apart; second is the true second (twice the stored field).
struct stamp_parts {
    int year = 1980;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

stamp_parts split_stamp(SCOMBO s);
// Builds a stamp; fields out of range are cut to their bit widths (a year
// before 1980 or after 2107 to the nearest end), odd seconds rounded down.
SCOMBO make_stamp(int year, int month, int day, int hour, int minute, int second);

// Whether a stored stamp can be a real date: day 1-31, hour 0-23, minute
// 0-59 and a year no later than 2030. Software that keeps zones and points in
// these bytes, and a zero stamp, fail this test.
bool stamp_plausible(SCOMBO s);

SCOMBO get_stamp(std::span<const std::uint8_t> b, std::size_t at);
void put_stamp(std::span<std::uint8_t> b, std::size_t at, SCOMBO s);
