// The one funnel for a MESSAGES.DAT that cannot be read to its end.
//
// A packet is damaged when a header block's count is not a number of at
// least 1 (0, negative, no digits: the header of a NUL or 0xFF block), or
// when the file ends before a message's last block (or inside a block); a
// last block of NULs is filling and ends the packet as the end of the file
// would. No later header can then be found, so the import stops there: what
// was stored before stays, its pointers are saved, and the run ends with
// EXIT_DAMAGED_PACKET so that a batch file does not take the packet as done.
//
// The report says where: the message's number in the packet (1 is the first
// header after the packet's own block; a vote counts as one) and the byte
// offset of its header block in MESSAGES.DAT.
#pragma once

#include <cstdint>
#include <string>

enum class packet_damage {
    short_header,   // the file ends inside the packet's own first block
    bad_count,      // a header block whose count is not 1 or more
    cut_short,      // the file ends inside the message (or inside its header block)
};

// "Damaged packet: ..." (at most 78 characters for offsets below 10^12).
std::string packet_damage_text(packet_damage kind, std::int64_t message, std::int64_t offset);

// Whether a message of `blocks` blocks whose header starts at `offset` lies
// wholly within a file of `file_size` bytes.
bool message_fits(std::int64_t offset, std::int64_t blocks, std::int64_t file_size);
