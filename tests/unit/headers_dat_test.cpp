// HEADERS.DAT sections of a reply packet, and the control information they
// are read from.
#include "export/headers_dat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "export/control_info.h"
#include "msgapi/dos_stamp.h"
#include "platform/dos_file.h"
#include "support/harness.h"
#include "support/msgapi_helpers.h"

namespace {

// The span points into the string's own storage, so the string must outlive it. The length comes
// from the string, so a NUL inside counts as a byte like the others.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The key is given without the \x01 before it and the colon after it. An expected nullopt means
// that no usable item is found, which includes an item whose value is empty.
struct item_case {
    const char* name;
    std::string ctrl;  // the buffer's bytes exactly
    const char* key;
    std::optional<std::string> expected;
};

// An item is \x01, the exact keyword and a colon; its value runs to the next \x01, a line end, a
// NUL or the buffer's end, and loses the blanks around it. The first item of the keyword decides:
// where it is empty, a later one with a value is not used.
TEST(ControlItem, Table) {
    const char raw[] = "\x01INTL 0:0/0 1:234/56\x01MSGID: 1:234/56 1a2b3c4d\x01REPLY: <7703.x@hub>";
    // sizeof counts the literal's terminator, which a string made from the pointer alone would
    // leave out.
    const std::string buf(raw, sizeof raw);  // with its NUL, as the library hands it over
    const item_case cases[] = {
        {"first item", buf, "INTL", std::nullopt},  // no colon: not an item of that form
        {"middle item", buf, "MSGID", "1:234/56 1a2b3c4d"},
        {"last item before the NUL", buf, "REPLY", "<7703.x@hub>"},
        {"missing", buf, "TZUTC", std::nullopt},
        {"a longer keyword is another keyword", std::string("\x01MSGIDX: 1\x01MSGID: 2"), "MSGID", "2"},
        {"a shorter keyword too", std::string("\x01MSGI: 1"), "MSGID", std::nullopt},
        {"nothing after the NUL counts", std::string("\x01PID: x") + '\0' + "\x01MSGID: 9", "MSGID", std::nullopt},
        {"no NUL: the buffer's end ends the value", std::string("\x01MSGID: 1:2/3 ab"), "MSGID", "1:2/3 ab"},
        {"blanks around the value", std::string("\x01MSGID:   abc   \x01"), "MSGID", "abc"},
        {"an empty value is none", std::string("\x01MSGID: \x01MSGID: later"), "MSGID", std::nullopt},
        {"a line end ends the value", std::string("\x01MSGID: abc\rdef"), "MSGID", "abc"},
        {"keywords are compared exactly", std::string("\x01msgid: abc"), "MSGID", std::nullopt},
        {"the keyword cut by the buffer's end", std::string("\x01MSG"), "MSGID", std::nullopt},
        {"empty buffer", std::string(), "MSGID", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(control_item(bytes(c.ctrl), c.key), c.expected);
    }
}

// The sign is optional and exactly four digits must follow, read as hours and minutes: +0530 is 5
// * 60 + 30 = 330 and -0500 is -300. Hours stop at 23 and minutes at 59, so -2400 and 0160 give
// nothing.
TEST(TzutcMinutes, Table) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"-0500", -300}, {"0100", 60}, {"+0530", 330}, {"0000", 0}, {"-0000", 0}, {"2359", 1439},
        {"-2400", std::nullopt}, {"0160", std::nullopt}, {"500", std::nullopt}, {"-05:00", std::nullopt},
        {"", std::nullopt}, {"+-0100", std::nullopt}, {"01000", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tzutc_minutes(text), want);
    }
}

// One pair of brackets must enclose the whole id, with text on both sides of the @. A FidoNet
// address in brackets has no @ and is refused, as is an id with anything after the closing
// bracket.
TEST(MailId, OnlyAngleBracketsAroundAnAddress) {
    for (const char* id : {"<7703.dove-gen@hub.example>", "<a@b>"}) EXPECT_TRUE(mail_id(id)) << id;
    for (const char* id : {"1:234/56 0000abcd", "<1:234/56 abcd>", "<no-at-sign>", "<@b>", "<a@>", "7703@hub.example",
                           "<a@b> 1a2b3c4d", "<a<b@c>", "<>", ""})
        EXPECT_FALSE(mail_id(id)) << id;
}

struct section_case {
    const char* name;
    std::uint32_t offset;
    std::string from, to, subj;
    SCOMBO written;
    std::string ctrl;
    std::string expected;
};

