// A ZIP's central directory (see zip_directory.h).
#include "archive/zip_directory.h"

#include <algorithm>

#include "archive/archive_bytes.h"
#include "platform/byte_order.h"

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50, LOCATOR_SIGNATURE = 0x07064b50, END64_SIGNATURE = 0x06064b50,
                        ENTRY_SIGNATURE = 0x02014b50;
constexpr std::size_t END_SIZE = 22, LOCATOR_SIZE = 20, END64_SIZE = 56, ENTRY_SIZE = 46;
constexpr std::size_t END_DIR_SIZE = 12, END_DIR_OFFSET = 16;
constexpr std::size_t LOCATOR_END64 = 8;
constexpr std::size_t END64_DIR_SIZE = 40, END64_DIR_OFFSET = 48;
constexpr std::size_t ENTRY_FLAGS = 8, ENTRY_METHOD = 10, ENTRY_CRC = 16, ENTRY_PACKED = 20, ENTRY_SIZE_FIELD = 24,
                      ENTRY_NAME_LENGTH = 28, ENTRY_EXTRA_LENGTH = 30, ENTRY_COMMENT_LENGTH = 32, ENTRY_LOCAL = 42;
constexpr std::size_t MAX_COMMENT = 0xFFFF;
// A central directory of a thousand members with the longest names fits
// several times; a larger one is no packet's.
constexpr std::uint64_t MAX_DIRECTORY = 64ull << 20;

std::uint64_t get_u64(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint64_t>(get_u32(b, at)) | static_cast<std::uint64_t>(get_u32(b, at + 4)) << 32;
}

// Where the end record starts: the last signature with room for its fixed
// part behind it, within the largest comment's reach of the end.
bool find_end(const std::vector<std::uint8_t>& tail, std::size_t& at) {
    if (tail.size() < END_SIZE) return false;
    for (std::size_t i = tail.size() - END_SIZE + 1; i-- > 0;)
        if (get_u32(tail, i) == END_SIGNATURE) {
            at = i;
            return true;
        }
    return false;
}

// Appends the entries of the central directory of size bytes at offset;
// false when no directory is there. used gets the bytes the entries took
// (all of them when the directory holds nothing else).
bool directory_entries(const archive_bytes& z, std::uint64_t offset, std::uint64_t size, std::size_t limit,
                       std::vector<zip_central_entry>& entries, std::size_t& used) {
    std::vector<std::uint8_t> dir;
    used = 0;
    if (!z.read(offset, size, dir)) return false;
    std::size_t at = 0;
    while (at + ENTRY_SIZE <= dir.size() && entries.size() < limit) {
        const std::span<const std::uint8_t> entry(dir.data() + at, ENTRY_SIZE);
        if (get_u32(entry, 0) != ENTRY_SIGNATURE) return at > 0;
        const std::size_t n = get_u16(entry, ENTRY_NAME_LENGTH);
        const std::size_t rest = n + get_u16(entry, ENTRY_EXTRA_LENGTH) + get_u16(entry, ENTRY_COMMENT_LENGTH);
        if (at + ENTRY_SIZE + n > dir.size()) return at > 0;
        zip_central_entry e;
        e.name.assign(reinterpret_cast<const char*>(dir.data() + at + ENTRY_SIZE), n);
        e.flags = get_u16(entry, ENTRY_FLAGS);
        e.method = get_u16(entry, ENTRY_METHOD);
        e.crc = get_u32(entry, ENTRY_CRC);
        e.packed_size = get_u32(entry, ENTRY_PACKED);
        e.size = get_u32(entry, ENTRY_SIZE_FIELD);
        e.local_at = get_u32(entry, ENTRY_LOCAL);
        entries.push_back(std::move(e));
        at += ENTRY_SIZE + rest;
        used = at;
    }
    return true;
}

// Where the central directory is: the offset and size its end record (or
// zip64 end record) gives, and where it must end, at the end records.
bool locate_directory(const archive_bytes& z, std::uint64_t& dir_offset, std::uint64_t& dir_size,
                      std::uint64_t& dir_end) {
    const std::uint64_t tail_size = std::min<std::uint64_t>(z.size(), MAX_COMMENT + END_SIZE + LOCATOR_SIZE);
    std::vector<std::uint8_t> tail;
    std::size_t end_at = 0;
    if (!z.read(z.size() - tail_size, tail_size, tail) || !find_end(tail, end_at)) return false;
    const std::span<const std::uint8_t> end(tail.data() + end_at, END_SIZE);
    const std::uint64_t end_offset = z.size() - tail_size + end_at;
    dir_size = get_u32(end, END_DIR_SIZE);
    dir_offset = get_u32(end, END_DIR_OFFSET);
    dir_end = end_offset;
    if (end_at >= LOCATOR_SIZE && get_u32(tail, end_at - LOCATOR_SIZE) == LOCATOR_SIGNATURE &&
        end_offset >= LOCATOR_SIZE + END64_SIZE) {
        // The zip64 end record is where the locator says, or, with data in
        // front of the ZIP, right before the locator.
        const std::span<const std::uint8_t> locator(tail.data() + end_at - LOCATOR_SIZE, LOCATOR_SIZE);
        std::vector<std::uint8_t> end64;
        std::uint64_t end64_offset = get_u64(locator, LOCATOR_END64);
        if (!z.read(end64_offset, END64_SIZE, end64) || get_u32(end64, 0) != END64_SIGNATURE) {
            end64_offset = end_offset - LOCATOR_SIZE - END64_SIZE;
            if (!z.read(end64_offset, END64_SIZE, end64) || get_u32(end64, 0) != END64_SIGNATURE) return false;
        }
        dir_size = get_u64(end64, END64_DIR_SIZE);
        dir_offset = get_u64(end64, END64_DIR_OFFSET);
        dir_end = end64_offset;
    }
    return dir_size <= MAX_DIRECTORY && dir_size <= dir_end;
}

}  // namespace

bool zip_central_names(const archive_source& src, std::size_t limit, std::vector<std::string>& names) {
    names.clear();
    const archive_bytes z(src);
    std::uint64_t dir_offset = 0, dir_size = 0, dir_end = 0;
    if (!locate_directory(z, dir_offset, dir_size, dir_end)) return false;
    // The directory ends where the end records begin; offsets that say
    // otherwise are shifted by data in front of the ZIP. A reader may take
    // either place, so the names of both count.
    std::vector<zip_central_entry> entries;
    std::size_t used = 0;
    bool found = directory_entries(z, dir_end - dir_size, dir_size, limit, entries, used);
    if (dir_offset != dir_end - dir_size) found = directory_entries(z, dir_offset, dir_size, limit, entries, used) || found;
    for (const zip_central_entry& e : entries) names.push_back(e.name);
    return found;
}

bool zip_plain_directory(const archive_bytes& z, std::size_t limit, std::vector<zip_central_entry>& entries,
                         std::uint64_t& dir_offset) {
    entries.clear();
    std::uint64_t dir_size = 0, dir_end = 0;
    if (!locate_directory(z, dir_offset, dir_size, dir_end) || dir_offset != dir_end - dir_size) return false;
    std::size_t used = 0;
    return directory_entries(z, dir_offset, dir_size, limit, entries, used) && used == dir_size;
}
