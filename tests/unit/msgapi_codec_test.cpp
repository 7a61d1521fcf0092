// The record codecs of both formats, the date forms, the index hash and the
// kludge lines, pinned byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "msgapi/dos_stamp.h"
#include "msgapi/fts_date.h"
#include "msgapi/msg_header.h"
#include "msgapi/sdm_convert.h"
#include "msgapi/sdm_kludge.h"
#include "msgapi/squish_base.h"
#include "msgapi/squish_frame.h"
#include "msgapi/squish_hash.h"
#include "msgapi/squish_index.h"
#include "msgapi/squish_xmsg.h"
#include "support/harness.h"
#include "support/msgapi_helpers.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// The text is taken up to its first zero byte, so the formatter has to end it inside the buffer;
// bytes after that are not compared.
std::string fts(SCOMBO s) {
    std::uint8_t out[FTS_DATE_SIZE];
    format_fts_date(s, out);
    return std::string(reinterpret_cast<const char*>(out));
}

// A view, not a copy: the string must outlive it. A temporary will do only as an argument used
// within the same full expression. The length comes from the string, so zero bytes inside it are
// kept.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(dos_stamp, date_word_first_and_seconds_halved) {
    std::uint8_t raw[4];
    // Date: (2024-1980)<<9 | 3<<5 | 15 = 0x586F. Time: 14<<11 | 30<<5 | 0 = 0x73C0. Both words are
    // stored low byte first.
    put_stamp(raw, 0, make_stamp(2024, 3, 15, 14, 30, 0));
    EXPECT_EQ(bytes(raw, raw + 4), (bytes{0x6F, 0x58, 0xC0, 0x73}));
    // 47 seconds are stored as 23, so the time word is 9<<11 | 15<<5 | 23 = 0x49F7 and reading
    // gives 46: an odd second cannot survive.
    SCOMBO odd = make_stamp(2024, 3, 16, 9, 15, 47);
    EXPECT_EQ(odd.time, 0x49F7);
    EXPECT_EQ(split_stamp(odd).second, 46);
    EXPECT_EQ(get_stamp(raw, 0).date, 0x586F);
}

// The hour has five bits and the minute six, so a stamp can hold 24 or 60. Those two rows carry
// the valid date 1 March 2024, which leaves the time as the only ground for refusal.
TEST(dos_stamp, plausibility) {
    struct {
        SCOMBO s;
        bool ok;
    } cases[] = {
        {make_stamp(2024, 3, 15, 14, 30, 0), true},
        {make_stamp(2030, 12, 31, 23, 59, 58), true},
        {make_stamp(2031, 1, 1, 0, 0, 0), false},       // after 2030
        {SCOMBO{0, 0}, false},                          // no date
        {SCOMBO{static_cast<word>((44 << 9) | (3 << 5) | 1), static_cast<word>(24 << 11)}, false},  // hour 24
        {SCOMBO{static_cast<word>((44 << 9) | (3 << 5) | 1), static_cast<word>(60 << 5)}, false},   // minute 60
    };
    for (const auto& c : cases) EXPECT_EQ(stamp_plausible(c.s), c.ok) << c.s.date << " " << c.s.time;
}

// Formatting must yield a readable date even from a stamp that is not plausible: a day of 0
// becomes 01 and a month outside 1 to 12 becomes Jan.
TEST(fts_date, written_form) {
    EXPECT_EQ(fts(make_stamp(2024, 3, 15, 14, 30, 0)), "15 Mar 24  14:30:00");
    EXPECT_EQ(fts(make_stamp(1999, 12, 1, 0, 5, 58)), "01 Dec 99  00:05:58");  // true seconds
    EXPECT_EQ(fts(SCOMBO{0, 0}), "01 Jan 80  00:00:00");                         // day and month 0
    EXPECT_EQ(fts(SCOMBO{static_cast<word>((20 << 9) | (14 << 5) | 9), 0}), "09 Jan 00  00:00:00");  // month 14
    // Year 127 + 1980 = 2107 is written 07, month 15 falls back to Jan, and the seconds are 31 * 2
    // = 62. Hour and minute are printed as they stand, still two digits each, so the text keeps
    // its length.
    EXPECT_EQ(fts(SCOMBO{0xFFFF, 0xFFFF}), "31 Jan 07  31:63:62");  // every field at its widest
}

