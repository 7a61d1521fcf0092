// Encoding and decoding of AREA.DAT records and Area.Ndx entries.
#include "config/area_files.h"

#include <algorithm>

namespace {

// Only ASCII letters change, 'A' (65) becoming 'a' (97); bytes from 0x80 up are compared exactly,
// whatever the locale.
std::uint8_t fold(std::uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 32) : c; }

// A byte of the span, or 0 past its end (a record cut short by the end of
// the file).
std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::size_t at) { return at < bytes.size() ? bytes[at] : 0; }

// Since byte_at gives 0 past the end, a record cut short inside this field yields the characters
// that are there. A field with no NUL yields all size bytes.
std::string get_text(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t c = byte_at(bytes, at + i);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// Every byte of the field is written, zeros after the text. The size must be at least 1, because
// size - 1 would wrap around at 0.
void put_text(std::span<std::uint8_t> bytes, std::size_t at, std::size_t size, const std::string& text) {
    std::size_t n = std::min(text.size(), size - 1);  // room for the NUL
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = i < n ? static_cast<std::uint8_t>(text[i]) : 0;
}

std::uint16_t get_le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(byte_at(bytes, at) | (byte_at(bytes, at + 1) << 8));
}

// Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of 0x80 or
// more would be shifted into the sign bit.
std::uint32_t get_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(byte_at(bytes, at)) | (static_cast<std::uint32_t>(byte_at(bytes, at + 1)) << 8) |
           (static_cast<std::uint32_t>(byte_at(bytes, at + 2)) << 16) |
           (static_cast<std::uint32_t>(byte_at(bytes, at + 3)) << 24);
}

// Unlike the readers, the writers do not check the span's end: the caller must supply room for the
// whole value.
void put_le16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_le32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

area_record decode_area_record(std::span<const std::uint8_t> bytes) {
    area_record r;
    for (std::size_t i = 0; i < AREA_ID_SIZE; ++i) r.id[i] = byte_at(bytes, AREA_ID_OFFSET + i);
    r.record_length = get_le16(bytes, AREA_RECLEN_OFFSET);
    r.type = get_le16(bytes, AREA_TYPE_OFFSET);
    r.path = get_text(bytes, AREA_PATH_OFFSET, AREA_PATH_SIZE);
    r.name = get_text(bytes, AREA_NAME_OFFSET, AREA_NAME_TAKEN);
    return r;
}

void encode_area_record(const area_record& record, std::span<std::uint8_t> bytes) {
    // Clearing comes first because the fields leave gaps: bytes 6 to 47 and those from 210 on are
    // written nowhere else.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < AREA_ID_SIZE; ++i) bytes[AREA_ID_OFFSET + i] = record.id[i];
    put_le16(bytes, AREA_RECLEN_OFFSET, record.record_length);
    put_le16(bytes, AREA_TYPE_OFFSET, record.type);
    put_text(bytes, AREA_PATH_OFFSET, AREA_PATH_SIZE, record.path);
    put_text(bytes, AREA_NAME_OFFSET, AREA_NAME_SIZE, record.name);
}

ndx_entry decode_ndx_entry(std::span<const std::uint8_t> bytes) {
    ndx_entry e;
    e.offset = get_le32(bytes, NDX_OFFSET_OFFSET);
    // Indexed directly rather than through byte_at, so a partial entry must be dropped before the
    // call.
    for (std::size_t i = 0; i < NDX_NAME_SIZE; ++i) e.name[i] = bytes[NDX_NAME_OFFSET + i];
    return e;
}

void encode_ndx_entry(const ndx_entry& entry, std::span<std::uint8_t> bytes) {
    put_le32(bytes, NDX_OFFSET_OFFSET, entry.offset);
    for (std::size_t i = 0; i < NDX_NAME_SIZE; ++i) bytes[NDX_NAME_OFFSET + i] = entry.name[i];
}

std::array<std::uint8_t, NDX_NAME_SIZE> ndx_name(const std::string& name) {
    std::array<std::uint8_t, NDX_NAME_SIZE> field = {};
    for (std::size_t i = 0; i < NDX_NAME_SIZE && i < name.size(); ++i) field[i] = static_cast<std::uint8_t>(name[i]);
    return field;
}

// Past its end the name counts as zeros, so "NEWS" matches a field holding "News" at the fifth
// byte, while "NEW" fails at the fourth.
bool ndx_name_matches(const ndx_entry& entry, const std::string& name) {
    for (std::size_t i = 0; i < NDX_NAME_SIZE; ++i) {
        std::uint8_t a = entry.name[i];
        std::uint8_t b = i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0;
        if (fold(a) != fold(b)) return false;
        // The bytes were just found equal, so a NUL here means that both names end; whatever
        // follows it in the field is ignored.
        if (a == 0) return true;
    }
    // Ten bytes matched without a NUL: "General Discussion" matches the field "GENERAL DI".
    return true;
}
