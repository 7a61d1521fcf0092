/*
 * Checks how a 128-byte message header block is turned into a header record and a verdict, and how
 * the small text helpers of the same reader treat their input. The decoding tests start from one
 * acceptable block built by header_block, change a few bytes, and pass it to decode_header with
 * the settings of test_config and a table of networked conferences. They then compare the decoded
 * fields with the expected ones, and also the verdict, whose count and routed flag are separate
 * results. The remaining tests call the helpers directly with short strings whose bytes sit on the
 * edges of each rule.
 */
#include "import/header_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string.h>
#include <functional>
#include <string>

#include "config/config.h"
#include "import/qwk_block.h"

namespace {

using block_t = std::array<std::uint8_t, 128>;

// Writes a fixed-width field: the whole width is blanked first, so a shorter value leaves nothing
// of the old one behind, and a longer value is cut at the width. No NUL is added, so "" gives a
// field of blanks, which is a different case from a field that starts with NUL.
void put(block_t& b, std::size_t ofs, std::size_t len, const std::string& s) {
    std::memset(b.data() + ofs, ' ', len);
    std::memcpy(b.data() + ofs, s.data(), std::min(len, s.size()));
}

// An ordinary header block: public, active, net tag set, hub conference 7.
block_t header_block(const std::string& to = "JOHN SMITH", const std::string& from = "JANE DOE",
                     const std::string& subj = "Hello", const std::string& blocks = "3") {
    block_t b;
    // Blanks everywhere, so fields not set below, such as the password and the status byte, read
    // as blanks and not as indeterminate bytes.
    b.fill(' ');
    put(b, qwk::MSGNUM_OFS, qwk::MSGNUM_LEN, "1234");
    put(b, qwk::DATE_OFS, qwk::DATE_LEN, "12-31-93");
    put(b, qwk::TIME_OFS, qwk::TIME_LEN, "23:59");
    put(b, qwk::TO_OFS, qwk::TO_LEN, to);
    put(b, qwk::FROM_OFS, qwk::FROM_LEN, from);
    put(b, qwk::SUBJ_OFS, qwk::SUBJ_LEN, subj);
    put(b, qwk::BLOCKS_OFS, qwk::BLOCKS_LEN, blocks);
    b[qwk::ACTIVE_OFS] = qwk::ACTIVE;
    // The conference number is stored low byte first. Number 7 gets no entry in the tables used
    // here, so it is the net tag that makes the plain block count as networked.
    b[qwk::CONF_OFS] = 7;
    b[qwk::CONF_OFS + 1] = 0;
    b[qwk::NETTAG_OFS] = '*';
    return b;
}

// The two alias lists pair up by position: HUB NAME becomes LOCAL NAME, and NET NAME becomes OTHER
// NAME. LOCAL NAME is also in the TCAN list, so a message from "Hub Name" is refused only if the
// alias is applied before the TCAN check.
config test_config() {
    config c;
    c.hostsysop = "Hub Keeper";
    c.alias_local = {"LOCAL NAME", "OTHER NAME"};
    c.alias_net = {"HUB NAME", "NET NAME"};
    c.tcan_names = {"SPAMMER", "LOCAL NAME"};
    return c;
}

// One change to the ordinary block and the results it must give. A count of 0 does not by itself
// mean a refusal: a blank block count or a conference that is not networked gives 0 with routed
// still true, while a deleted or TCAN message gives 0 with routed false.
struct header_case {
    const char* name;
    std::function<void(block_t&)> edit;
    std::int32_t count;
    std::string to, from, subject;  // as decoded into the header record
    bool routed = true;
};

TEST(Readqblock, DecodesAndRejects) {
    // The refusal needs this prefix in To, From and Subject together. With it in only two of them
    // the message keeps its count of 3.
    const std::string ff5 = "\xFF\xFF\xFF\xFF\xFF";
    const header_case cases[] = {
        {"ordinary", [](block_t&) {}, 3, "JOHN SMITH", "JANE DOE", "Hello"},
        {"all three fields begin with five 0xFF",
         [&](block_t& b) {
             put(b, qwk::TO_OFS, 25, ff5 + "a");
             put(b, qwk::FROM_OFS, 25, ff5);
             put(b, qwk::SUBJ_OFS, 25, ff5 + "x");
         },
         0, ff5 + "a", ff5, ff5 + "x", false},
        {"only two of them 0xFF",
         [&](block_t& b) {
             put(b, qwk::TO_OFS, 25, ff5);
             put(b, qwk::FROM_OFS, 25, ff5);
         },
         3, ff5, ff5, "Hello"},
        {"To of blanks is a single blank", [](block_t& b) { put(b, qwk::TO_OFS, 25, ""); }, 3, " ", "JANE DOE", "Hello"},
        {"To starting with NUL is empty", [](block_t& b) { b[qwk::TO_OFS] = 0; }, 0, "", "JANE DOE", "Hello", false},
        {"subject of blanks accepted", [](block_t& b) { put(b, qwk::SUBJ_OFS, 25, ""); }, 3, "JOHN SMITH", "JANE DOE",
         " "},
        {"subject starting with NUL", [](block_t& b) { b[qwk::SUBJ_OFS] = 0; }, 0, "JOHN SMITH", "JANE DOE", "", false},
        {"NUL inside a name ends it", [](block_t& b) { b[qwk::FROM_OFS + 4] = 0; }, 3, "JOHN SMITH", "JANE", "Hello"},
        {"25-character subject keeps 24",
         [](block_t& b) { put(b, qwk::SUBJ_OFS, 25, "ABCDEFGHIJKLMNOPQRSTUVWXY"); }, 3, "JOHN SMITH", "JANE DOE",
         "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"SYSOP in any case becomes the hub's sysop",
         [](block_t& b) {
             put(b, qwk::FROM_OFS, 25, "SysOp");
             put(b, qwk::TO_OFS, 25, "sysop");
         },
         3, "Hub Keeper", "Hub Keeper", "Hello"},
        {"SYSOP JONES stays", [](block_t& b) { put(b, qwk::FROM_OFS, 25, "SYSOP JONES"); }, 3, "JOHN SMITH",
         "SYSOP JONES", "Hello"},
        {"alias replaced", [](block_t& b) { put(b, qwk::TO_OFS, 25, "net name"); }, 3, "OTHER NAME", "JANE DOE",
         "Hello"},
        {"TCAN sees the name after the alias", [](block_t& b) { put(b, qwk::FROM_OFS, 25, "Hub Name"); }, 0,
         "JOHN SMITH", "LOCAL NAME", "Hello", false},
        {"TCAN To, any case", [](block_t& b) { put(b, qwk::TO_OFS, 25, "spammer"); }, 0, "spammer", "JANE DOE",
         "Hello", false},
        {"deleted", [](block_t& b) { b[qwk::ACTIVE_OFS] = qwk::DELETED; }, 0, "JOHN SMITH", "JANE DOE", "Hello", false},
        {"other active byte accepted", [](block_t& b) { b[qwk::ACTIVE_OFS] = 0; }, 3, "JOHN SMITH", "JANE DOE",
         "Hello"},
        {"count with blanks", [](block_t& b) { put(b, qwk::BLOCKS_OFS, 6, " 12"); }, 12, "JOHN SMITH", "JANE DOE",
         "Hello"},
        {"count 12AB", [](block_t& b) { put(b, qwk::BLOCKS_OFS, 6, "12AB"); }, 12, "JOHN SMITH", "JANE DOE", "Hello"},
        {"count of blanks", [](block_t& b) { put(b, qwk::BLOCKS_OFS, 6, ""); }, 0, "JOHN SMITH", "JANE DOE", "Hello"},
        {"negative count", [](block_t& b) { put(b, qwk::BLOCKS_OFS, 6, "-5"); }, 0, "JOHN SMITH", "JANE DOE", "Hello"},
        {"count of 0xFF", [](block_t& b) { std::memset(b.data() + qwk::BLOCKS_OFS, 0xFF, 6); }, 0, "JOHN SMITH",
         "JANE DOE", "Hello"},
        {"no net tag, not networked", [](block_t& b) { b[qwk::NETTAG_OFS] = ' '; }, 0, "JOHN SMITH", "JANE DOE",
         "Hello"},
        {"no net tag, networked by table",
         [](block_t& b) {
             b[qwk::NETTAG_OFS] = ' ';
             // The high byte is still 0 from header_block, so the number is 9, the entry the test
             // marks in netstatus.
             b[qwk::CONF_OFS] = 9;
         },
         3, "JOHN SMITH", "JANE DOE", "Hello"},
        {"hub conference past the table is not networked",
         [](block_t& b) {
             b[qwk::NETTAG_OFS] = ' ';
             b[qwk::CONF_OFS] = 0x09;
             // 0x04 * 256 + 0x09 is 1033. Taken modulo 1024 that would be 9, a marked entry, so a
             // lookup that wrapped round would give 3 here and not the expected 0.
             b[qwk::CONF_OFS + 1] = 0x04;  // 1033
         },
         0, "JOHN SMITH", "JANE DOE", "Hello"},
    };
    config c = test_config();
    net_state ns;
    ns.netstatus[9] = 1;
    ns.netstatus[1033 % 1024] = 1;  // must not be reached by 1033
    for (const auto& tc : cases) {
        // Each case edits a new block and fills a new record, so neither changed bytes nor decoded
        // fields carry over to the next case.
        block_t b = header_block();
        tc.edit(b);
        qwk_header q;
        header_verdict v = decode_header(b, c, ns, q);
        EXPECT_EQ(v.count, tc.count) << tc.name;
        EXPECT_EQ(q.to, tc.to) << tc.name;
        EXPECT_EQ(q.from, tc.from) << tc.name;
        EXPECT_EQ(q.subject, tc.subject) << tc.name;
        EXPECT_EQ(v.routed, tc.routed) << tc.name;
        // A refused message still gives its own count to pass over.
        EXPECT_EQ(q.blocks, std::string(reinterpret_cast<const char*>(b.data()) + qwk::BLOCKS_OFS,
                                        strnlen(reinterpret_cast<const char*>(b.data()) + qwk::BLOCKS_OFS, 6)))
            << tc.name;
    }
}

// The steps share one block, one table and one record, and their changes add up, so their order
// matters: the net tag is removed while conference 0x8234 is set, and net_all stays on for the
// last decode.
TEST(Readqblock, OtherFieldsAndVerdict) {
    config c = test_config();
    net_state ns;
    block_t b = header_block();
    b[0] = '+';
    b[qwk::DATE_OFS + 2] = 0xC4;  // 12\xC431-93
    b[qwk::CONF_OFS] = 0x34;
    // With the low byte 0x34 this makes 33332, which must come back as a positive number; read as
    // a signed 16-bit value it would be -32204.
    b[qwk::CONF_OFS + 1] = 0x82;  // high bit of the high byte: 0x8234
    qwk_header q;
    header_verdict v = decode_header(b, c, ns, q);
    EXPECT_EQ(q.status_flag, '+');
    EXPECT_EQ(q.msg_num, "1234   ");
    EXPECT_EQ(q.date, "12/31/93");
    EXPECT_EQ(q.time, "23:59");
    EXPECT_EQ(q.password, std::string(12, ' '));
    EXPECT_EQ(q.active, qwk::ACTIVE);
    EXPECT_EQ(v.hub_conf, 0x8234);
    // The conference has no entry in the table, but the net tag is still '*', so the flag stays
    // clear.
    EXPECT_FALSE(v.no_netstatus);

    b[qwk::NETTAG_OFS] = ' ';
    v = decode_header(b, c, ns, q);
    EXPECT_TRUE(v.no_netstatus);
    EXPECT_EQ(v.count, 0);
    // Networks every conference, even one past the table and without a net tag, so the count goes
    // from 0 back to 3.
    ns.net_all = true;
    EXPECT_EQ(decode_header(b, c, ns, q).count, 3);

    // The status fields show the names before the SYSOP replacement.
    put(b, qwk::FROM_OFS, 25, "SYSOP");
    v = decode_header(b, c, ns, q);
    EXPECT_EQ(v.shown_from, "SYSOP");
    EXPECT_EQ(q.from, "Hub Keeper");
}

// The whole values of a hub that speaks QWKE take the fields' place before
// any rule looks: the rules see them, and a value a rule put in is no longer
// the hub's (its case is then made as ever).
TEST(Readqblock, WholeNamesMeetTheRules) {
    // A whole value given as {} leaves the block's own field in use and its whole flag false. The
    // flag stays true when a rule only refuses the message, as in the TCAN case, because the name
    // itself was not replaced.
    struct whole_case {
        const char* name;
        whole_names whole;
        std::int32_t count;
        std::string to, from, subject;
        bool whole_to, whole_from, whole_subject;
    };
    // Sixty characters, well past the 24 that a subject taken from the block can keep.
    const std::string long_subject(60, 's');
    const whole_case cases[] = {
        {"all three, the subject past 24", {"Bartholomew Castellanos the First", "Jane Q Doe", long_subject}, 3,
         "Bartholomew Castellanos the First", "Jane Q Doe", long_subject, true, true, true},
        {"only the subject", {{}, {}, "Whole"}, 3, "JOHN SMITH", "JANE DOE", "Whole", false, false, true},
        {"trailing blanks cut", {"Ann  ", {}, {}}, 3, "Ann", "JANE DOE", "Hello", true, false, false},
        {"an alias of the whole name", {"Net Name", {}, {}}, 3, "OTHER NAME", "JANE DOE", "Hello", false, false, false},
        {"SYSOP", {{}, "Sysop", {}}, 3, "JOHN SMITH", "Hub Keeper", "Hello", false, false, false},
        {"TCAN of the whole name", {{}, "spammer", {}}, 0, "JOHN SMITH", "spammer", "Hello", false, true, false},
    };
    config c = test_config();
    net_state ns;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        qwk_header q;
        header_verdict v = decode_header(header_block(), c, ns, q, &tc.whole);
        EXPECT_EQ(v.count, tc.count);
        EXPECT_EQ(q.to, tc.to);
        EXPECT_EQ(q.from, tc.from);
        EXPECT_EQ(q.subject, tc.subject);
        EXPECT_EQ(q.whole_to, tc.whole_to);
        EXPECT_EQ(q.whole_from, tc.whole_from);
        EXPECT_EQ(q.whole_subject, tc.whole_subject);
    }
}

