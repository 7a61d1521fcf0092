// The header block of a reply, byte for byte.
#include "export/reply_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// DOS date and time words.
word dos_date(int year, int month, int day) {
    // Packs the year since 1980 into bits 9 to 15, the month into bits 5 to 8 and the day into
    // bits 0 to 4. 3 March 2004 is 24 << 9 | 3 << 5 | 3 = 0x3063. Seven bits of year reach 2107,
    // so the 2099 case (119) still fits the 16-bit word.
    return static_cast<word>(((year - 1980) << 9) | (month << 5) | day);
}
// The low five bits, which hold the seconds in a DOS time, stay zero; the header shows hours and
// minutes, so no case needs them.
word dos_time(int hours, int minutes) { return static_cast<word>((hours << 11) | (minutes << 5)); }

// Clears the whole field first, so nothing of an earlier, longer text is left behind the new one.
// A string as long as the field or longer fills it with no NUL at the end, which the case of the
// full XMSG arrays depends on.
void set_text(byte* field, std::size_t size, const std::string& s) {
    std::memset(field, 0, size);
    std::memcpy(field, s.data(), std::min(size, s.size()));
}

struct header_case {
    const char* name;
    dword attr;
    std::string to, from, subj;
    std::uint16_t hub_conf;
    word date, time;
    // The parts add up as 1 status + 7 number + 8 date + 5 time + 3 x 25 for to, from and subject
    // + 26 blanks + 1 + 4 + 1 = 128.
    std::string expected;  // 128 bytes
};

const std::string BLANKS_26(26, ' ');  // password, reference number, block count

TEST(CreateQheader, Table) {
    // Literals that hold NUL bytes are built with an explicit length of 4, since a plain literal
    // would end at the first NUL. The first two of those bytes are the conference, low byte first:
    // 4660 is 0x1234 and shows as 34 12. Names may use all 25 columns, while a subject is cut at
    // 24 and keeps a blank in the 25th.
    const header_case cases[] = {
        {"public unread, short fields", 0, "All", "Joe Sysop", "Hello", 123, dos_date(2004, 3, 3), dos_time(7, 5),
         std::string(" ") + "123    " + "03/03/04" + "07:05" + "ALL                      " +
             "JOE SYSOP                " + "Hello                    " + BLANKS_26 + "\xE1" +
             std::string("\x7B\x00\x20\x00", 4) + "*"},
        {"public read", MSGREAD | MSGSENT, "a", "b", "c", 1, dos_date(1999, 12, 31), dos_time(23, 59),
         std::string("-") + "1      " + "12/31/99" + "23:59" + "A                        " +
             "B                        " + "c                        " + BLANKS_26 + "\xE1" +
             std::string("\x01\x00\x20\x00", 4) + "*"},
        {"private unread, long names and subject cut", MSGPRIVATE, "Somebody With A Very Long Name",
         "another person with a long name", "A subject of thirty characters", 4660, dos_date(1980, 1, 1),
         dos_time(0, 0),
         std::string("+") + "4660   " + "01/01/80" + "00:00" + "SOMEBODY WITH A VERY LONG" +
             "ANOTHER PERSON WITH A LON" + "A subject of thirty char " + BLANKS_26 + "\xE1" +
             std::string("\x34\x12\x20\x00", 4) + "*"},
        {"private read, high conference, year 2099, non-ASCII kept", MSGPRIVATE | MSGREAD, "J\xF6rg m\xFCller",
         "x", "\xE4\xF6\xFC", 65535, dos_date(2099, 7, 14), dos_time(12, 30),
         std::string("*") + "65535  " + "07/14/99" + "12:30" + "J\xF6RG M\xFCLLER              " +
             "X                        " + "\xE4\xF6\xFC                      " + BLANKS_26 + "\xE1" +
             std::string("\xFF\xFF\x20\x00", 4) + "*"},
        {"fields that fill the XMSG arrays without a NUL", 0, std::string(36, 'q'), std::string(36, 'r'),
         std::string(72, 's'), 0, dos_date(2000, 2, 29), dos_time(9, 7),
         std::string(" ") + "0      " + "02/29/00" + "09:07" + std::string(25, 'Q') + std::string(25, 'R') +
             std::string(24, 's') + " " + BLANKS_26 + "\xE1" + std::string("\x00\x00\x20\x00", 4) + "*"},
        // As on the kludge lines, which a hub compares with the fields.
        {"line ends in the fields as blanks, blanks and tabs at the ends cut", 0, "Two\rlines", " \ta\nb\t ",
         "\tx\xE3y", 2, dos_date(2000, 1, 1),
         dos_time(0, 0),
         std::string(" ") + "2      " + "01/01/00" + "00:00" + "TWO LINES                " +
             "A B                      " + "x y                      " + BLANKS_26 + "\xE1" +
             std::string("\x02\x00\x20\x00", 4) + "*"},
    };
    for (const auto& c : cases) {
        // Checks the table before the code: a miscounted blank in an expected block is reported
        // here as such and not as a wrong header.
        ASSERT_EQ(c.expected.size(), 128u) << c.name;
        XMSG x;
        x.attr = c.attr;
        set_text(x.to, sizeof x.to, c.to);
        set_text(x.from, sizeof x.from, c.from);
        set_text(x.subj, sizeof x.subj, c.subj);
        x.date_written.date = c.date;
        x.date_written.time = c.time;
        std::array<std::uint8_t, 128> block;
        // Starts from zeros, so a blank that create_qheader failed to write shows up as a NUL in
        // the comparison.
        block.fill(0);
        create_qheader(x, c.hub_conf, block);
        // The string is built from the iterator range and so keeps the NUL bytes of the conference
        // number.
        EXPECT_EQ(std::string(block.begin(), block.end()), c.expected) << c.name;
    }
}

// Bytes 21 to 45 hold the To name and 46 to 70 the From name. The long name is cut after 25
// characters in both styles; the style changes the case and nothing else.
TEST(CreateQheader, NamesAsWrittenForAHubThatTakesThem) {
    XMSG x;
    set_text(x.to, sizeof x.to, "Dana Sysop");
    set_text(x.from, sizeof x.from, "Alexandra Montgomery-Whitfield");
    set_text(x.subj, sizeof x.subj, "Hi");
    std::array<std::uint8_t, 128> block;
    create_qheader(x, 1, block, name_case::as_written);
    EXPECT_EQ(std::string(block.begin() + 21, block.begin() + 71),
              "Dana Sysop               " "Alexandra Montgomery-Whit");
    // Without the fourth argument the names go into capitals. The same block is reused, so this
    // call also has to overwrite the names left by the first one.
    create_qheader(x, 1, block);
    EXPECT_EQ(std::string(block.begin() + 21, block.begin() + 71),
              "DANA SYSOP               " "ALEXANDRA MONTGOMERY-WHIT");
}

// The result carries no padding: 30 digits come back as 24, and a short subject at its own length.
// The second text goes over the first in the same field, so it also relies on set_text clearing
// the rest.
TEST(ReplySubject, CutTo24) {
    XMSG x;
    set_text(x.subj, sizeof x.subj, "123456789012345678901234567890");
    EXPECT_EQ(reply_subject(x), "123456789012345678901234");
    set_text(x.subj, sizeof x.subj, "short");
    EXPECT_EQ(reply_subject(x), "short");
}

}  // namespace
