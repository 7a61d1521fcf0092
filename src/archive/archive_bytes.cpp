// An archive's bytes read range by range (see archive_bytes.h).
#include "archive/archive_bytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The size is taken once here and bounds every later read. A failed open or fstat throws nothing:
// size_ stays 0, so read refuses any range that is not empty.
archive_bytes::archive_bytes(const archive_source& src) : src_(src) {
    if (src.in_memory) {
        size_ = src.bytes.size();
        return;
    }
    do {
        fd_ = ::open(src.path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    struct stat st;
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
}

archive_bytes::~archive_bytes() {
    if (fd_ >= 0) ::close(fd_);
}

bool archive_bytes::read(std::uint64_t offset, std::uint64_t n, std::vector<std::uint8_t>& out) const {
    // Compared by subtraction because offset + n could wrap: with size_ 100 and offset 90, n = 20
    // exceeds the 10 left and is refused before out is touched.
    if (offset > size_ || n > size_ - offset) return false;
    out.resize(static_cast<std::size_t>(n));
    if (src_.in_memory) {
        if (n > 0) std::memcpy(out.data(), src_.bytes.data() + offset, out.size());
        return true;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        // A short read goes on at offset + done; pread neither uses nor moves the descriptor's
        // file position.
        const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file now ends before the size taken at opening; out then keeps its new
        // length, only partly filled.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
