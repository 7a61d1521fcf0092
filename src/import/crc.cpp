#include "import/crc.h"

#include <algorithm>
#include <cstring>

#include "platform/crc32.h"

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

// slice[k][v]: the register after byte v and then k zero bytes, from a
// zero register (slice[0] is the one-byte table). The CRC is linear, so
// eight bytes go in one step: with x the register xor the first two bytes,
// the register after all eight is slice[7][x >> 8] ^ slice[6][x & 0xFF] ^
// slice[5][b2] ^ ... ^ slice[0][b7].
using crc_slices = std::array<std::array<std::uint16_t, 256>, 8>;
constexpr crc_slices make_slices(const std::array<std::uint16_t, 256>& t) {
    crc_slices s{};
    s[0] = t;
    for (std::size_t k = 1; k < s.size(); ++k)
        for (unsigned i = 0; i < 256; ++i)
            s[k][i] = static_cast<std::uint16_t>((s[k - 1][i] << 8) ^ t[s[k - 1][i] >> 8]);
    return s;
}

constexpr std::array<std::uint16_t, 256> ccitt_one = make_ccitt_table();
constexpr crc_slices ccitt_slices = make_slices(ccitt_one);

}  // namespace

const std::array<std::uint16_t, 256> ccitt_table = ccitt_one;

std::uint16_t build_crc(std::uint32_t length, const std::uint8_t* data) {
    // Every message's text is hashed once per import, so eight bytes a step.
    const auto& t = ccitt_slices;
    std::uint16_t crc = 0;
    std::uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint8_t* b = data + i;
        const unsigned x = crc ^ (static_cast<unsigned>(b[0]) << 8 | b[1]);
        crc = static_cast<std::uint16_t>(t[7][x >> 8] ^ t[6][x & 0xFF] ^ t[5][b[2]] ^ t[4][b[3]] ^ t[3][b[4]] ^
                                         t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]]);
    }
    for (; i < length; ++i) crc = static_cast<std::uint16_t>((crc << 8) ^ ccitt_one[((crc >> 8) ^ data[i]) & 0xFF]);
    return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

std::uint32_t build_crc32(std::uint32_t length, const std::uint8_t* data) {
    return crc32_update(0, data, length);
}

std::size_t find_end(const std::uint8_t* text, std::size_t n) {
    static constexpr std::uint8_t tear[5] = {'\r', '-', '-', '-', '\r'};
    std::size_t s = n < 151 ? 0 : (n >= 1151 ? n - 1000 : 151);
    // The first tear line from s on, in one search (every message is hashed).
    const void* at = ::memmem(text + s, n - s, tear, sizeof tear);
    if (at == nullptr) return n;
    const auto m = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - text);
    return m == 0 ? 0 : m - 1;
}