TEST(Readqblock, VotesAreKnownByTheirStatus) {
    // The sender's name plays no part: the block is no vote until its status byte is 'V'. The
    // block count is read straight from the block, without decode_header.
    block_t b = header_block("", "VOTER", "", "1");
    EXPECT_FALSE(is_vote(b));
    b[qwk::STATUS_OFS] = 'V';
    EXPECT_TRUE(is_vote(b));
    EXPECT_EQ(header_block_count(b), 1);
}

TEST(TextHelpers, UnpadFixdateSearchBlock) {
    struct ucase {
        std::string in, want;
    };
    // Trailing blanks and NULs are both cut, but a string of blanks keeps one, so it stays
    // distinct from an empty one. The length 5 is given because the constructor would otherwise
    // stop at the first NUL.
    const ucase unpads[] = {{"abc  ", "abc"}, {"   ", " "}, {"", ""}, {std::string("a \0 \0", 5), "a"}, {" a", " a"}};
    for (const auto& u : unpads) {
        std::string s = u.in;
        unpad(s);
        EXPECT_EQ(s, u.want);
    }

    // A dash in first place is kept, so "-1-2" changes only its second one. The literals are split
    // because a hex escape would otherwise take the digits after it as its own.
    const ucase dates[] = {{"12-31-93", "12/31/93"}, {"12\xC4" "31\xC4" "93", "12/31/93"}, {"-1-2", "-1/2"}};
    for (const auto& d : dates) {
        std::string s = d.in;
        fixdate(s);
        EXPECT_EQ(s, d.want);
    }

    // 0xE3 becomes a carriage return and NUL a blank; the line feed and the other high bytes stay
    // as they are.
    std::uint8_t block[6] = {0xE3, 0x00, 0x0A, 'a', 0xE2, 0xFF};
    search_block(block);
    const std::uint8_t want[6] = {'\r', ' ', '\n', 'a', 0xE2, 0xFF};
    EXPECT_EQ(0, std::memcmp(block, want, 6));
}

