// CRC files kept open between messages.
//
// A run that alternates between conferences would otherwise open and close
// each conference's file for every message. The set holds the handles no
// check is using, by the file's DOS name, at most CRC_OPEN_MAX of them; a
// handle is given out again only while its file still has a name, so a file
// deleted or replaced during the run is opened afresh by its name.
//
// Ownership: the set owns the handles it holds and closes them when it goes
// or is replaced; a handle taken out belongs to the taker until kept again.
#pragma once

#include <cstddef>
#include <map>
#include <string>

constexpr std::size_t CRC_OPEN_MAX = 16;

class crc_open_files {
public:
    crc_open_files() = default;
    crc_open_files(const crc_open_files&) = delete;
    crc_open_files& operator=(const crc_open_files&) = delete;
    crc_open_files(crc_open_files&& other) noexcept;
    crc_open_files& operator=(crc_open_files&& other) noexcept;
    ~crc_open_files() { close_all(); }

    // The kept handle of the named file, taken out of the set, and the
    // file's size; -1 when none is kept or when the kept one's file has lost
    // its name (that handle is then closed).
    int take(const std::string& name, long& size);
    // Hands a handle of the named file back to the set; when the set is
    // full, another file's handle is closed to make room.
    void keep(const std::string& name, int fd);
    void close_all();
    std::size_t size() const { return fds_.size(); }

private:
    std::map<std::string, int> fds_;
};
