// The reply image of one message and its place in the reply message file.
//
// The image stands in a work buffer: the header block at offset 0, the text
// from offset 128, the tear and tag lines after the text. pad_reply fills the
// last block with blanks and enters the block count into the header block;
// write_rep appends the blocks to the end of the reply message file, so the
// messages follow the BBS ID block (and, with APPEND, the messages already
// in the file) in the order in which they are exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pads image[writepos ..] with blanks up to the next multiple of 128 (the
// vector grows when it is shorter) and writes the block count, header block
// included, into the header's block-count field. Returns the block count.
// REQUIRES: writepos >= 128 (the header block is in place).
std::size_t pad_reply(std::vector<std::uint8_t>& image, std::size_t writepos);

// Pads the image (pad_reply) and appends its blocks to the file open on
// handle. Returns the bytes written, or -1 with errno when the file could not
// be positioned or not all blocks were written (a disk that is full).
long write_rep(int handle, std::vector<std::uint8_t>& image, std::size_t writepos);