// The host's zone for the table: Central European, with summer time.
class HeadersSection : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        if (tz != nullptr) saved_ = tz;
        // Kept apart from saved_ so that a TZ set to an empty text is not confused with one that
        // was not set.
        had_ = tz != nullptr;
        // POSIX counts offsets westward, so CET-1 is one hour east of UTC. Summer time runs from
        // the last Sunday of March to the last Sunday of October.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        // The C library must read TZ again, or later tests in this process would go on with the
        // table's zone.
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(HeadersSection, Table) {
    // A DOS stamp counts seconds in steps of two, so the even 14 and 58 come back unchanged. The
    // two dates fall on either side of the change to summer time.
    const SCOMBO winter = make_stamp(2026, 1, 16, 3, 5, 14), summer = make_stamp(2026, 7, 1, 23, 59, 58);
    const std::string ids = "\x01MSGID: <7703.dove-gen@hub.example>\x01REPLY: <7688.dove-gen@other.example>";
    // The number after the zone is its offset in minutes as 16-bit hex: +0100 is 60 or 3c, +0530
    // is 330 or 14a, and -0800 is -480, which wraps to 65056 or fe20. The section's name is
    // lower-case hex without padding. In the last case the CR in the sender's name becomes a
    // blank; left in, it would start a line of its own that reads as an In-Reply-To.
    const section_case cases[] = {
        {"the first reply, ids and zone from the kludges", 0x80, "Alexandra Montgomery-Whitfield", "Bart",
         "Re: What is the best modem for a two-line board today?", winter, ids + "\x01TZUTC: -0800",
         "[80]\r\nUtf8 = false\r\nX-FTN-CHRS: CP437 2\r\nMessage-ID: <7703.dove-gen@hub.example>\r\n"
         "In-Reply-To: <7688.dove-gen@other.example>\r\nWhenWritten: 20260116030514-0800  fe20\r\n"
         "Sender: Alexandra Montgomery-Whitfield\r\nTo: Bart\r\n"
         "Subject: Re: What is the best modem for a two-line board today?\r\n\r\n"},
        {"no kludges: no ids, the host's offset in winter", 0xa00, "Joe", "All", "Hi", winter, "",
         "[a00]\r\nUtf8 = false\r\nX-FTN-CHRS: CP437 2\r\nWhenWritten: 20260116030514+0100  3c\r\nSender: Joe\r\nTo: All\r\n"
         "Subject: Hi\r\n\r\n"},
        {"the host's offset in summer", 0x1234, "Joe", "All", "Hi", summer, std::string("\x01PID: x", 7),
         "[1234]\r\nUtf8 = false\r\nX-FTN-CHRS: CP437 2\r\nWhenWritten: 20260701235958+0200  78\r\nSender: Joe\r\nTo: All\r\n"
         "Subject: Hi\r\n\r\n"},
        {"a zone east of UTC, and one the kludge cannot give", 0x80, "Joe", "All", "Hi", winter,
         "\x01TZUTC: 0530",
         "[80]\r\nUtf8 = false\r\nX-FTN-CHRS: CP437 2\r\nWhenWritten: 20260116030514+0530  14a\r\nSender: Joe\r\nTo: All\r\n"
         "Subject: Hi\r\n\r\n"},
        {"a TZUTC that is no offset gives the host's", 0x80, "Joe", "All", "Hi", winter, "\x01TZUTC: EST",
         "[80]\r\nUtf8 = false\r\nX-FTN-CHRS: CP437 2\r\nWhenWritten: 20260116030514+0100  3c\r\nSender: Joe\r\nTo: All\r\n"
         "Subject: Hi\r\n\r\n"},
        {"FidoNet ids go as X-FTN ids", 0x80, "Joe", "All", "Hi", winter,
         "\x01MSGID: 1:234/56 0000abce\x01REPLY: 2:345/67 5e6f7a8b\x01TZUTC: 0100",
         "[80]\r\nUtf8 = false\r\nX-FTN-CHRS: CP437 2\r\nX-FTN-MSGID: 1:234/56 0000abce\r\n"
         "X-FTN-REPLY: 2:345/67 5e6f7a8b\r\nWhenWritten: 20260116030514+0100  3c\r\nSender: Joe\r\nTo: All\r\n"
         "Subject: Hi\r\n\r\n"},
        {"values stay on their lines", 0x80, "Joe\rIn-Reply-To: <forged>", "All", "Hi", winter, "",
         "[80]\r\nUtf8 = false\r\nX-FTN-CHRS: CP437 2\r\nWhenWritten: 20260116030514+0100  3c\r\nSender: Joe In-Reply-To: <forged>\r\n"
         "To: All\r\nSubject: Hi\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XMSG x = make_xmsg(c.from, c.to, c.subj);
        x.date_written = c.written;
        EXPECT_EQ(headers_section(c.offset, x, bytes(c.ctrl)), c.expected);
    }
}

// The work file: a new run starts it empty, an APPEND run continues the
// old packet's, putting a line end first where its last line has none.
TEST(HeadersFile, StartsEmptyOrContinuesTheOldOne) {
    temp_tree dir;
    struct file_case {
        const char* name;
        std::string old_file;
        bool continue_old;
        std::string expected;
    };
    // The same section is added in each case, so the results differ only in what opening the file
    // left before it.
    const std::string next = "[200]\r\nUtf8 = false\r\n\r\n";
    const file_case cases[] = {
        {"a new run empties it", "[80]\r\nTo: x\r\n\r\n", false, next},
        {"continued after whole lines", "[80]\r\nTo: x\r\n\r\n", true, "[80]\r\nTo: x\r\n\r\n" + next},
        {"a last line without its end gets one", "[80]\r\nTo: x", true, "[80]\r\nTo: x\r\n" + next},
        {"an empty old file", "", true, next},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces what the previous case left, since the cases share one file name.
        dir.write("HEADERS.DAT", c.old_file);
        const int h = open_headers_file(dir.path("HEADERS.DAT"), c.continue_old);
        ASSERT_GE(h, 0);
        EXPECT_TRUE(write_headers_section(h, next));
        dos_close(h);
        EXPECT_EQ(dir.read("HEADERS.DAT"), c.expected);
    }
    // A file that is not there is made for the continuing run too.
    const int h = open_headers_file(dir.path("NEW.DAT"), true);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(dir.read("NEW.DAT"), "");
    // Opening makes a file but not the directory it belongs in, and reports that with a negative
    // handle.
    EXPECT_LT(open_headers_file(dir.path("missing/HEADERS.DAT"), false), 0);
}

}  // namespace