// Here 0xE3 becomes a carriage return only when the bytes after it do not complete a three-byte
// character. The result is how many bytes are settled: if final is false, "ab" followed by 0xE3
// 0x81 gives 2, since the next byte may still complete the character, but if final is true the
// same text gives 4 and the 0xE3 is replaced.
TEST(TextHelpers, SearchUtf8TextKeepsCharactersThatStartWithE3AndEndsLinesAtLF) {
    struct ucase {
        std::string in;
        bool final;
        std::string want;
        std::size_t done;
    };
    const ucase cases[] = {
        {"a\xE3\x81\xAE" "b\xE3" "c", true, "a\xE3\x81\xAE" "b\rc", 7},
        {std::string("x\0\xE3\xE3\x81\x81", 6), true, "x \r\xE3\x81\x81", 6},
        {"ab\xE3\x81", false, "ab\xE3\x81", 2},  // waits for the byte after
        {"ab\xE3\x81", true, "ab\r\x81", 4},
        {"ab\xE3", false, "ab\xE3", 2},
        {"\xE3\xC3\xA9", false, "\r\xC3\xA9", 3},
        // A line feed ends a line of its own; after a line end it is that
        // line end's second half.
        {"a\nb\n\nc", true, "a\rb\r\rc", 6},
        {"a\r\nb\xE3\nc\r\r", true, "a\r\nb\r\nc\r\r", 9},
        {"\nx\r", false, "\rx\r", 2},  // waits for a line feed
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        // The span covers the string's own bytes, so the text is changed in place and its length
        // cannot change.
        std::size_t done =
            search_utf8_text(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(t.data()), t.size()), 0, c.final);
        EXPECT_EQ(t, c.want) << c.in;
        EXPECT_EQ(done, c.done) << c.in;
    }
}

// Names are compared whole and without regard to case: "Old" matches, "OLDER" does not. When the
// same net name is listed twice, the earlier pair wins.
TEST(TextHelpers, TranslateInFirstMatchingPair) {
    config c;
    c.alias_local = {"FIRST", "SECOND"};
    c.alias_net = {"OLD", "OLD"};
    std::string name = "Old";
    translate_in(name, c);
    EXPECT_EQ(name, "FIRST");
    name = "OLDER";
    translate_in(name, c);
    EXPECT_EQ(name, "OLDER");
}

}  // namespace
