// The two checksums of the duplicate check and the part of a text they cover.
//
// build_crc is the CRC-16 with polynomial 0x1021, most significant bit
// first, initial value 0 and the result inverted (check value 0xCE3C over
// "123456789"). build_crc32 is the reflected CRC-32 exactly as zlib computes
// it (check value 0xCBF43926; platform/crc32.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

extern const std::array<std::uint16_t, 256> ccitt_table;

std::uint16_t build_crc(std::uint32_t length, const std::uint8_t* data);
std::uint32_t build_crc32(std::uint32_t length, const std::uint8_t* data);

// The length of the hashed part of a text of n bytes: up to, and not
// including, the character before the first "\r---\r" found from offset
// 0 (n below 151) or max(151, n - 1000); the whole text when there is none.
std::size_t find_end(const std::uint8_t* text, std::size_t n);
