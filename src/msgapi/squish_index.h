// The Squish index (.sqi): one 12-byte record per message, record i (from 0)
// for message number i + 1, in ascending UMSGID order.
//
//   OFFSET  SIZE  MEANING
//   0       4     ofs: the message's frame; 0 while being created, or unused
//   4       4     umsgid: the message's UMSGID; 0xFFFFFFFF when unused
//   8       4     hash: squish_hash() of "to", top bit = MSGREAD;
//                 0xFFFFFFFF while being created, or unused
//
// The file may hold more records than the base header counts (a deletion
// leaves an unused record at the end); the count always comes from the
// header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "msgapi/msgapi.h"

constexpr std::size_t SQUISH_INDEX_SIZE = 12;
constexpr dword SQUISH_INDEX_UNUSED = 0xFFFFFFFFu;

constexpr std::size_t SQI_OFS = 0;
constexpr std::size_t SQI_UMSGID = 4;
constexpr std::size_t SQI_HASH = 8;

struct squish_index {
    dword ofs = 0;
    UMSGID umsgid = SQUISH_INDEX_UNUSED;
    dword hash = SQUISH_INDEX_UNUSED;
};

// REQUIRES: out.size() >= SQUISH_INDEX_SIZE (in.size() likewise).
void encode_squish_index(const squish_index& r, std::span<std::uint8_t> out);
squish_index decode_squish_index(std::span<const std::uint8_t> in);
