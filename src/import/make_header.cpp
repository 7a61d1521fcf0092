#include "import/make_header.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "config/config.h"
#include "import/header_reader.h"

namespace {

std::uint8_t lower(std::uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<std::uint8_t>(b + 32) : b; }
std::uint8_t upper(std::uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 32) : b; }

// One group of a date or time: at most two characters from ofs, read as
// strtol would (blanks, a sign, digits); missing characters end the group.
int group_value(std::string_view text, std::size_t ofs) {
    std::string_view g = ofs < text.size() ? text.substr(ofs, 2) : std::string_view{};
    std::size_t i = 0;
    while (i < g.size() && g[i] == ' ') ++i;
    bool negative = false;
    if (i < g.size() && (g[i] == '+' || g[i] == '-')) negative = g[i++] == '-';
    int v = 0;
    while (i < g.size() && g[i] >= '0' && g[i] <= '9') v = v * 10 + (g[i++] - '0');
    return negative ? -v : v;
}

// Copies a name into a fixed XMSG field: at most the field's size, the rest
// zero-filled, then mixed case over the copied length.
void copy_field(std::span<std::uint8_t> field, const std::string& text) {
    std::size_t n = std::min(text.size(), field.size());
    std::fill(field.begin(), field.end(), 0);
    std::memcpy(field.data(), text.data(), n);
    std::size_t len = 0;
    while (len < n && field[len] != 0) ++len;
    mix_case(field, len);
}

// A whole value from a hub that speaks QWKE: stored as given, cut so that
// the field keeps its terminator.
void copy_whole(std::span<std::uint8_t> field, const std::string& text) {
    std::size_t n = std::min(text.size(), field.size() - 1);
    std::fill(field.begin(), field.end(), 0);
    std::memcpy(field.data(), text.data(), n);
}

void copy_name(std::span<std::uint8_t> field, const std::string& text, bool whole) {
    if (whole) copy_whole(field, text);
    else copy_field(field, text);
}

}  // namespace

void mix_case(std::span<std::uint8_t> text, std::size_t length) {
    length = std::min(length, text.size());
    for (std::size_t i = 0; i < length; ++i) text[i] = lower(text[i]);
    if (length > 0) text[0] = upper(text[0]);
    // Position `length` is the terminator, never a blank; a blank at the last
    // position raises the terminator, which stays NUL.
    for (std::size_t pos = length; pos >= 1; --pos) {
        if (pos < text.size() && text[pos] == ' ' && pos + 1 < text.size()) text[pos + 1] = upper(text[pos + 1]);
    }
}

SCOMBO qwk_date_written(std::string_view date, std::string_view time) {
    int month = group_value(date, 0);
    int day = group_value(date, 3);
    int year = group_value(date, 6);
    int hours = group_value(time, 0);
    int minutes = group_value(time, 3);
    SCOMBO s;
    // A QWK date carries two digits of the year. Taken as 19YY alone, every
    // message written since 2000 would be stored 128 years off its true date
    // (2024 as 2052) and go back to the hub with that year, so 80-99 are read
    // as 1980-1999 and 00-79 as 2000-2079, the span a DOS stamp can hold.
    // Masks on two's complement values give the modulo the field widths
    // demand.
    int years_since_1980 = year >= 80 ? year - 80 : year + 20;
    s.date = static_cast<word>((years_since_1980 & 127) << 9 | (month & 15) << 5 | (day & 31));
    s.time = static_cast<word>((hours & 31) << 11 | (minutes & 63) << 5);
    return s;
}

SCOMBO dos_stamp(const dos_clock& now) {
    SCOMBO s;
    s.date = static_cast<word>(((now.year - 1980) & 127) << 9 | (now.month & 15) << 5 | (now.day & 31));
    s.time = static_cast<word>((now.hour & 31) << 11 | (now.minute & 63) << 5 | ((now.second / 2) & 31));
    return s;
}

void make_header(const qwk_header& q, const fido_addr& addr, const dos_clock& now, XMSG& x) {
    x.attr = 0;  // imported messages carry no attribute bits
    copy_name(x.from, q.from, q.whole_from);
    copy_name(x.to, q.to, q.whole_to);
    copy_name(x.subj, q.subject, q.whole_subject);
    x.orig.zone = addr.zone;
    x.orig.net = addr.net;
    x.orig.node = addr.node;
    x.orig.point = addr.point;
    x.dest = NETADDR{};
    x.date_written = qwk_date_written(q.date, q.time);
    x.date_arrived = dos_stamp(now);
}
