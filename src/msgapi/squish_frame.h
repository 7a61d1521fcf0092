// The Squish frame header: 28 bytes before every frame of the .sqd file.
//
//   OFFSET  SIZE  MEANING
//   0       4     id: 0xAFAE4453 (bytes 53 44 AE AF)
//   4       4     next_frame: next frame of its chain, 0 at the end
//   8       4     prev_frame: previous frame of its chain, 0 at the start
//   12      4     frame_length: bytes reserved after the frame header
//   16      4     msg_length: bytes used, 238 + clen + text; 0 when free
//   20      4     clen: length of the control block; 0 when free
//   24      2     frame_type: 0 message, 1 free, 2 LZSS (unused), 3 update
//   26      2     reserved, 0
//
// A message frame holds the XMSG (238 bytes), then clen bytes of control
// information, then the text, then unused bytes up to frame_length. Message
// frames form one doubly linked chain (begin_frame..last_frame), free frames
// another (free_frame..last_free_frame); chain order is independent of the
// order in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "msgapi/msgapi.h"

constexpr std::size_t SQUISH_FRAME_SIZE = 28;
constexpr dword SQUISH_FRAME_ID = 0xAFAE4453u;

constexpr word FRAME_NORMAL = 0;
constexpr word FRAME_FREE = 1;
constexpr word FRAME_LZSS = 2;
constexpr word FRAME_UPDATE = 3;

constexpr std::size_t SQF_ID = 0;
constexpr std::size_t SQF_NEXT = 4;
constexpr std::size_t SQF_PREV = 8;
constexpr std::size_t SQF_FRAME_LENGTH = 12;
constexpr std::size_t SQF_MSG_LENGTH = 16;
constexpr std::size_t SQF_CLEN = 20;
constexpr std::size_t SQF_TYPE = 24;
constexpr std::size_t SQF_RESERVED = 26;

struct squish_frame {
    dword id = SQUISH_FRAME_ID;
    dword next_frame = 0;
    dword prev_frame = 0;
    dword frame_length = 0;
    dword msg_length = 0;
    dword clen = 0;
    word frame_type = FRAME_NORMAL;
    word reserved = 0;
};

// REQUIRES: out.size() >= SQUISH_FRAME_SIZE (in.size() likewise).
void encode_squish_frame(const squish_frame& f, std::span<std::uint8_t> out);
squish_frame decode_squish_frame(std::span<const std::uint8_t> in);
