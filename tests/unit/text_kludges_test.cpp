/*
 * Feeds message texts to scan_text_kludges and checks how many leading bytes it takes as kludge
 * lines and which values it finds in them. The scan's second argument says whether the text is
 * whole; if not, the result may be incomplete and the caller has to come back with more bytes.
 * Each whole text is therefore scanned again at every shorter length, and a prefix that claims to
 * be decided must agree with the full answer.
 */
#include "import/text_kludges.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A view without ownership: the string must live until the scan is done. The temporaries passed in
// this test do, as they last to the end of the full expression.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

using opt = std::optional<std::string>;

struct kludge_case {
    const char* name;
    std::string text;
    std::size_t length;  // bytes taken out
    opt to, from, subject, msgid, reply;
};

TEST(TextKludges, KludgeSets) {
    // The two brackets make this id two bytes longer than the room for a value.
    const std::string long_id = "<" + std::string(KLUDGE_VALUE_ROOM, 'x') + ">";
    // The length counts line ends and one empty line: "Subject: " is 9 bytes, the value 17, the
    // two CRs 2, in all 28. Values left out are expected as nullopt. The text with a NUL needs its
    // explicit size, or the string would end at the NUL.
    const kludge_case cases[] = {
        {"no kludges", "Hello\rworld\r", 0},
        {"empty text", "", 0},
        {"one subject, one empty line after", "Subject: The whole subject\r\rBody\r", 28, {}, {}, "The whole subject"},
        {"only one empty line goes", "To: A B\r\r\rBody\r", 9, "A B"},
        {"all three, any order, blanks cut", "From:   X Y  \rTo: Z\rSubject: S\rBody", 31, "Z", "X Y", "S"},
        {"older kludges mixed in", "@VIA: N/H\r@MSGID: <1@a>\rTo: T\r@REPLY: <0@b>\r@TZ: 412c\rBody", 54, "T", {}, {},
         "<1@a>", "<0@b>"},
        {"a repeated key starts the body", "To: A\rTo: B\rBody", 6, "A"},
        {"case counts", "subject: lower\rBody", 0},
        {"QWKE keys need the blank", "To:A\rBody", 0},
        {"line feeds and CR LF", "To: A\r\nFrom: B\n\nBody", 16, "A", "B"},
        {"a kludge that ends the text", "Subject: only", 13, {}, {}, "only"},
        {"a NUL ends the value", std::string("To: A\0B\rBody", 11), 8, "A"},
        {"a body line in front hides them", "Hi\rTo: A\r", 0},
        {"an id too long is dropped, its line still goes", "@MSGID: " + long_id + "\rBody", 8 + long_id.size() + 1},
        {"a name too long is cut", "To: " + std::string(2000, 'n') + "\r", 2005, std::string(KLUDGE_VALUE_ROOM, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With true no more bytes can come, so even a last line without an end is decided.
        text_kludges k = scan_text_kludges(bytes(c.text), true);
        EXPECT_TRUE(k.complete);
        EXPECT_EQ(k.length, c.length);
        EXPECT_EQ(k.to, c.to);
        EXPECT_EQ(k.from, c.from);
        EXPECT_EQ(k.subject, c.subject);
        EXPECT_EQ(k.msgid, c.msgid);
        EXPECT_EQ(k.reply, c.reply);
        // Any prefix that already decides gives the same answer as the whole.
        for (std::size_t n = 0; n <= c.text.size(); ++n) {
            // Scanned as unfinished even at full length, where the scan may still wait for more;
            // such prefixes are skipped.
            text_kludges p = scan_text_kludges(bytes(c.text.substr(0, n)), false);
            if (!p.complete) continue;
            EXPECT_EQ(p.length, k.length) << n;
            EXPECT_EQ(p.subject, k.subject) << n;
        }
    }
}

TEST(TextKludges, UndecidedUntilTheLineEnds) {
    // The packet loop reads blocks until the scan is complete.
    for (const char* part : {"", "Sub", "Subject", "Subject: long", "Subject: x\r", "To: A\r"})
        EXPECT_FALSE(scan_text_kludges(bytes(part), false).complete) << part;
    // "Hello" is decided without a line end because no key begins that way, while "Sub" above
    // could still become one.
    for (const char* part : {"Hello", "Subject: x\rB", "To: A\r\rB"})
        EXPECT_TRUE(scan_text_kludges(bytes(part), false).complete) << part;
}

}  // namespace
