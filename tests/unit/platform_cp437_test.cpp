// Code page 437 to UTF-8, and to ASCII.

#include "platform/video.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Decodes one UTF-8 sequence that must make up the whole text; -1 otherwise.
long decode_single(const char* s) {
    // Read as unsigned because plain char may be signed; a byte such as 0xE2 would then be
    // negative and pass the test for ASCII.
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    std::size_t n = std::strlen(s);
    if (n == 1 && p[0] < 0x80) return p[0];
    if (n == 2 && (p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
        long cp = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        // Refuses overlong forms: C1 81 would decode to 0x41, which UTF-8 must write as one byte.
        return cp >= 0x80 ? cp : -1;
    }
    if (n == 3 && (p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        // E2 98 BA gives 0x2000, 0x600 and 0x3A, together 0x263A, the glyph expected for byte
        // 0x01.
        long cp = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return cp >= 0x800 ? cp : -1;
    }
    // An empty text, a stray byte, two characters in a row and a four-byte sequence end here.
    // Three bytes reach up to 0xFFFF, which covers the code points expected below.
    return -1;
}

TEST(Cp437, KnownGlyphs) {
    struct {
        std::uint8_t ch;
        long code_point;
    } cases[] = {
        {0x00, 0x20},   {0x01, 0x263A}, {0x0A, 0x25D9}, {0x0D, 0x266A}, {0x1A, 0x2192},
        {0x1B, 0x2190}, {0x41, 'A'},    {0x7E, '~'},    {0x7F, 0x2302}, {0x80, 0xC7},
        {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xBA, 0x2551}, {0xC4, 0x2500},
        {0xCD, 0x2550}, {0xD5, 0x2552}, {0xB8, 0x2555}, {0xD4, 0x2558}, {0xBE, 0x255B},
        {0xC9, 0x2554}, {0xBB, 0x2557}, {0xC8, 0x255A}, {0xBC, 0x255D}, {0xDA, 0x250C},
        {0xBF, 0x2510}, {0xC0, 0x2514}, {0xD9, 0x2518}, {0xD6, 0x2553}, {0xB7, 0x2556},
        {0xD3, 0x2559}, {0xBD, 0x255C}, {0xDB, 0x2588}, {0xE0, 0x03B1}, {0xE1, 0x00DF},
        {0xE3, 0x03C0}, {0xE6, 0x00B5}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0},
        {0xFF, 0x00A0},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_single(cp437_utf8(c.ch)), c.code_point) << int(c.ch);
}

TEST(Cp437, EveryByteIsOneDistinctPrintableCharacter) {
    std::set<long> seen;
    for (int b = 0; b < 256; ++b) {
        long cp = decode_single(cp437_utf8(static_cast<std::uint8_t>(b)));
        // Stops the test at once, since the checks after it would have no code point to work on.
        ASSERT_NE(cp, -1) << b;
        EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "control character for " << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(cp, b);
        }
        // Byte 0 is shown as a space, the same as byte 0x20, so it is kept out of the search for
        // duplicates. Byte 0xFF is no clash, as it becomes 0xA0.
        if (b != 0) {
            EXPECT_TRUE(seen.insert(cp).second) << "duplicate for " << b;
        }
    }
}

}  // namespace

namespace {

// For a terminal that is not UTF-8: one printable ASCII character a byte, the
// box lines as "+", "-", "|", "=", and the plain letters and digits as they are.
TEST(Cp437, AsciiLikenessIsOnePrintableCharacterForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        const char a = cp437_ascii(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(a >= 0x20 && a <= 0x7E) << "byte " << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(a, static_cast<char>(b)) << "byte " << b;
        }
    }
    // Unlike the UTF-8 glyphs, these may repeat: 0xB3 and 0xBA, the single and double upright
    // lines, both become "|", and both 0x00 and 0xFF become a space.
    const struct {
        std::uint8_t ch;
        char ascii;
    } known[] = {
        {0xC4, '-'}, {0xCD, '='}, {0xB3, '|'}, {0xBA, '|'}, {0xDA, '+'}, {0xC9, '+'}, {0xD5, '+'},
        {0xBE, '+'}, {0xC5, '+'}, {0xDB, '#'}, {0xB0, '#'}, {0x82, 'e'}, {0x9A, 'U'}, {0xA5, 'N'},
        {0xE1, 's'}, {0xFE, '*'}, {0xFF, ' '}, {0x00, ' '}, {0x10, '>'},
    };
    for (const auto& k : known) EXPECT_EQ(cp437_ascii(k.ch), k.ascii) << "byte " << int(k.ch);
}

}  // namespace
