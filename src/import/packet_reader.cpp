#include "import/packet_reader.h"

#include <cstdio>

#include "import/qwk_block.h"
#include "platform/dos_file.h"

namespace {
constexpr std::size_t PIECE_BYTES = qwk::BLOCK_SIZE * qwk::PIECE_BLOCKS;
}

packet_reader::packet_reader(int fd, std::vector<std::uint8_t>& buffer, std::size_t& bufpos)
    : fd_(fd), buf_(buffer), bufpos_(bufpos) {
    if (buf_.size() < PIECE_BYTES) buf_.resize(PIECE_BYTES);
    bufpos_ = 0;
    const long at = dos_seek(fd_, 0, SEEK_CUR);
    next_offset_ = at > 0 ? at : 0;
}

bool packet_reader::refill() {
    if (left_ < 0) {
        // One seek over what a skipped message still owes; a seek past the
        // end of the file simply leaves nothing to read.
        if (dos_seek(fd_, static_cast<long>(-left_ * static_cast<std::int64_t>(qwk::BLOCK_SIZE)), SEEK_CUR) < 0) {
            left_ = 0;
            return false;
        }
    }
    long got = dos_read(fd_, buf_.data(), PIECE_BYTES);
    bufpos_ = 0;
    left_ = got > 0 ? got / static_cast<long>(qwk::BLOCK_SIZE) : 0;
    return left_ > 0;
}

const std::uint8_t* packet_reader::next() {
    if (left_ <= 0 && !refill()) return nullptr;
    const std::uint8_t* block = buf_.data() + bufpos_;
    bufpos_ += qwk::BLOCK_SIZE;
    --left_;
    offset_ = next_offset_;
    next_offset_ += static_cast<std::int64_t>(qwk::BLOCK_SIZE);
    return block;
}

void packet_reader::skip(std::int64_t n) {
    if (n <= 0) return;
    // bufpos may point past the data now; it is only used again after a
    // refill has reset it, because the count left is then 0 or below.
    bufpos_ += static_cast<std::size_t>(n) * qwk::BLOCK_SIZE;
    left_ -= n;
    next_offset_ += n * static_cast<std::int64_t>(qwk::BLOCK_SIZE);
}
