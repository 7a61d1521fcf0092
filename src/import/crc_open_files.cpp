#include "import/crc_open_files.h"

#include <utility>

#include "platform/dos_file.h"

crc_open_files::crc_open_files(crc_open_files&& other) noexcept : fds_(std::move(other.fds_)) { other.fds_.clear(); }

crc_open_files& crc_open_files::operator=(crc_open_files&& other) noexcept {
    if (this != &other) {
        close_all();
        fds_ = std::move(other.fds_);
        other.fds_.clear();
    }
    return *this;
}

int crc_open_files::take(const std::string& name, long& size) {
    auto it = fds_.find(name);
    if (it == fds_.end()) return -1;
    int fd = it->second;
    fds_.erase(it);
    size = dos_named_filelength(fd);
    if (size >= 0) return fd;
    dos_close(fd);
    return -1;
}

void crc_open_files::keep(const std::string& name, int fd) {
    if (fd < 0) return;
    auto [it, added] = fds_.emplace(name, fd);
    if (!added) {
        // The set has one already; a second handle of the file serves nothing.
        if (it->second != fd) dos_close(fd);
        return;
    }
    if (fds_.size() <= CRC_OPEN_MAX) return;
    auto other = fds_.begin();
    if (other == it) ++other;
    dos_close(other->second);
    fds_.erase(other);
}

void crc_open_files::close_all() {
    for (auto& [name, fd] : fds_) dos_close(fd);
    fds_.clear();
}
