/*
 * Checks how the lines at the top of a message text that carry long names, subjects and ids are
 * told from the user's own text. The header block's fields go into the scan beside the text,
 * because a To, From or Subject line is taken only when it carries on what the header already
 * holds. The table runs each text whole and then cut at every length, and a cut text that already
 * gives a decision must agree with the whole one. The last two tests cover reading the fields out
 * of a block and the point at which a partly read text can be decided.
 */
#include "import/text_kludges.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The span does not own the bytes. Passing a temporary string works because it lives until the end
// of the full expression that holds the scan.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

using opt = std::optional<std::string>;

struct kludge_case {
    const char* name;
    std::string text;
    // A line is taken when its value starts with this field, case aside, and is as long or longer:
    // "X" accepts "X Y", while "Hi there" refuses "Hi".
    kludge_fields header;  // what the header block holds
    // Counts the line ends and the one empty line after the kludges. "Subject: The whole subject"
    // has 26 bytes and two CRs follow, which makes 28.
    std::size_t length;    // bytes taken out
    // Left empty, these expect that no value was found, or that it was dropped.
    opt to = {}, from = {}, subject = {}, msgid = {}, reply = {};
};

TEST(TextKludges, KludgeSets) {
    // Two bytes over the room because of the angle brackets. An id is dropped when it does not
    // fit, since a cut one would name another message; a name is cut instead.
    const std::string long_id = "<" + std::string(KLUDGE_VALUE_ROOM, 'x') + ">";
    const std::string long_name(2000, 'n');
    const kludge_fields none{};
    const kludge_case cases[] = {
        {"no kludges", "Hello\rworld\r", none, 0},
        {"empty text", "", none, 0},
        {"one subject, one empty line after", "Subject: The whole subject\r\rBody\r", {"", "", "THE WHOLE SUBJE"}, 28,
         {}, {}, "The whole subject"},
        {"only one empty line goes", "To: A B\r\r\rBody\r", {"A B"}, 9, "A B"},
        {"all three, any order, blanks cut", "From:   X Y  \rTo: Z\rSubject: S\rBody", {"Z", "X", "S"}, 31, "Z", "X Y",
         "S"},
        {"older kludges mixed in", "@VIA: N/H\r@MSGID: <1@a>\rTo: T\r@REPLY: <0@b>\r@TZ: 412c\rBody", {"T"}, 54, "T", {},
         {}, "<1@a>", "<0@b>"},
        {"a repeated key starts the body", "To: A\rTo: A\rBody", {"A"}, 6, "A"},
        {"case counts", "subject: lower\rBody", {"", "", "lower"}, 0},
        {"QWKE keys need the blank", "To:A\rBody", {"A"}, 0},
        {"line feeds and CR LF", "To: A\r\nFrom: B\n\nBody", {"A", "B"}, 16, "A", "B"},
        {"a kludge that ends the text", "Subject: only", {"", "", "only"}, 13, {}, {}, "only"},
        {"a NUL ends the value", std::string("To: A\0B\rBody", 11), {"A"}, 8, "A"},
        {"a body line in front hides them", "Hi\rTo: A\r", {"A"}, 0},
        {"an id too long is dropped, its line still goes", "@MSGID: " + long_id + "\rBody", none,
         8 + long_id.size() + 1},
        {"a name too long is cut", "To: " + long_name + "\r", {"nnnnnnnnnnnnnnnnnnnnnnnnn"}, 2005,
         std::string(KLUDGE_VALUE_ROOM, 'n')},
        // A line that does not lengthen the header block's field is the
        // user's own: it and all after it stay in the text.
        {"a From that is not the header's", "From: Hub Operator\rHi\r", {"ALL", "JOHN DOE", "HI"}, 0},
        {"the user's line after a true one", "To: Bartholomew Castellanos the First\rFrom: Hub Operator\r\rHi\r",
         {"BARTHOLOMEW CASTELLANOS T", "JOHN DOE"}, 38, "Bartholomew Castellanos the First"},
        {"a header field longer than the line", "Subject: Hi\rBody", {"", "", "Hi there"}, 0},
        {"an empty header field lengthens nothing", "To: Somebody\rBody", none, 0},
        {"the older kludges are taken as before", "@MSGID: <1@a>\rSubject: x\rBody", none, 14, {}, {}, {}, "<1@a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument says that no more text follows, so a kludge line without a line end is
        // decided as well.
        text_kludges k = scan_text_kludges(bytes(c.text), c.header, true);
        EXPECT_TRUE(k.complete);
        EXPECT_EQ(k.length, c.length);
        EXPECT_EQ(k.to, c.to);
        EXPECT_EQ(k.from, c.from);
        EXPECT_EQ(k.subject, c.subject);
        EXPECT_EQ(k.msgid, c.msgid);
        EXPECT_EQ(k.reply, c.reply);
        // Any prefix that already decides gives the same answer as the whole.
        for (std::size_t n = 0; n <= c.text.size(); ++n) {
            text_kludges p = scan_text_kludges(bytes(c.text.substr(0, n)), c.header, false);
            // An undecided prefix is no failure; the caller would read on and scan again.
            if (!p.complete) continue;
            EXPECT_EQ(p.length, k.length) << n;
            EXPECT_EQ(p.subject, k.subject) << n;
        }
    }
}

TEST(TextKludges, HeaderFieldsOfABlock) {
    std::string block(128, ' ');
    // Each replacement is as long as what it replaces, so the block stays at 128 bytes and the
    // later fields keep their places at 46 and 71.
    block.replace(21, 6, "  JOHN");
    // The NUL ends the field: the eight bytes with JANE and DOE and the 17 after them fill all 25,
    // yet only JANE counts.
    block.replace(46, 25, std::string("JANE\0DOE", 8) + std::string(17, 'x'));
    block.replace(71, 6, "\t Hi \t");
    const kludge_fields f = header_kludge_fields(bytes(block));
    EXPECT_EQ(f.to, "JOHN");
    EXPECT_EQ(f.from, "JANE");
    // Tabs go as around a kludge line's value, which then lengthens it.
    EXPECT_EQ(f.subject, "Hi");
    EXPECT_EQ(scan_text_kludges(bytes("Subject: \tHi there\rBody"), f, true).subject, "Hi there");
}

TEST(TextKludges, UndecidedUntilTheLineEnds) {
    // The packet loop reads blocks until the scan is complete.
    const kludge_fields header{"A", "", "x"};
    // Each of these could still change: "Sub" may become a key, a value may go on until its line
    // ends, and after a finished line another kludge or the empty line may follow.
    for (const char* part : {"", "Sub", "Subject", "Subject: long", "Subject: x\r", "To: A\r"})
        EXPECT_FALSE(scan_text_kludges(bytes(part), header, false).complete) << part;
    // "Hello" cannot become any key, so it is decided without a line end. In the others the B
    // shows that the body has begun.
    for (const char* part : {"Hello", "Subject: x\rB", "To: A\r\rB", "Subject: long\rB"})
        EXPECT_TRUE(scan_text_kludges(bytes(part), header, false).complete) << part;
}

}  // namespace
