// The Squish base header: the first 256 bytes of the .sqd file.
//
//   OFFSET  SIZE  MEANING
//   0       2     len: size of this header (256)
//   2       2     reserved, written 0
//   4       4     num_msg: messages in the base
//   8       4     high_msg: highest message number, always num_msg
//   12      4     skip_msg: first messages that max_msg never deletes
//   16      4     high_water: the tosser's high-water mark (a UMSGID)
//   20      4     uid: the UMSGID the next new message gets
//   24      80    base name; written as zero (readers ignore it)
//   104     4     begin_frame: first message frame, 0 when none
//   108     4     last_frame: last message frame, 0 when none
//   112     4     free_frame: first free frame, 0 when none
//   116     4     last_free_frame: last free frame, 0 when none
//   120     4     end_frame: where the next frame appended at the end goes
//   124     4     max_msg: keep at most this many messages, 0 = no limit
//   128     2     keep_days: age limit for packing tools (not applied here)
//   130     2     sz_sqhdr: size of a frame header (28)
//   132     124   reserved, written 0
//
// The header is always written whole from the in-memory record, so the
// reserved bytes and the name field go out as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "msgapi/msgapi.h"

constexpr std::size_t SQUISH_BASE_SIZE = 256;
constexpr dword SQUISH_MAX_MSGS = 1000000;

constexpr std::size_t SQB_LEN = 0;
constexpr std::size_t SQB_NUM_MSG = 4;
constexpr std::size_t SQB_HIGH_MSG = 8;
constexpr std::size_t SQB_SKIP_MSG = 12;
constexpr std::size_t SQB_HIGH_WATER = 16;
constexpr std::size_t SQB_UID = 20;
constexpr std::size_t SQB_BASE_NAME = 24;
constexpr std::size_t SQB_BEGIN_FRAME = 104;
constexpr std::size_t SQB_LAST_FRAME = 108;
constexpr std::size_t SQB_FREE_FRAME = 112;
constexpr std::size_t SQB_LAST_FREE_FRAME = 116;
constexpr std::size_t SQB_END_FRAME = 120;
constexpr std::size_t SQB_MAX_MSG = 124;
constexpr std::size_t SQB_KEEP_DAYS = 128;
constexpr std::size_t SQB_SZ_SQHDR = 130;

struct squish_base {
    word len = SQUISH_BASE_SIZE;
    dword num_msg = 0;
    dword high_msg = 0;
    dword skip_msg = 0;
    dword high_water = 0;
    dword uid = 1;
    dword begin_frame = 0;
    dword last_frame = 0;
    dword free_frame = 0;
    dword last_free_frame = 0;
    dword end_frame = SQUISH_BASE_SIZE;
    dword max_msg = 0;
    word keep_days = 0;
    word sz_sqhdr = 28;
};

// REQUIRES: out.size() >= SQUISH_BASE_SIZE (in.size() likewise).
void encode_squish_base(const squish_base& b, std::span<std::uint8_t> out);
squish_base decode_squish_base(std::span<const std::uint8_t> in);

// The checks a reader makes before it trusts a header: the counts agree and
// are bounded, len and sz_sqhdr are sane, and every frame pointer lies
// within end_frame, which itself lies within the file of file_size bytes.
bool squish_base_valid(const squish_base& b, std::uint64_t file_size);
