// The DOS date and time stamp (see dos_stamp.h).

#include "msgapi/dos_stamp.h"

#include "platform/byte_order.h"

// Packs and unpacks the date and time words, and moves them to and from byte buffers. Splitting
// checks nothing, so a day of 0 or an hour of 31 comes out as it is, and stamp_plausible tests the
// split values.
stamp_parts split_stamp(SCOMBO s) {
    stamp_parts p;
    p.day = s.date & 0x1F;
    p.month = (s.date >> 5) & 0x0F;
    p.year = 1980 + (s.date >> 9);
    p.second = (s.time & 0x1F) * 2;
    p.minute = (s.time >> 5) & 0x3F;
    p.hour = s.time >> 11;
    return p;
}

SCOMBO make_stamp(int year, int month, int day, int hour, int minute, int second) {
    int years = year - 1980;
    if (years < 0) years = 0;
    if (years > 127) years = 127;
    SCOMBO s;
    // 15 March 2024 gives (44 << 9) | (3 << 5) | 15 = 0x586F.
    s.date = static_cast<word>((years << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
    s.time = static_cast<word>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) | ((second / 2) & 0x1F));
    return s;
}

bool stamp_plausible(SCOMBO s) {
    stamp_parts p = split_stamp(s);
    return p.day >= 1 && p.day <= 31 && p.hour <= 23 && p.minute <= 59 && p.year <= 2030;
}

SCOMBO get_stamp(std::span<const std::uint8_t> b, std::size_t at) {
    SCOMBO s;
    s.date = get_u16(b, at);
    s.time = get_u16(b, at + 2);
    return s;
}

void put_stamp(std::span<std::uint8_t> b, std::size_t at, SCOMBO s) {
    put_u16(b, at, s.date);
    put_u16(b, at + 2, s.time);
}
