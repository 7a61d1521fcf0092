/*
 * Lends out open file handles by name and takes them back, so that a file need not be opened again
 * for each use. take moves a handle from kept_ to the caller and leaves the time of its last name
 * check in out_; keep joins the two again. close_all closes only the handles in the set, not those
 * lent out.
 */
#include "import/crc_open_files.h"

#include <utility>

#include "platform/dos_file.h"

crc_open_files::crc_open_files(crc_open_files&& other) noexcept
    : kept_(std::move(other.kept_)), out_(std::move(other.out_)) {
    // A moved-from map has unspecified contents; handles left in it would be closed by other's
    // destructor while this object still holds them.
    other.kept_.clear();
    other.out_.clear();
}

crc_open_files& crc_open_files::operator=(crc_open_files&& other) noexcept {
    if (this != &other) {
        close_all();
        kept_ = std::move(other.kept_);
        out_ = std::move(other.out_);
        other.kept_.clear();
        other.out_.clear();
    }
    return *this;
}

int crc_open_files::take(const std::string& name, long& size) {
    auto it = kept_.find(name);
    if (it == kept_.end()) return -1;
    kept_file k = it->second;
    kept_.erase(it);
    dos_file_stamp held;
    bool same = dos_handle_stamp(k.fd, held);
    const auto now = std::chrono::steady_clock::now();
    // A name looked up 40 ms ago is still trusted, one looked up 100 ms ago is checked again.
    if (same && now - k.named_at >= CRC_NAME_LOOK_EVERY) {
        dos_file_stamp named;
        same = dos_stat(name, named) && named.device == held.device && named.inode == held.inode;
        k.named_at = now;
    }
    if (!same) {
        dos_close(k.fd);
        return -1;
    }
    out_[name] = k.named_at;
    size = static_cast<long>(held.size);
    return k.fd;
}

void crc_open_files::keep(const std::string& name, int fd) {
    if (fd < 0) return;
    kept_file k{fd, {}};
    if (auto out = out_.find(name); out != out_.end()) {
        k.named_at = out->second;
        out_.erase(out);
    }
    auto [it, added] = kept_.emplace(name, k);
    if (!added) {
        // The set has one already; a second handle of the file serves nothing.
        if (it->second.fd != fd) dos_close(fd);
        return;
    }
    if (kept_.size() <= CRC_OPEN_MAX) return;
    // The first file in name order goes, not the oldest; the one just added is passed over.
    auto other = kept_.begin();
    if (other == it) ++other;
    dos_close(other->second.fd);
    kept_.erase(other);
}

void crc_open_files::close_all() {
    for (auto& [name, k] : kept_) dos_close(k.fd);
    kept_.clear();
    out_.clear();
}
