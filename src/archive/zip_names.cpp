// The raw member names of a ZIP's central directory (see zip_names.h).
#include "archive/zip_names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_order.h"

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50, LOCATOR_SIGNATURE = 0x07064b50, END64_SIGNATURE = 0x06064b50,
                        ENTRY_SIGNATURE = 0x02014b50;
constexpr std::size_t END_SIZE = 22, LOCATOR_SIZE = 20, END64_SIZE = 56, ENTRY_SIZE = 46;
constexpr std::size_t END_DIR_SIZE = 12, END_DIR_OFFSET = 16;
constexpr std::size_t LOCATOR_END64 = 8;
constexpr std::size_t END64_DIR_SIZE = 40, END64_DIR_OFFSET = 48;
constexpr std::size_t ENTRY_NAME_LENGTH = 28, ENTRY_EXTRA_LENGTH = 30, ENTRY_COMMENT_LENGTH = 32;
constexpr std::size_t MAX_COMMENT = 0xFFFF;
// A central directory of a thousand members with the longest names fits
// several times; a larger one is no packet's.
constexpr std::uint64_t MAX_DIRECTORY = 64ull << 20;

std::uint64_t get_u64(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint64_t>(get_u32(b, at)) | static_cast<std::uint64_t>(get_u32(b, at + 4)) << 32;
}

// The source's bytes, read range by range.
class zip_bytes {
public:
    explicit zip_bytes(const archive_source& src) : src_(src) {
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
    ~zip_bytes() {
        if (fd_ >= 0) ::close(fd_);
    }
    zip_bytes(const zip_bytes&) = delete;
    zip_bytes& operator=(const zip_bytes&) = delete;

    std::uint64_t size() const { return size_; }

    // Exactly n bytes at offset, or false.
    bool read(std::uint64_t offset, std::uint64_t n, std::vector<std::uint8_t>& out) const {
        if (offset > size_ || n > size_ - offset) return false;
        out.resize(static_cast<std::size_t>(n));
        if (src_.in_memory) {
            if (n > 0) std::memcpy(out.data(), src_.bytes.data() + offset, out.size());
            return true;
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t got =
                ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    const archive_source& src_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Where the end record starts: the last signature with room for its fixed
// part behind it, within the largest comment's reach of the end.
bool find_end(const std::vector<std::uint8_t>& tail, std::size_t& at) {
    if (tail.size() < END_SIZE) return false;
    for (std::size_t i = tail.size() - END_SIZE + 1; i-- > 0;)
        if (get_u32(tail, i) == END_SIGNATURE) {
            at = i;
            return true;
        }
    return false;
}

// Appends the names of the central directory of size bytes at offset;
// false when no directory is there.
bool directory_names(const zip_bytes& z, std::uint64_t offset, std::uint64_t size, std::size_t limit,
                     std::vector<std::string>& names) {
    std::vector<std::uint8_t> dir;
    if (!z.read(offset, size, dir)) return false;
    std::size_t at = 0;
    while (at + ENTRY_SIZE <= dir.size() && names.size() < limit) {
        const std::span<const std::uint8_t> entry(dir.data() + at, ENTRY_SIZE);
        if (get_u32(entry, 0) != ENTRY_SIGNATURE) return at > 0;
        const std::size_t n = get_u16(entry, ENTRY_NAME_LENGTH);
        const std::size_t rest = n + get_u16(entry, ENTRY_EXTRA_LENGTH) + get_u16(entry, ENTRY_COMMENT_LENGTH);
        if (at + ENTRY_SIZE + n > dir.size()) return at > 0;
        names.emplace_back(reinterpret_cast<const char*>(dir.data() + at + ENTRY_SIZE), n);
        at += ENTRY_SIZE + rest;
    }
    return true;
}

}  // namespace

bool zip_central_names(const archive_source& src, std::size_t limit, std::vector<std::string>& names) {
    names.clear();
    const zip_bytes z(src);
    const std::uint64_t tail_size = std::min<std::uint64_t>(z.size(), MAX_COMMENT + END_SIZE + LOCATOR_SIZE);
    std::vector<std::uint8_t> tail;
    std::size_t end_at = 0;
    if (!z.read(z.size() - tail_size, tail_size, tail) || !find_end(tail, end_at)) return false;
    const std::span<const std::uint8_t> end(tail.data() + end_at, END_SIZE);
    const std::uint64_t end_offset = z.size() - tail_size + end_at;
    std::uint64_t dir_size = get_u32(end, END_DIR_SIZE), dir_offset = get_u32(end, END_DIR_OFFSET);
    std::uint64_t dir_end = end_offset;
    if (end_at >= LOCATOR_SIZE && get_u32(tail, end_at - LOCATOR_SIZE) == LOCATOR_SIGNATURE &&
        end_offset >= LOCATOR_SIZE + END64_SIZE) {
        // The zip64 end record is where the locator says, or, with data in
        // front of the ZIP, right before the locator.
        const std::span<const std::uint8_t> locator(tail.data() + end_at - LOCATOR_SIZE, LOCATOR_SIZE);
        std::vector<std::uint8_t> end64;
        std::uint64_t end64_offset = get_u64(locator, LOCATOR_END64);
        if (!z.read(end64_offset, END64_SIZE, end64) || get_u32(end64, 0) != END64_SIGNATURE) {
            end64_offset = end_offset - LOCATOR_SIZE - END64_SIZE;
            if (!z.read(end64_offset, END64_SIZE, end64) || get_u32(end64, 0) != END64_SIGNATURE) return false;
        }
        dir_size = get_u64(end64, END64_DIR_SIZE);
        dir_offset = get_u64(end64, END64_DIR_OFFSET);
        dir_end = end64_offset;
    }
    if (dir_size > MAX_DIRECTORY || dir_size > dir_end) return false;
    // The directory ends where the end records begin; offsets that say
    // otherwise are shifted by data in front of the ZIP. A reader may take
    // either place, so the names of both count.
    bool found = directory_names(z, dir_end - dir_size, dir_size, limit, names);
    if (dir_offset != dir_end - dir_size) found = directory_names(z, dir_offset, dir_size, limit, names) || found;
    return found;
}
