/*
 * Pins down two checksums and the search for the end of the text to be hashed. The CRC tests
 * compare build_crc and build_crc32 with known values and, for the 16-bit one, with a bit-by-bit
 * calculation. The last test gives find_end texts with and without a tear line and checks the
 * length it returns.
 */
#include "import/crc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pointer borrows the string's storage, so with a temporary argument it is good only until the
// end of the full expression.
const std::uint8_t* u8(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

TEST(Crc16, CheckValueAndTable) {
    const std::string digits = "123456789";
    EXPECT_EQ(build_crc(9, u8(digits)), 0xCE3C);
    EXPECT_EQ(ccitt_table[1], 0x1021);
    EXPECT_EQ(ccitt_table[255], 0x1EF0);
    EXPECT_EQ(build_crc(0, u8(digits)), 0xFFFF);  // nothing hashed: 0 inverted
    // High bytes must not be sign-extended on the way in.
    const std::string high = "\xFF\x80";
    EXPECT_NE(build_crc(2, u8(high)), build_crc(2, u8(std::string("\x7F\x00", 2))));
}

TEST(Crc16, EveryLengthMatchesTheBitwiseDefinition) {
    // The CRC goes eight bytes a step: every length up to 40, every byte value.
    std::string data;
    // 167 is odd, so 256 values in a row take in each byte value once.
    for (int i = 0; i < 600; ++i) data.push_back(static_cast<char>((i * 167 + 13) & 0xFF));
    for (std::uint32_t n = 0; n <= data.size(); n += (n < 40 ? 1 : 37)) {
        std::uint16_t want = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            want ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[i]) << 8);
            for (int k = 0; k < 8; ++k)
                want = static_cast<std::uint16_t>((want & 0x8000) ? (want << 1) ^ 0x1021 : want << 1);
        }
        EXPECT_EQ(build_crc(n, u8(data)), static_cast<std::uint16_t>(want ^ 0xFFFF)) << "length " << n;
    }
}

TEST(Crc32, MatchesZlibCheckValue) {
    const std::string digits = "123456789";
    EXPECT_EQ(build_crc32(9, u8(digits)), 0xCBF43926u);
    EXPECT_EQ(build_crc32(0, u8(digits)), 0u);
}

TEST(FindEnd, HashedLength) {
    const std::string tear = "\r---\r";
    struct fcase {
        const char* name;
        std::string text;
        std::size_t want;
    };
    // A tear line found at offset p gives p - 1, or 0 when p is 0: in "Hello" plus tear, p is 5
    // and the result 4. With none in the searched range the result is the full length. For 1505
    // characters the search starts at 505, so the tear at 300 is passed over.
    const fcase cases[] = {
        {"no tear line: whole text", "Hello\rWorld\r", 12},
        {"short text, tear at start", tear + "x", 0},
        {"short text, tear inside", "Hello" + tear + "sig", 4},
        {"tear line with text after the dashes", "Hi\r--- Reader\rmore", 18},
        {"returns that start no tear line are passed over", "Hi\r\r--\r---\rsig", 5},
        {"tear line as the last five bytes", "Hello" + tear, 4},
        {"long text: a tear before offset 151 is not seen", "ab" + tear + std::string(200, 'x'), 207},
        {"long text: tear at offset 151", std::string(151, 'a') + tear + "sig", 150},
        {"tear needs all five characters inside", std::string(10, 'a') + "\r---", 14},
        {"window starts at n - 1000", std::string(300, 'a') + tear + std::string(1200, 'b'), 1505},
        {"found inside the last 1000", std::string(1200, 'a') + tear + std::string(100, 'b'), 1199},
    };
    for (const auto& c : cases) EXPECT_EQ(find_end(u8(c.text), c.text.size()), c.want) << c.name;
}

}  // namespace
