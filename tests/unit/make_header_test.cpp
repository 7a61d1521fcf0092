/*
 * Pins how a QWK message header becomes an XMSG. The case mixing of names and the packing of dates
 * are tested alone first, then together through make_header, which skips the mixing for values
 * flagged as whole. Packed dates are taken apart by split, so a failure names the wrong field. The
 * make_header tests put junk into the target beforehand, which shows both what is overwritten and
 * what is left as it was.
 */
#include "import/make_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "import/header_reader.h"

namespace {

// mix_case gets a buffer with a NUL behind the text and a length that leaves it out. The NUL also
// keeps the buffer from being empty, so end() - 1 is valid for "".
std::string mixed(const std::string& in) {
    std::vector<std::uint8_t> b(in.begin(), in.end());
    b.push_back(0);
    mix_case(b, in.size());
    return std::string(b.begin(), b.end() - 1);
}

TEST(MixCase, Rules) {
    struct mcase {
        std::string in, want;
    };
    // The first letter and each letter after a blank are raised and the others lowered. An
    // apostrophe is no blank, so "o'BRIEN" becomes "O'brien".
    const mcase cases[] = {
        {"JOHN SMITH", "John Smith"},
        {"o'BRIEN", "O'brien"},
        {"RE: NEW PROGRAM", "Re: New Program"},
        {"JOHN  SMITH", "John  Smith"},
        {" bob", " bob"},      // a blank at position 0 raises nothing
        {" ", " "},
        {"", ""},
        {"trailing ", "Trailing "},
        {"\x8E\x99 ABC", "\x8E\x99 Abc"},  // only ASCII letters change
        {"x y z", "X Y Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(mixed(c.in), c.want) << c.in;
}

// The raw parts of a stamp: year counts from 1980 and seconds2 in steps of two seconds.
struct stamp {
    int year, month, day, hours, minutes, seconds2;
};
// The date word holds 7 bits of year, 4 of month and 5 of day; the time word 5 of hours, 6 of
// minutes and 5 of half seconds. 12/31/93 is 13 << 9 | 12 << 5 | 31 = 7071.
stamp split(SCOMBO s) {
    return {s.date >> 9, (s.date >> 5) & 15, s.date & 31, s.time >> 11, (s.time >> 5) & 63, s.time & 31};
}

TEST(DateWritten, FromQwkDateAndTime) {
    struct dcase {
        const char* date;
        const char* time;
        stamp want;
    };
    // Out-of-range numbers keep just the bits of their own field and do not spill into the next:
    // month 19 & 15 = 3, day 40 & 31 = 8, hour 45 & 31 = 13, minute 70 & 63 = 6.
    const dcase cases[] = {
        {"12/31/93", "23:59", {13, 12, 31, 23, 59, 0}},
        {"01/15/05", "00:00", {25, 1, 15, 0, 0, 0}},  // years below 80 are 20YY: 2005
        {"03/01/24", "10:00", {44, 3, 1, 10, 0, 0}},  // 2024, not 2052
        {"12/31/79", "00:00", {99, 12, 31, 0, 0, 0}},  // the last year of the window
        {"02/29/80", "12:07", {0, 2, 29, 12, 7, 0}},
        {" 3/ 4/99", " 9: 5", {19, 3, 4, 9, 5, 0}},   // leading blanks of a group skipped
        {"xx/yy/zz", "ab:cd", {20, 0, 0, 0, 0, 0}},   // no digits count 0: the year 2000
        {"12/3", "1", {20, 12, 3, 1, 0, 0}},           // missing groups read as no digits
        {"19/40/93", "45:70", {13, 3, 8, 13, 6, 0}},  // modulo the field widths
    };
    for (const auto& c : cases) {
        stamp s = split(qwk_date_written(c.date, c.time));
        stamp w = c.want;
        EXPECT_EQ(s.year, w.year) << c.date;
        EXPECT_EQ(s.month, w.month) << c.date;
        EXPECT_EQ(s.day, w.day) << c.date;
        EXPECT_EQ(s.hours, w.hours) << c.time;
        EXPECT_EQ(s.minutes, w.minutes) << c.time;
        EXPECT_EQ(s.seconds2, w.seconds2) << c.time;
    }
}

TEST(DateArrived, SecondsHalved) {
    dos_clock now;
    now.year = 2024;
    now.month = 6;
    now.day = 7;
    now.hour = 10;
    now.minute = 20;
    // An odd second is rounded down: 45 / 2 = 22, which reads back as 44.
    now.second = 45;
    stamp s = split(dos_stamp(now));
    EXPECT_EQ(s.year, 44);
    EXPECT_EQ(s.month, 6);
    EXPECT_EQ(s.day, 7);
    EXPECT_EQ(s.hours, 10);
    EXPECT_EQ(s.minutes, 20);
    EXPECT_EQ(s.seconds2, 22);
}

TEST(MakeHeader, FillsExactlyTheListedFields) {
    qwk_header q;
    q.from = "o'BRIEN";
    q.to = "JOHN SMITH";
    q.subject = "RE: NEW PROGRAM";
    q.date = "12/31/93";
    q.time = "23:59";
    fido_addr addr;
    addr.zone = 1;
    addr.net = 234;
    addr.node = 56;
    addr.point = 7;
    dos_clock now;
    now.year = 2001;

    // The fields get values other than the expected ones, so one that make_header forgets to set
    // shows up.
    XMSG x;
    x.attr = 0xFFFF;
    x.dest.zone = 9;
    std::memset(x.to, 'Q', sizeof x.to);
    x.replyto = 77;  // not ours: must stay
    make_header(q, addr, now, x);

    EXPECT_EQ(x.attr, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(x.from), "O'brien");
    EXPECT_STREQ(reinterpret_cast<const char*>(x.to), "John Smith");
    EXPECT_EQ(x.to[35], 0);  // the rest zero-filled
    EXPECT_STREQ(reinterpret_cast<const char*>(x.subj), "Re: New Program");
    EXPECT_EQ(x.orig.zone, 1);
    EXPECT_EQ(x.orig.net, 234);
    EXPECT_EQ(x.orig.node, 56);
    EXPECT_EQ(x.orig.point, 7);
    EXPECT_EQ(x.dest.zone, 0);
    EXPECT_EQ(x.date_written.date, (13 << 9) | (12 << 5) | 31);
    EXPECT_EQ(x.date_written.time, (23 << 11) | (59 << 5));
    // The shift drops month and day and leaves the year, 2001 - 1980 = 21.
    EXPECT_EQ(x.date_arrived.date >> 9, 21);
    EXPECT_EQ(x.replyto, 77u);
}

// A hub's whole values keep their case and fill the fields up to their
// terminators.
TEST(MakeHeader, WholeValuesStoredAsGiven) {
    qwk_header q;
    q.from = "Alexandra Montgomery-Whitfield of the Far Hills";
    q.to = "mcDONALD";
    q.subject = std::string(80, 's');
    q.whole_from = q.whole_to = q.whole_subject = true;
    XMSG x;
    // Without zeros here a missing terminator would show: the text read back would run on into the
    // Q bytes.
    std::memset(x.from, 'Q', sizeof x.from);
    make_header(q, fido_addr{}, dos_clock{}, x);
    // The field has 36 bytes, so 35 characters and the NUL fit; in the same way the subject keeps
    // 71 of its 72.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(x.from)), q.from.substr(0, 35));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(x.to)), "mcDONALD");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(x.subj)), std::string(71, 's'));
}

}  // namespace
