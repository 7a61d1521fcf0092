// The CRC-32 of ZIP and zlib: reflected, polynomial 0xEDB88320, inverted
// before and after (check value 0xCBF43926 over "123456789").
//
// Every stored message is printed with it for the import record, half of
// them are checked with it for duplicates, and each packet's MESSAGES.DAT
// is identified by it, so it runs over every byte of a packet more than
// once: it is ISA-L's folding code, several times as fast as zlib's on
// texts of a kilobyte and more, and gives exactly zlib's values, so the
// numbers kept in files do not change.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC after length more bytes, continuing crc (0 to start), as zlib's
// crc32(crc, data, length) gives it.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
