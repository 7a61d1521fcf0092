// The reply image and the reply message file; see reply_writer.h.
#include "export/reply_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "import/qwk_block.h"
#include "platform/dos_file.h"

std::size_t pad_reply(std::vector<std::uint8_t>& image, std::size_t writepos) {
    // Rounds up, so a partly filled block counts whole: writepos 300 gives (300 + 127) / 128 = 3
    // blocks and end 384.
    const std::size_t blocks = (writepos + qwk::BLOCK_SIZE - 1) / qwk::BLOCK_SIZE;
    const std::size_t end = blocks * qwk::BLOCK_SIZE;
    if (image.size() < end) image.resize(end);
    std::memset(image.data() + writepos, ' ', end - writepos);

    char count[32];
    // Formatted aside, so that BLOCKS_LEN alone decides how many bytes of the header change,
    // whatever snprintf writes.
    std::snprintf(count, sizeof count, "%-6zu", blocks);
    std::memcpy(image.data() + qwk::BLOCKS_OFS, count, qwk::BLOCKS_LEN);
    return blocks;
}

long write_rep(int handle, std::vector<std::uint8_t>& image, std::size_t writepos) {
    const std::size_t bytes = pad_reply(image, writepos) * qwk::BLOCK_SIZE;
    if (dos_seek(handle, 0, SEEK_END) < 0) return -1;
    const long n = dos_write(handle, image.data(), bytes);
    if (n < 0) return -1;
    // A short write is not an error to dos_write, so errno is set here for the caller.
    if (static_cast<std::size_t>(n) != bytes) {
        errno = ENOSPC;
        return -1;
    }
    return n;
}
