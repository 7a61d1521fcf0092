// The QWKE kludge lines of a reply and their place in the reply image.
#include "export/qwke_kludges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/msgapi_helpers.h"

namespace {

// The line end byte of the reply text. As a separate string it can stand before letters such as D
// or A without the hex escape swallowing them.
const std::string E = "\xE3";

struct kludge_case {
    const char* name;
    std::string to, from, subj;
    std::string expected;
};

TEST(QwkeKludgeLines, OnlyTheFieldsThatDoNotFitInOrderToFromSubject) {
    // The values one byte too long end in Z, so a line built from a value already cut to its
    // header field would lack that letter. Names fit up to 25 bytes, subjects up to 24.
    const std::string n25(25, 'n'), n26 = std::string(25, 'n') + "Z", s24(24, 's'), s25 = std::string(24, 's') + "Z";
    const std::string full35 = "Bartholomew Castellanos-Whitfield 3";  // the most xmsg.to holds
    // In the last case CR, LF and 0xE3 each turn into one blank, so the value keeps its 29 bytes
    // and still takes up a single line.
    const kludge_case cases[] = {
        {"everything fits", n25, n25, s24, ""},
        {"a long addressee", n26, "Joe", "Hi", "To: " + n26 + E},
        {"a long author", "All", n26, "Hi", "From: " + n26 + E},
        {"a subject of 25: the header block holds 24", "All", "Joe", s25, "Subject: " + s25 + E},
        {"all three, in that order, case kept", full35, n26, "Re: What is the best modem for two lines?",
         "To: " + full35 + E + "From: " + n26 + E + "Subject: Re: What is the best modem for two lines?" + E},
        {"line ends inside a value become blanks", "A\rB\nC" + E + "DEFGHIJKLMNOPQRSTUVWXYZ", "Joe", "Hi",
         "To: A B C DEFGHIJKLMNOPQRSTUVWXYZ" + E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // make_xmsg takes the author before the addressee, the reverse of the order in
        // kludge_case.
        EXPECT_EQ(qwke_kludge_lines(make_xmsg(c.from, c.to, c.subj)), c.expected);
    }
}

TEST(InsertKludgeLines, GoBetweenTheHeaderBlockAndTheText) {
    const std::string header(128, 'H');
    // The empty body checks insertion at the very end of the image, the other that existing text
    // moves up intact.
    for (const std::string& body : {std::string(), std::string("Hello") + E + "---" + E}) {
        SCOPED_TRACE(body);
        std::vector<std::uint8_t> image(header.begin(), header.end());
        image.insert(image.end(), body.begin(), body.end());
        // writepos is the used length of the image. insert_kludge_lines takes it by reference and
        // moves it along with the text.
        std::size_t writepos = image.size();

        insert_kludge_lines(image, writepos, "");
        EXPECT_EQ(writepos, 128 + body.size()) << "no lines, nothing moves";

        const std::string lines = "To: Somebody With A Very Long Name" + E;
        insert_kludge_lines(image, writepos, lines);
        // The lines are 35 bytes, so with the 10-byte body the used length goes from 138 to 173.
        ASSERT_EQ(writepos, 128 + lines.size() + body.size());
        // The comparison stops at writepos because only the bytes before it count as the reply.
        EXPECT_EQ(std::string(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(writepos)),
                  header + lines + body);
    }
}

}  // namespace
