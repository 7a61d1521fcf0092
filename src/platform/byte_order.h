// Little-endian field coders on byte spans.
//
// Every binary record the program reads or writes (the message bases, the
// CRC files, the pointer file, QWK blocks) is little-endian and
// packed. The codecs read and write it field by field through these helpers,
// never by laying a struct over the bytes, so the layout does not depend on
// the compiler's padding or the host's byte order.
//
// REQUIRES: at + the field's size <= the span's size (the codecs pass spans
// of the record's exact size and constant offsets).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

inline std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline void put_u16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_u32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    b[at + 2] = static_cast<std::uint8_t>(v >> 16);
    b[at + 3] = static_cast<std::uint8_t>(v >> 24);
}

// A column of n 32-bit fields from at on: what n put_u32 calls write, in
// one copy on a little-endian host (the CRC files are such columns, written
// whole for every imported message).
inline void put_u32_run(std::span<std::uint8_t> b, std::size_t at, const std::uint32_t* v, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n > 0) std::memcpy(b.data() + at, v, n * sizeof(std::uint32_t));
    } else {
        for (std::size_t i = 0; i < n; ++i) put_u32(b, at + 4 * i, v[i]);
    }
}

// Copies a fixed-size byte field out of or into a record.
inline void get_bytes(std::span<const std::uint8_t> b, std::size_t at, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = b[at + i];
}

inline void put_bytes(std::span<std::uint8_t> b, std::size_t at, const std::uint8_t* in, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b[at + i] = in[i];
}
