#include "import/crc.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace {

constexpr std::array<std::uint16_t, 256> make_ccitt_table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i << 8;
        for (int k = 0; k < 8; ++k) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) : (r << 1);
        t[i] = static_cast<std::uint16_t>(r);
    }
    return t;
}

// The change a byte makes when a zero byte follows it, so that two bytes
// go in one step: the CRC is linear, and after bytes a, b the register is
// pair_table[hi] ^ ccitt_table[lo] of (crc ^ (a << 8 | b)).
constexpr std::array<std::uint16_t, 256> make_pair_table(const std::array<std::uint16_t, 256>& t) {
    std::array<std::uint16_t, 256> p{};
    for (unsigned i = 0; i < 256; ++i) p[i] = static_cast<std::uint16_t>((t[i] << 8) ^ t[t[i] >> 8]);
    return p;
}

constexpr std::array<std::uint16_t, 256> ccitt_one = make_ccitt_table();
constexpr std::array<std::uint16_t, 256> ccitt_pair = make_pair_table(ccitt_one);

}  // namespace

const std::array<std::uint16_t, 256> ccitt_table = ccitt_one;

std::uint16_t build_crc(std::uint32_t length, const std::uint8_t* data) {
    // Every message's text is hashed once per import, so two bytes a step.
    std::uint16_t crc = 0;
    std::uint32_t i = 0;
    for (; i + 2 <= length; i += 2) {
        unsigned x = crc ^ (static_cast<unsigned>(data[i]) << 8 | data[i + 1]);
        crc = static_cast<std::uint16_t>(ccitt_pair[(x >> 8) & 0xFF] ^ ccitt_one[x & 0xFF]);
    }
    if (i < length) crc = static_cast<std::uint16_t>((crc << 8) ^ ccitt_one[((crc >> 8) ^ data[i]) & 0xFF]);
    return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

std::uint32_t build_crc32(std::uint32_t length, const std::uint8_t* data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<std::uint32_t>(crc32(crc, data, length));
}

std::size_t find_end(const std::uint8_t* text, std::size_t n) {
    static constexpr std::uint8_t tear[5] = {'\r', '-', '-', '-', '\r'};
    std::size_t s = n < 151 ? 0 : (n >= 1151 ? n - 1000 : 151);
    // From one carriage return to the next: the tear line starts with one.
    for (std::size_t m = s; m + 5 <= n; ++m) {
        const void* cr = std::memchr(text + m, '\r', n - 4 - m);
        if (cr == nullptr) break;
        m = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - text);
        if (std::memcmp(text + m, tear, 5) == 0) return m == 0 ? 0 : m - 1;
    }
    return n;
}
