/*
 * Checks the closing lines an imported message gets: the tear line with the host's tag line, and
 * the SEEN-BY line below them. add_hosttag changes the buffer and its length in place, while
 * add_seenby takes the length and returns the new one, so a caller using both adds the tag first
 * and hands its length on. The buffer may be longer than the text it holds, so results are
 * compared only up to that length. The grading of a line's start by tag_line_test is checked by
 * itself.
 */
#include "import/host_tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
// n is the text's length and must not exceed the buffer's size, or the range would run past its
// end.
std::string text(const std::vector<std::uint8_t>& b, std::size_t n) { return {b.begin(), b.begin() + n}; }
// Fills up with blanks to a block size. The comparison keeps the unsigned subtraction from
// wrapping when s is already longer than to.
std::string padded(const std::string& s, std::size_t to) { return s + std::string(to > s.size() ? to - s.size() : 0, ' '); }

const std::string mark = " \376 Vesk-Max 1.00 \376 ";
// Built from mark, which must therefore stay defined above it: constants of one file are
// initialised in order.
const std::string tag_line = mark + "X\r";

// width includes the CR, so a line of width 41 is 40 letters and a line end. Each line has its own
// letter, which shows which lines were kept.
std::string sig_lines(int lines, int width) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += std::string(width - 1, static_cast<char>('a' + i)) + "\r";
    return s;
}

struct ending_case {
    const char* name;
    std::string in;
    std::string out;
};

TEST(AddHosttag, MessageEndings) {
    const std::string long_line(300, 'w');
    // A message that already ends in an origin or foreign tag line must come back unchanged,
    // padding included, while an existing tear line is used again instead of doubled. Of the five
    // signature lines three remain, 3 * 41 = 123 bytes. In the last case the origin line starts at
    // offset 3, but the last 512 of 768 bytes begin at 256, so it is not seen.
    const ending_case cases[] = {
        {"line and filling blanks", padded("Hello\r", 128), "Hello\r---\r" + tag_line},
        {"no text at all", "", "\r---\r" + tag_line},
        {"origin line already there", padded("Hi\r * Origin: Far BBS (1:2/3)\r", 256),
         padded("Hi\r * Origin: Far BBS (1:2/3)\r", 256)},
        {"other gateway's tag", padded("Hi\r---\r * PCRelay:HUB -> x\r", 128),
         padded("Hi\r---\r * PCRelay:HUB -> x\r", 128)},
        {"mark style tag of a mail reader", padded("Hi\r \376 MegaMail 2.1 \376 y\r", 128),
         padded("Hi\r \376 MegaMail 2.1 \376 y\r", 128)},
        {"bare tear line", padded("Text\r---\r", 128), "Text\r---\r" + tag_line},
        {"tear line with reader name", padded("Text\r--- Reader 1.0\r", 128), "Text\r--- Reader 1.0\r" + tag_line},
        {"signature longer than the scan", padded("Text\r---\r" + sig_lines(5, 41), 384),
         "Text\r---\r" + sig_lines(3, 41) + tag_line},
        // A last line without a line end keeps its text.
        {"last line without line end", padded("Hello\rWorld", 128), "Hello\rWorld\r---\r" + tag_line},
        {"long line, no line end in reach", padded(long_line, 384), long_line + "\r---\r" + tag_line},
        {"origin beyond the 512-byte window", padded("Hi\r * Origin: x\r" + std::string(600, 'z') + "\r", 768),
         "Hi\r * Origin: x\r" + std::string(600, 'z') + "\r---\r" + tag_line},
    };
    for (const auto& c : cases) {
        auto buf = bytes(c.in);
        std::size_t len = buf.size();
        add_hosttag(buf, len, "X");
        EXPECT_EQ(text(buf, len), c.out) << c.name;
    }
}

TEST(AddHosttag, TagLineTest) {
    struct tcase {
        std::string at;
        int want;
    };
    // 0 is ordinary text, 1 a start that resembles a tag line, 2 one that is recognised. " *" ends
    // right after the star and still has to give an answer.
    const tcase cases[] = {
        {" * Origin: x", 2}, {"PCRelay", 2}, {" \376 MegaMail", 2}, {" * xNet", 2}, {" * xyNet", 2},
        {" * PC", 2},        {" * Foo", 1},  {"PCBoard", 1},       {" \376 Vesk-Max", 1}, {"Hello", 0},
        {" *", 1},
    };
    for (const auto& c : cases) {
        auto buf = bytes(c.at);
        EXPECT_EQ(tag_line_test(buf, buf.size(), 0), c.want) << c.at;
    }
}

TEST(AddSeenby, CutsPaddingNeverTheFirstCharacter) {
    // Blanks and NULs both count as padding. Of four blanks one remains, because the first
    // character is never cut.
    const ending_case cases[] = {
        {"blanks after text", padded("Hello\r", 128), "Hello\rSEEN-BY: 1/2\r"},
        {"NULs and blanks", std::string("Hi\r \0 \0", 7), "Hi\rSEEN-BY: 1/2\r"},
        {"blanks only", "    ", " SEEN-BY: 1/2\r"},
        {"empty", "", "SEEN-BY: 1/2\r"},
    };
    for (const auto& c : cases) {
        auto buf = bytes(c.in);
        std::size_t len = add_seenby(buf, buf.size(), "SEEN-BY: 1/2\r");
        EXPECT_EQ(text(buf, len), c.out) << c.name;
    }
}

TEST(AddSeenby, FollowsTheHostTagLine) {
    auto buf = bytes(padded("Hello\r", 128));
    std::size_t len = buf.size();
    add_hosttag(buf, len, "X");
    len = add_seenby(buf, len, "SEEN-BY: 1/2\r");
    EXPECT_EQ(text(buf, len), "Hello\r---\r" + tag_line + "SEEN-BY: 1/2\r");
}

TEST(AddHosttag, GrowsAFullBuffer) {
    // The text fills its buffer exactly; the additions must not be cut.
    auto buf = bytes(padded(std::string(17700, 'a') + "\r", 17920));
    std::size_t len = buf.size();
    add_hosttag(buf, len, std::string(69, 'T'));
    // The sum is the text, "---\r", the mark, the tag and its CR. It is asserted because substr
    // below throws if the text is shorter than 17701.
    ASSERT_EQ(len, 17701 + 4 + mark.size() + 69 + 1);
    EXPECT_EQ(text(buf, len).substr(17701), "---\r" + mark + std::string(69, 'T') + "\r");
}

}  // namespace
