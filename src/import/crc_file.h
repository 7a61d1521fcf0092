// The CRC file of a conference: the duplicate-check entries of its recent
// messages, oldest first. All values are 32-bit unsigned little-endian:
//
//   OFFSET    SIZE    MEANING
//   0         4       count N of entries
//   4         4 * N   text_crc of entries 0 .. N-1 (CRC-16 zero-extended, or CRC-32)
//   4 + 4N    4 * N   msg_number of entries 0 .. N-1 (rebuild: the message's
//                     number in the area; import: 0; never read back)
//   4 + 8N    4 * N   to_crc of entries 0 .. N-1 (CRC-16 of the To name)
//
// A file is valid when its size is 4 + 12 * k for a whole k. The count need
// not equal k, but a count larger than the file holds, or above the longest
// window CRCKEEP allows (100,000), makes the file unusable, and it is
// rebuilt. A file longer than the window in use (CRCKEEP made smaller) is
// read whole; the check keeps its newest entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/config.h"

constexpr std::size_t CRC_MAX_ENTRIES = CRCKEEP_MAX;  // the most a file may hold
constexpr std::size_t CRC_ENTRY_BYTES = 12;
// The size of a file holding n entries.
constexpr std::size_t crc_file_bytes(std::size_t n) { return 4 + CRC_ENTRY_BYTES * n; }
constexpr std::size_t CRC_FILE_MAX = crc_file_bytes(CRC_MAX_ENTRIES);

// The three columns, always of equal length.
struct crc_entries {
    std::vector<std::uint32_t> text_crc;
    std::vector<std::uint32_t> msg_number;
    std::vector<std::uint32_t> to_crc;

    std::size_t size() const { return text_crc.size(); }
    void clear();
    void push_back(std::uint32_t text, std::uint32_t number, std::uint32_t to);
    // Drops the oldest entries so that at most keep remain.
    void keep_newest(std::size_t keep);
};

enum class crc_file_status { ok, damaged, too_many };

// 4 + 12 * k bytes for some whole k.
bool crc_file_size_valid(long size);

// Decodes the file's bytes (its first min(size, CRC_FILE_MAX) bytes are
// enough) given the file's size: every entry it holds. On anything but ok,
// out is left empty.
[[nodiscard]] crc_file_status decode_crc_file(std::span<const std::uint8_t> bytes, long file_size,
                                              crc_entries& out);

std::vector<std::uint8_t> encode_crc_file(const crc_entries& e);
// The same into out, whose storage is used again (a full file is rewritten
// for every new message).
void encode_crc_file(const crc_entries& e, std::vector<std::uint8_t>& out);

// The CRC file's name for an area: the area path itself, or with CRCDIR set
// CRCDIR followed by the path's last component; a trailing separator removed,
// then ".CRC". "/" counts as a separator beside "\\".
std::string crc_file_name(const std::string& area_path, const std::string& crcdir);
