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

}  // namespace

const std::array<std::uint16_t, 256> ccitt_table = make_ccitt_table();

std::uint16_t build_crc(std::uint32_t length, const std::uint8_t* data) {
    std::uint16_t crc = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ ccitt_table[((crc >> 8) ^ data[i]) & 0xFF]);
    return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

std::uint32_t build_crc32(std::uint32_t length, const std::uint8_t* data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<std::uint32_t>(crc32(crc, data, length));
}

std::size_t find_end(const std::uint8_t* text, std::size_t n) {
    static constexpr std::uint8_t tear[5] = {'\r', '-', '-', '-', '\r'};
    std::size_t s = n < 151 ? 0 : (n >= 1151 ? n - 1000 : 151);
    for (std::size_t m = s; m + 5 <= n; ++m) {
        if (std::memcmp(text + m, tear, 5) == 0) return m == 0 ? 0 : m - 1;
    }
    return n;
}