// Two-digit years 80 and 99 land in the 1900s, 24 in the 2000s. Text that cannot be read gives 1
// January 1980, date word 0x0021, and not the all-zero stamp that means no date.
TEST(fts_date, parsed_forms) {
    struct {
        const char* text;
        SCOMBO want;
    } cases[] = {
        {"15 Mar 24  14:30:00", make_stamp(2024, 3, 15, 14, 30, 0)},
        {"15 mar 24 14:30:47", make_stamp(2024, 3, 15, 14, 30, 46)},
        {"1 Dec 99 23:59", make_stamp(1999, 12, 1, 23, 59, 0)},            // no seconds
        {"Fri 15 Mar 24 14:30", make_stamp(2024, 3, 15, 14, 30, 0)},       // SEAdog
        {"03/15/24 14:30:10", make_stamp(2024, 3, 15, 14, 30, 10)},        // numeric
        {"15 Xyz 80 10:00:00", make_stamp(1980, 1, 15, 10, 0, 0)},         // unknown month
        {"05 Jan 2005 10:00:00", make_stamp(2005, 1, 5, 10, 0, 0)},        // four digits
        {"garbage", make_stamp(1980, 1, 1, 0, 0, 0)},
        {"", make_stamp(1980, 1, 1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOMBO got = parse_fts_date(c.text);
        EXPECT_EQ(got.date, c.want.date) << c.text;
        EXPECT_EQ(got.time, c.want.time) << c.text;
    }
}

// The row for All agrees with shifting left four bits and adding each letter in lower case: 0x61,
// 0x67C, 0x682C. The last name is split into two literals because a hex escape would otherwise
// swallow the letters abc.
TEST(squish_hash, known_values) {
    struct {
        std::string name;
        dword hash;
    } cases[] = {
        {"All", 0x0000682C},
        {"John Smith", 0x708045F8},
        {"Jane Doe", 0x08477055},
        {"User1", 0x007C9C51},
        {"ABCDEFGHIJ", 0x1ABEFEFA},
        {"A Very Long User Name Indeed", 0x0004AFB4},
        {"\x8E\x99\xE4" "abc", 0x0987A783},
    };
    for (const auto& c : cases) {
        // The name goes into the addressee field; sender and subject stay empty.
        XMSG x = make_xmsg("", c.name, "");
        EXPECT_EQ(squish_index_hash(x), c.hash) << c.name;
        // The hash proper uses the low 31 bits; the top bit tells that the message was read. A
        // change of the read attribute therefore changes the index record too.
        x.attr = MSGREAD;
        EXPECT_EQ(squish_index_hash(x), c.hash | 0x80000000u) << c.name;
    }
}

// The fixture base's records decode to what its listing says and encode back
// to the same bytes.
TEST(squish_records, fixture_bytes_round_trip) {
    temp_tree t;
    const std::string sqd = t.read(msgapi_fixture("squish/testarea.sqd"));
    const std::string sqi = t.read(msgapi_fixture("squish/testarea.sqi"));
    // 256 for the base header, then three frames of 28 bytes plus their lengths: 256 + 566 + 266 +
    // 326 = 1414. The index has three records of 12 bytes.
    ASSERT_EQ(sqd.size(), 1414u);
    ASSERT_EQ(sqi.size(), 36u);
    auto d = as_bytes(sqd);

    squish_base b = decode_squish_base(d);
    EXPECT_EQ(b.len, 256);
    EXPECT_EQ(b.num_msg, 3u);
    EXPECT_EQ(b.high_msg, 3u);
    // One above the highest id in the index, which is 3.
    EXPECT_EQ(b.uid, 4u);
    EXPECT_EQ(b.begin_frame, 256u);
    EXPECT_EQ(b.last_frame, 1088u);
    EXPECT_EQ(b.end_frame, 1414u);
    EXPECT_EQ(b.sz_sqhdr, 28);
    // The second argument is the file's size. end_frame is 1414, so a file one byte shorter no
    // longer holds what the header claims.
    EXPECT_TRUE(squish_base_valid(b, 1414));
    EXPECT_FALSE(squish_base_valid(b, 1413));  // cut short
    std::uint8_t out[SQUISH_BASE_SIZE];
    encode_squish_base(b, out);
    // All 256 bytes are compared, so bytes that no expectation above names must survive the round
    // trip as well.
    EXPECT_EQ(bytes(out, out + 256), bytes(d.begin(), d.begin() + 256));

    // The offsets form a doubly linked chain, 256, 822, 1088, with 0 ending it on both sides. Each
    // next offset is at + 28 + length, as in 256 + 28 + 538 = 822.
    struct {
        dword at, next, prev, length, clen;
    } frames[] = {{256, 822, 0, 538, 0}, {822, 1088, 256, 238, 0}, {1088, 0, 822, 298, 0}};
    for (const auto& f : frames) {
        squish_frame got = decode_squish_frame(d.subspan(f.at));
        EXPECT_EQ(got.id, SQUISH_FRAME_ID);
        EXPECT_EQ(got.next_frame, f.next);
        EXPECT_EQ(got.prev_frame, f.prev);
        EXPECT_EQ(got.frame_length, f.length);
        // The length leaves out the 28-byte frame header but counts the 238-byte message header,
        // so the second frame, with length 238, holds no text at all.
        EXPECT_EQ(got.msg_length, f.length);
        EXPECT_EQ(got.clen, f.clen);
        std::uint8_t raw[SQUISH_FRAME_SIZE];
        encode_squish_frame(got, raw);
        EXPECT_EQ(bytes(raw, raw + 28), bytes(d.begin() + f.at, d.begin() + f.at + 28));
        // The message header follows the frame header directly and ends at 28 + 238 = 266 from the
        // frame's start.
        XMSG x = decode_squish_xmsg(d.subspan(f.at + 28));
        std::uint8_t xraw[SQUISH_XMSG_SIZE];
        encode_squish_xmsg(x, xraw);
        EXPECT_EQ(bytes(xraw, xraw + 238), bytes(d.begin() + f.at + 28, d.begin() + f.at + 266));
    }
    // The offsets are those of the frames above, and the hashes are the ones known_values lists
    // for All, John Smith and Jane Doe, with the read bit clear.
    struct {
        dword ofs, uid, hash;
    } index[] = {{256, 1, 0x0000682C}, {822, 2, 0x708045F8}, {1088, 3, 0x08477055}};
    for (int i = 0; i < 3; ++i) {
        squish_index r = decode_squish_index(as_bytes(sqi).subspan(12 * i));
        EXPECT_EQ(r.ofs, index[i].ofs);
        EXPECT_EQ(r.umsgid, index[i].uid);
        EXPECT_EQ(r.hash, index[i].hash);
    }
}

// Each row breaks one rule of a valid header. Where a count is raised, its neighbours are raised
// with it so that another rule does not catch it first: 1000001 messages come with an equal
// high_msg and a uid of 2000000.
TEST(squish_records, base_header_checks) {
    struct {
        const char* what;
        void (*spoil)(squish_base&);
    } cases[] = {
        {"num above high", [](squish_base& b) { b.num_msg = 4; }},
        {"num above uid + 1", [](squish_base& b) { b.num_msg = b.high_msg = 9; }},
        {"too many messages", [](squish_base& b) { b.num_msg = b.high_msg = 1000001; b.uid = 2000000; }},
        {"len below 256", [](squish_base& b) { b.len = 100; }},
        {"len 1024", [](squish_base& b) { b.len = 1024; }},
        {"last_frame past end", [](squish_base& b) { b.last_frame = b.end_frame + 1; }},
        {"free_frame past end", [](squish_base& b) { b.free_frame = b.end_frame + 1; }},
        {"end_frame 0", [](squish_base& b) { b.end_frame = 0; }},
        {"frame header size 0", [](squish_base& b) { b.sz_sqhdr = 0; }},
    };
    // Length, frame header size and free_frame keep their defaults, which must be valid for the
    // check below to pass.
    squish_base good;
    good.num_msg = good.high_msg = 3;
    good.uid = 4;
    good.begin_frame = 256;
    good.last_frame = 1088;
    good.end_frame = 1414;
    // Without this a row could be refused for a fault in the starting header and prove nothing
    // about its own rule.
    ASSERT_TRUE(squish_base_valid(good, 1414));
    for (const auto& c : cases) {
        // A fresh copy for each row, so that one row's damage does not carry over into the next.
        squish_base b = good;
        c.spoil(b);
        EXPECT_FALSE(squish_base_valid(b, 1414)) << c.what;
    }
}

// Headers through both formats: what survives and what is cut.
TEST(header_codecs, both_formats_table) {
    // The 36th character is an X so that a cut is visible: with it the name fills the field and
    // leaves no room for a closing zero.
    const std::string name35(35, 'n'), name36 = std::string(35, 'n') + "X";
    struct row {
        const char* what;
        XMSG x;
    };
    std::vector<row> rows;
    {
        row r{"plain", make_xmsg("John Smith", "All", "Hello")};
        r.x.orig = {2, 5020, 1042, 0};
        r.x.dest = {2, 5020, 1, 0};
        r.x.date_written = make_stamp(2024, 3, 15, 14, 30, 0);
        r.x.date_arrived = make_stamp(2024, 3, 16, 9, 15, 46);
        rows.push_back(r);
    }
    {
        // The longest strings that still fit *.MSG with their closing zero: 35 of 36 bytes and 71
        // of 72.
        row r{"35-character names", make_xmsg(name35, name35, std::string(71, 's'))};
        r.x.orig = {1, 100, 200, 7};
        r.x.dest = {3, 0xFFFF, 0xFFFF, 9};
        r.x.date_written = make_stamp(1999, 12, 31, 23, 59, 58);
        r.x.date_arrived = make_stamp(2000, 1, 1, 0, 0, 0);
        rows.push_back(r);
    }
    {
        // The low half of the attributes is 0xFFFF and must survive in *.MSG; the bits above it,
        // 0x8001, survive in Squish only.
        row r{"36-character names, high attributes", make_xmsg(name36, name36, std::string(72, 's'),
                                                               0x8001FFFFu)};
        r.x.orig = {1, 1, 1, 0};
        r.x.date_written = make_stamp(2010, 6, 1, 12, 0, 0);
        r.x.date_arrived = make_stamp(2010, 6, 1, 12, 0, 2);
        // Links wider than 16 bits: *.MSG returns 0x12345 as 0x2345 and 0x10002 as 2.
        r.x.replyto = 0x12345;
        r.x.replies[0] = 0x10002;
        rows.push_back(r);
    }
    const word def_zone = 1;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const XMSG& x = r.x;
        // Squish keeps everything, all 32 attribute bits and 36-byte names.
        std::uint8_t sq[SQUISH_XMSG_SIZE];
        encode_squish_xmsg(x, sq);
        // Numbers are stored low byte first, so the attribute's highest byte is the fourth: 0x80
        // for 0x8001FFFF. In an address the net follows the two-byte zone, at offsets 2 and 3.
        EXPECT_EQ(sq[SQX_ATTR + 3], static_cast<std::uint8_t>(x.attr >> 24));
        EXPECT_EQ(sq[SQX_ORIG + 2], static_cast<std::uint8_t>(x.orig.net));
        EXPECT_EQ(sq[SQX_DEST + 3], static_cast<std::uint8_t>(x.dest.net >> 8));
        XMSG back = decode_squish_xmsg(sq);
        // Compared as raw memory over the full width, because a 36-character name has no closing
        // zero for a string comparison to stop at.
        EXPECT_EQ(std::memcmp(back.from, x.from, 36), 0);
        EXPECT_EQ(std::memcmp(back.subj, x.subj, 72), 0);
        EXPECT_EQ(back.attr, x.attr);
        EXPECT_EQ(back.dest.net, x.dest.net);
        EXPECT_EQ(back.orig.point, x.orig.point);
        EXPECT_EQ(back.replyto, x.replyto);
        EXPECT_EQ(back.date_arrived.time, x.date_arrived.time);

        // *.MSG: 35 characters, 16 attribute bits, 16-bit links, zones and
        // points through the kludge lines.
        std::uint8_t raw[MSG_HEADER_SIZE];
        encode_msg_header(sdm_header_from_xmsg(x), raw);
        EXPECT_EQ(raw[MSGH_FROM + 35], 0);
        EXPECT_EQ(get_stamp(raw, MSGH_DATE_WRITTEN).date, x.date_written.date);
        EXPECT_EQ(raw[MSGH_ATTR], static_cast<std::uint8_t>(x.attr));
        EXPECT_EQ(raw[MSGH_ORIG_NET], static_cast<std::uint8_t>(x.orig.net));
        // The header alone carries neither zone nor point, so the generated lines are parsed as if
        // they were the whole message body and their control text is handed to the conversion with
        // the header.
        kludge_block kb = parse_kludges(as_bytes(zone_point_lines(x, def_zone, {})), true);
        XMSG m = sdm_xmsg_from_header(decode_msg_header(raw), kb.ctrl, def_zone);
        EXPECT_EQ(field_string(m.from, 36), field_string(x.from, 36).substr(0, 35));
        EXPECT_EQ(field_string(m.subj, 72), field_string(x.subj, 72).substr(0, 71));
        EXPECT_EQ(m.attr, x.attr & 0xFFFF);
        EXPECT_EQ(m.replyto, x.replyto & 0xFFFF);
        EXPECT_EQ(m.replies[0], x.replies[0] & 0xFFFF);
        // A zone of 0 means unknown and reads back as the default zone.
        EXPECT_EQ(m.orig.zone, x.orig.zone == 0 ? def_zone : x.orig.zone);
        EXPECT_EQ(m.orig.net, x.orig.net);
        EXPECT_EQ(m.orig.point, x.orig.point);
        EXPECT_EQ(m.dest.zone, x.dest.zone == 0 ? def_zone : x.dest.zone);
        EXPECT_EQ(m.dest.node, x.dest.node);
        EXPECT_EQ(m.dest.point, x.dest.point);
        EXPECT_EQ(m.date_written.date, x.date_written.date);
        EXPECT_EQ(m.date_written.time, x.date_written.time);
        EXPECT_EQ(m.date_arrived.time, x.date_arrived.time);
        EXPECT_EQ(field_string(m.__ftsc_date, 20), fts(x.date_written));
    }
}

// The bytes differ from field to field, so two fields exchanged or a word stored high byte first
// would show. Offset 164 is where the texts end: 36 + 36 + 72 + 20. Note the order: destination
// node before origin node, but origin net before destination net.
TEST(header_codecs, msg_header_field_offsets) {
    msg_header h;
    h.times_read = 0x0102;
    h.dest_node = 0x0304;
    h.orig_node = 0x0506;
    h.cost = 0x0708;
    h.orig_net = 0x090A;
    h.dest_net = 0x0B0C;
    h.date_written = {0x0D0E, 0x0F10};
    h.date_arrived = {0x1112, 0x1314};
    h.reply_to = 0x1516;
    h.attr = 0x8017;
    h.next_reply = 0x1918;
    std::uint8_t raw[MSG_HEADER_SIZE];
    encode_msg_header(h, raw);
    EXPECT_EQ(bytes(raw + 164, raw + 190),
              (bytes{0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B, 0x0E,
                     0x0D, 0x10, 0x0F, 0x12, 0x11, 0x14, 0x13, 0x16, 0x15, 0x17, 0x80, 0x18, 0x19}));
    msg_header back = decode_msg_header(raw);
    EXPECT_EQ(back.attr, 0x8017);
    EXPECT_EQ(back.date_arrived.time, 0x1314);
}

// A stamp that cannot be a date (zones and points kept there) is taken from
// the date text; control characters in names become blanks.
TEST(header_codecs, msg_reading_falls_back_to_the_date_text) {
    msg_header h;
    set_field(h.from, 36, "Bad\x07Name");
    set_field(h.date, 20, "05 Jan 99  10:20:30");
    // The time word goes too: 0x0001 would read as two seconds past midnight, but the expected
    // time is the text's 10:20:30.
    h.date_written = {0x0020, 0x0001};  // zone 32 and a point: day 0, no date
    h.date_arrived = {0, 0};
    XMSG x = sdm_xmsg_from_header(h, "", 2);
    EXPECT_EQ(field_string(x.from, 36), "Bad Name");
    SCOMBO want = make_stamp(1999, 1, 5, 10, 20, 30);
    EXPECT_EQ(x.date_written.date, want.date);
    EXPECT_EQ(x.date_written.time, want.time);
    EXPECT_EQ(x.date_arrived.date, want.date);  // a zero arrival reads as the written date
}

// In the control text each item starts with the byte 0x01 and has lost its line end; an AREA line
// gains that byte. text_start counts body bytes, line ends included: the INTL row has 21 bytes and
// a CR, so 22. A zero byte ends the item and the block, and the text starts at it.
TEST(kludges, parse_table) {
    struct {
        const char* what;
        std::string body;
        std::string ctrl;
        std::size_t text_start;
    } cases[] = {
        {"none", "Hello\r", "", 0},
        {"leading blank lines stay text without kludges", "\r\nHello", "", 0},
        {"one INTL", "\x01INTL 0:0/0 1:100/200\rText", "\x01INTL 0:0/0 1:100/200", 22},
        {"CR LF and LF CR ends", "\x01" "A\r\n\x01" "B\n\rT", "\x01" "A\x01" "B", 8},
        {"blank lines between kludges belong to the block", "\x01" "A\r\r\r\x01" "B\rT", "\x01" "A\x01" "B", 8},
        {"blank line after the block stays text", "\x01" "A\r\rT", "\x01" "A", 3},
        {"AREA line without SOH", "AREA:GENERAL\r\x01" "PID: x\rT", "\x01" "AREA:GENERAL\x01" "PID: x", 21},
        {"area is case-sensitive", "area:x\rT", "", 0},
        {"soft CR is text", "\x01" "A\x8D" "B\rT", "\x01" "A\x8D" "B", 5},
        {"kludge further down stays text", "Hi\r\x01PATH: 1/2\r", "", 0},
        {"item cut by NUL", std::string("\x01" "A\0rest", 7), "\x01" "A", 2},
        {"block to the end", "\x01" "A\r", "\x01" "A", 3},
    };
    for (const auto& c : cases) {
        // True says that no bytes follow these, so a block reaching the end is complete.
        kludge_block kb = parse_kludges(as_bytes(c.body), true);
        EXPECT_TRUE(kb.complete) << c.what;
        EXPECT_EQ(kb.ctrl, c.ctrl) << c.what;
        EXPECT_EQ(kb.text_start, c.text_start) << c.what;
    }
    // Bytes running out inside the block ask for more.
    EXPECT_FALSE(parse_kludges(as_bytes("\x01INTL 0:0/0"), false).complete);
    // Even a finished line is not enough: the next byte could be an LF belonging to this line end,
    // or start another kludge. The T in the next case settles it.
    EXPECT_FALSE(parse_kludges(as_bytes("\x01" "A\r"), false).complete);
    EXPECT_TRUE(parse_kludges(as_bytes("\x01" "A\rText"), false).complete);
}

TEST(kludges, control_buffer_to_lines) {
    // The explicit length, 41, takes in the zero byte and the item behind it; a plain literal
    // would stop at the zero. Conversion stops there as well, and AREA loses its 0x01 again.
    std::string ctrl("\x01MSGID: 1:2/3 abcd\x01" "AREA:X\x01PID: y\0\x01IGNORED", 41);
    EXPECT_EQ(control_to_lines(as_bytes(ctrl)), "\x01MSGID: 1:2/3 abcd\rAREA:X\r\x01PID: y\r");
    // An item with nothing in it gives no line, not an empty one.
    EXPECT_EQ(control_to_lines(as_bytes(std::string("\x01\0", 2))), "");
    EXPECT_TRUE(control_has(as_bytes(ctrl), "PID"));
    EXPECT_FALSE(control_has(as_bytes(ctrl), "INTL"));
}

TEST(kludges, zone_and_point_lines) {
    XMSG x;
    x.orig = {1, 100, 200, 3};
    x.dest = {0, 0, 0, 0};
    // The destination comes first in INTL, the origin second. The origin is in the default zone,
    // but the destination's 0 is not, so the line is written.
    EXPECT_EQ(zone_point_lines(x, 1, {}), "\x01INTL 0:0/0 1:100/200\r\x01" "FMPT 3\r");
    // Both zones are now the default and the origin has no point, which leaves only the
    // destination's point to write.
    x.dest = {1, 5, 6, 4};
    x.orig.point = 0;
    EXPECT_EQ(zone_point_lines(x, 1, {}), "\x01TOPT 4\r");
    std::string own("\x01INTL 9:9/9 9:9/9\x01TOPT 1\0", 26);
    // Zone 2 and point 4 would call for INTL and TOPT, but the caller's control text has both
    // already. Their presence counts, not their values, so nothing is added twice.
    x.dest.zone = 2;
    EXPECT_EQ(zone_point_lines(x, 1, as_bytes(own)), "");
    x.orig = {65535, 65535, 65535, 65535};  // the widest numbers
    EXPECT_EQ(zone_point_lines(x, 1, {}), "\x01INTL 2:5/6 65535:65535/65535\r\x01" "FMPT 65535\r\x01TOPT 4\r");

    // Reading: an INTL whose nets and nodes are not the header's is ignored.
    XMSG r;
    r.orig = {1, 100, 200, 0};
    r.dest = {1, 5, 6, 0};
    // Nets and nodes match the header, 5/6 and 100/200, so both zones are taken over; the point
    // comes from FMPT.
    apply_zone_kludges("\x01INTL 2:5/6 3:100/200\x01" "FMPT 7", r);
    EXPECT_EQ(r.dest.zone, 2);
    EXPECT_EQ(r.orig.zone, 3);
    EXPECT_EQ(r.orig.point, 7);
    XMSG g = r;
    // The destination here is 9/9, not 5/6, so its zone stays 2.
    apply_zone_kludges("\x01INTL 4:9/9 4:100/200", g);
    EXPECT_EQ(g.dest.zone, 2);
}

}  // namespace
