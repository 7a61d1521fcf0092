// An archive's bytes read range by range, from its file or from memory, for
// the readers of this folder that look at a ZIP's own records (its central
// directory, zip_directory.h, and the members read straight from their
// entries, zip_local.h).
//
// Ownership: holds the file open for its life; the source (and the bytes of
// one in memory) must outlive it. Not copyable.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/archive_reader.h"

class archive_bytes {
public:
    explicit archive_bytes(const archive_source& src);
    ~archive_bytes();
    archive_bytes(const archive_bytes&) = delete;
    archive_bytes& operator=(const archive_bytes&) = delete;

    // The source's size (0 for a file that cannot be opened).
    std::uint64_t size() const { return size_; }

    // Exactly n bytes at offset into out (resized to n), or false.
    bool read(std::uint64_t offset, std::uint64_t n, std::vector<std::uint8_t>& out) const;

private:
    const archive_source& src_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};
