// The byte layout of the BBS's area files, shared by their reader (areas.cpp)
// and by the tool that writes them (veskutil mkarea).
//
// All numbers are little-endian.
//
// AREA.DAT: records of one length, no header; record n (conference number
// n) starts at n * record length. The first record also carries the file's
// identity and the record length. The program reads a record as 1120 bytes
// from its start (fewer at the end of the file), whatever the record length,
// and interprets only these fields:
//
//   OFFSET  SIZE  MEANING
//   0       4     identity "ADAT" (tested in the first record only)
//   4       2     record length, unsigned (taken from the first record)
//   48      2     message-base type word, passed to MsgOpenArea unchanged
//   50      120   message path, NUL-terminated
//   170     40    area name, NUL-terminated; at most 39 characters taken
//
// Area.Ndx: 14-byte entries, no header; a trailing partial entry is ignored.
//
//   OFFSET  SIZE  MEANING
//   0       4     byte offset of the area's record in AREA.DAT, unsigned
//   4       10    area name, NUL-padded; a 10-character name has no NUL
//
// An entry's conference number is its offset divided by the record length
// (unsigned 32-bit division), kept to 16 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/areas.h"

constexpr std::size_t AREA_READ_SIZE = 1120;
constexpr std::size_t AREA_ID_OFFSET = 0;
constexpr std::size_t AREA_ID_SIZE = 4;
constexpr std::size_t AREA_RECLEN_OFFSET = 4;
constexpr std::size_t AREA_TYPE_OFFSET = 48;
constexpr std::size_t AREA_PATH_OFFSET = 50;
constexpr std::size_t AREA_PATH_SIZE = 120;
constexpr std::size_t AREA_NAME_OFFSET = 170;
constexpr std::size_t AREA_NAME_SIZE = 40;
constexpr std::size_t AREA_NAME_TAKEN = 39;
// The smallest record that holds every field above.
constexpr std::size_t AREA_MIN_RECORD = AREA_NAME_OFFSET + AREA_NAME_SIZE;
constexpr std::array<std::uint8_t, AREA_ID_SIZE> AREA_ID = {0x41, 0x44, 0x41, 0x54};  // "ADAT"

constexpr std::size_t NDX_ENTRY_SIZE = 14;
constexpr std::size_t NDX_OFFSET_OFFSET = 0;
constexpr std::size_t NDX_NAME_OFFSET = 4;
constexpr std::size_t NDX_NAME_SIZE = 10;

struct ndx_entry {
    std::uint32_t offset = 0;
    std::array<std::uint8_t, NDX_NAME_SIZE> name = {};
};

// Decodes the fields of a record from the bytes read at its start; bytes
// missing at the end of the file read as zero. The path holds at most 120
// bytes and the name at most 39 characters, each up to its first NUL.
area_record decode_area_record(std::span<const std::uint8_t> bytes);
// Encodes the fields into a record of bytes.size() bytes (other bytes zero).
// REQUIRES: bytes.size() >= AREA_MIN_RECORD; the path at most 119 bytes and
// the name at most 39 (longer ones are cut so that the NUL fits).
void encode_area_record(const area_record& record, std::span<std::uint8_t> bytes);

// REQUIRES: bytes.size() >= NDX_ENTRY_SIZE.
ndx_entry decode_ndx_entry(std::span<const std::uint8_t> bytes);
void encode_ndx_entry(const ndx_entry& entry, std::span<std::uint8_t> bytes);
// The index's name field for an area name: its first 10 bytes, NUL-padded.
std::array<std::uint8_t, NDX_NAME_SIZE> ndx_name(const std::string& name);
// Whether an entry's name field equals name, letters compared without case,
// looking no further than the field's 10 bytes (a longer name matches on its
// first 10 characters).
bool ndx_name_matches(const ndx_entry& entry, const std::string& name);

// Area.Ndx and AREA.DAT's record length as rd_idx reads them (areas.cpp),
// for a caller that reports for itself.
struct area_index {
    std::uint32_t record_length = 0;  // from AREA.DAT's first record; 0 finds nothing
    std::size_t ndx_bytes = 0;        // bytes read from Area.Ndx
    std::vector<ndx_entry> entries;   // its whole entries, in file order
};
// Reads both files from maxdir (ending in a separator). False with errno when
// either cannot be opened.
bool read_area_index(const std::string& maxdir, area_index& out);
// The conference number of the last entry whose name matches (see
// ndx_name_matches), or -1.
int find_area(const area_index& index, const std::string& name);
