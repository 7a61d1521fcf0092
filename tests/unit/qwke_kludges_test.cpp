// The QWKE kludge lines of a reply and their place in the reply image.
#include "export/qwke_kludges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/msgapi_helpers.h"

namespace {

// Joined as a string of its own, because in a literal the escape would swallow hex digits after
// it, such as the DEF in a case below.
const std::string E = "\xE3";

struct kludge_case {
    const char* name;
    std::string to, from, subj;
    std::string expected;
};

TEST(QwkeKludgeLines, OnlyTheFieldsThatDoNotFitInOrderSubjectToFrom) {
    // The lengths lie on both sides of the limits: 25 for the names, 24 for the subject. The
    // closing Z shows that a value too long by one is written whole, not cut to the header field.
    const std::string n25(25, 'n'), n26 = std::string(25, 'n') + "Z", s24(24, 's'), s25 = std::string(24, 's') + "Z";
    const std::string full35 = "Bartholomew Castellanos-Whitfield 3";  // the most xmsg.to holds
    // In the trimming case the addressee is 29 characters long but 25 once its ends are stripped,
    // so it gets no line, while the author is still 26 and gets one. Line ends inside a value are
    // replaced one for one, so that addressee keeps its 29 characters.
    const kludge_case cases[] = {
        {"everything fits", n25, n25, s24, ""},
        {"a long addressee", n26, "Joe", "Hi", "To: " + n26 + E},
        {"a long author", "All", n26, "Hi", "From: " + n26 + E},
        {"a subject of 25: the header block holds 24", "All", "Joe", s25, "Subject: " + s25 + E},
        {"all three, the subject first, case kept", full35, n26, "Re: What is the best modem for two lines?",
         "Subject: Re: What is the best modem for two lines?" + E + "To: " + full35 + E + "From: " + n26 + E},
        {"line ends inside a value become blanks", "A\rB\nC" + E + "DEFGHIJKLMNOPQRSTUVWXYZ", "Joe", "Hi",
         "To: A B C DEFGHIJKLMNOPQRSTUVWXYZ" + E},
        // As the header block has the field, so that the value lengthens it.
        {"blanks and tabs at the ends go before the length counts", " \t" + n25 + " \t", "\t" + n26, "Hi",
         "From: " + n26 + E},
        {"a field of blanks and tabs alone has none", std::string(30, '\t'), std::string(30, ' '), "Hi", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper takes the author before the addressee, the reverse of the order in the case
        // table.
        EXPECT_EQ(qwke_kludge_lines(make_xmsg(c.from, c.to, c.subj)), c.expected);
    }
}

// The user's own lines at the top of the text, as the readers and hubs
// would take (or drop) them, each with one blank in front; the rest of the
// text as it was.
TEST(ProtectTextTop, EveryLineAReaderCouldTakeGetsABlank) {
    struct protect_case {
        const char* name;
        std::string text;
        // When true, empty lines within the top get a blank as well; when false they stay as they
        // are, and the search goes on past them.
        bool after_kludges;
        std::string expected;
    };
    // The top ends at the first line that is neither empty nor a header line or key: after
    // "Hello", a "From:" line is left alone. A line that already starts with a blank ends it too.
    const protect_case cases[] = {
        {"a plain text", "Hello" + E + "From: later" + E, true, "Hello" + E + "From: later" + E},
        {"an empty text", "", true, ""},
        {"the user's header lines, any case, with or without a blank after the colon",
         "From: Hub Operator" + E + "to:whom it may concern" + E + "SUBJECT: x" + E + "Hi" + E, false,
         " From: Hub Operator" + E + " to:whom it may concern" + E + " SUBJECT: x" + E + "Hi" + E},
        {"the older network keys", "@MSGID: 1" + E + "@via: a" + E + "@REPLY: 2" + E + "@ReplyTo: 3" + E + "@TZ: 4" + E,
         false, " @MSGID: 1" + E + " @via: a" + E + " @REPLY: 2" + E + " @ReplyTo: 3" + E + " @TZ: 4" + E},
        {"empty lines in front protect nothing", E + E + "From: X" + E + "Hi", false, E + E + " From: X" + E + "Hi"},
        {"after kludge lines the empty lines get the blank too", E + "From: X" + E + E + "Hi" + E, true,
         " " + E + " From: X" + E + " " + E + "Hi" + E},
        {"a last line without its line end", "To: X", false, " To: X"},
        {"lines no reader takes end the top", " From: X" + E + "From: Y", false, " From: X" + E + "From: Y"},
        {"nor a key with something before its colon", "To : X" + E + "Fromage: Y" + E + "@MSGIDX: 1", false,
         "To : X" + E + "Fromage: Y" + E + "@MSGIDX: 1"},
    };
    // A filled block of 128 bytes stands for the message header, so that a byte moved or
    // overwritten there shows in the comparison.
    const std::string header(128, 'H');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> image(header.begin(), header.end());
        image.insert(image.end(), c.text.begin(), c.text.end());
        // This marks the end of the bytes in use. The call moves it on, and only the image up to
        // it is compared.
        std::size_t writepos = image.size();
        const std::size_t blanks = protect_text_top(image, writepos, c.after_kludges);
        ASSERT_EQ(writepos, 128 + c.expected.size());
        // The return value is the number of blanks added. With the empty lines after kludge lines,
        // 13 bytes of text become 16, so it is 3.
        EXPECT_EQ(blanks, c.expected.size() - c.text.size());
        EXPECT_EQ(std::string(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(writepos)),
                  header + c.expected);
    }
}

TEST(InsertKludgeLines, GoBetweenTheHeaderBlockAndTheText) {
    const std::string header(128, 'H');
    // With the empty body the lines go in at the very end of the image; with the other one, ten
    // bytes have to move up.
    for (const std::string& body : {std::string(), std::string("Hello") + E + "---" + E}) {
        SCOPED_TRACE(body);
        std::vector<std::uint8_t> image(header.begin(), header.end());
        image.insert(image.end(), body.begin(), body.end());
        std::size_t writepos = image.size();

        insert_kludge_lines(image, writepos, "");
        EXPECT_EQ(writepos, 128 + body.size()) << "no lines, nothing moves";

        const std::string lines = "To: Somebody With A Very Long Name" + E;
        // The 35 bytes of this line take the end from 128 to 163 for the empty body and from 138
        // to 173 for the other.
        insert_kludge_lines(image, writepos, lines);
        ASSERT_EQ(writepos, 128 + lines.size() + body.size());
        EXPECT_EQ(std::string(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(writepos)),
                  header + lines + body);
    }
}

}  // namespace
