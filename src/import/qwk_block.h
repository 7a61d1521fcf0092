// The QWK message header block, shared by the header reader (import), the
// reply writer (export) and the packet tools.
//
// MESSAGES.DAT and the reply message file are sequences of 128-byte blocks. A
// message is one header block and its text blocks; text lines end with the
// byte 0xE3 and the last block is filled with blanks. Text fields of the
// header are plain 8-bit characters without terminator, padded with blanks;
// the one binary field is little-endian.
//
//   OFFSET  SIZE  MEANING
//   0       1     status flag: ' ' public unread, '-' public read,
//                 '+' private unread, '*' private read; 'V' a vote, a
//                 poll or a poll's closure, which is no message
//   1       7     message number (import); hub conference number (reply)
//   8       8     date MM-DD-YY (reply: MM/DD/YY)
//   16      5     time HH:MM
//   21      25    to
//   46      25    from
//   71      25    subject
//   96      12    password
//   108     8     reference number
//   116     6     block count, decimal, counting the header block itself
//   122     1     active flag: 0xE1 active, 0xE2 deleted
//   123     2     hub conference number, unsigned little-endian
//   125     2     logical message number (reply: 0x20 0x00)
//   127     1     net tag: '*' when the message carries a network tag line
#pragma once

#include <cstddef>
#include <cstdint>

namespace qwk {

constexpr std::size_t BLOCK_SIZE = 128;
constexpr std::size_t PIECE_BLOCKS = 140;  // blocks read from MESSAGES.DAT at a time

constexpr std::size_t STATUS_OFS = 0;
constexpr std::size_t MSGNUM_OFS = 1, MSGNUM_LEN = 7;
constexpr std::size_t DATE_OFS = 8, DATE_LEN = 8;
constexpr std::size_t TIME_OFS = 16, TIME_LEN = 5;
constexpr std::size_t TO_OFS = 21, TO_LEN = 25;
constexpr std::size_t FROM_OFS = 46, FROM_LEN = 25;
constexpr std::size_t SUBJ_OFS = 71, SUBJ_LEN = 25;
constexpr std::size_t PASSWORD_OFS = 96, PASSWORD_LEN = 12;
constexpr std::size_t REFNUM_OFS = 108, REFNUM_LEN = 8;
constexpr std::size_t BLOCKS_OFS = 116, BLOCKS_LEN = 6;
constexpr std::size_t ACTIVE_OFS = 122;
constexpr std::size_t CONF_OFS = 123;
constexpr std::size_t LOGICAL_OFS = 125;
constexpr std::size_t NETTAG_OFS = 127;

constexpr std::uint8_t ACTIVE = 0xE1;
constexpr std::uint8_t DELETED = 0xE2;
constexpr std::uint8_t LINE_END = 0xE3;
constexpr std::uint8_t VOTE = 'V';  // status flag of a vote record

// The door signature that marks a packet whose conferences are all networked.
constexpr const char DOOR_SIGNATURE[] = "Telvoran and Ubix, The Logical Choice!";

}  // namespace qwk
