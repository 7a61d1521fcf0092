// MESSAGES.DAT read block by block through the work buffer.
//
// The file is read in pieces of 140 blocks into the read buffer; `bufpos` is
// the offset of the next block in it and the blocks left a signed count of
// whole blocks not yet taken. Passing over a message moves `bufpos` and
// lowers the count; a count below zero is that many blocks still to pass in
// the file, done by one forward seek before the next read. So a skipped
// message costs no reads, and no block count, however large, makes a block
// come from outside the bytes actually read.
//
// Ownership: the file handle and the buffer belong to the caller and must
// outlive the reader; the reader neither closes nor frees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class packet_reader {
public:
    // REQUIRES: fd open for reading, positioned where the blocks start.
    // The buffer is grown to one piece when it is smaller.
    packet_reader(int fd, std::vector<std::uint8_t>& buffer, std::size_t& bufpos);
    packet_reader(const packet_reader&) = delete;
    packet_reader& operator=(const packet_reader&) = delete;

    // The next 128-byte block, or nullptr when the file holds no further
    // whole block. Valid until the next call.
    const std::uint8_t* next();

    // Passes over n blocks (n >= 0) without reading them.
    void skip(std::int64_t n);

    std::int64_t blocks_left() const { return left_; }
    std::size_t bufpos() const { return bufpos_; }
    // The byte offset in the file of the block next() returned last, so
    // that a report can say where in the file something was found.
    std::int64_t offset() const { return offset_; }

private:
    bool refill();

    int fd_;
    std::vector<std::uint8_t>& buf_;
    std::size_t& bufpos_;
    std::int64_t left_ = 0;
    std::int64_t offset_ = 0;       // of the block returned last
    std::int64_t next_offset_ = 0;  // of the block next() returns
};
