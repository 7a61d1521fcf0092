// CRC files kept open between messages.
//
// A run that alternates between conferences would otherwise open and close
// each conference's file for every message. The set holds the handles no
// check is using, by the file's DOS name, at most CRC_OPEN_MAX of them. A
// handle is given out again only while its file is still the one the name
// leads to: a file deleted, or replaced by a rename, is seen at once (it has
// no name left); a file renamed away, with another now under its name, is
// seen at the next look at the name, at most CRC_NAME_LOOK_EVERY after the
// last. Either way the caller opens the name afresh.
//
// Ownership: the set owns the handles it holds and closes them when it goes
// or is replaced; a handle taken out belongs to the taker until kept again.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

constexpr std::size_t CRC_OPEN_MAX = 16;
constexpr auto CRC_NAME_LOOK_EVERY = std::chrono::milliseconds(100);

class crc_open_files {
public:
    crc_open_files() = default;
    crc_open_files(const crc_open_files&) = delete;
    crc_open_files& operator=(const crc_open_files&) = delete;
    crc_open_files(crc_open_files&& other) noexcept;
    crc_open_files& operator=(crc_open_files&& other) noexcept;
    ~crc_open_files() { close_all(); }

    // The kept handle of the named file, taken out of the set, and the
    // file's size; -1 when none is kept or when the kept one is no longer
    // the named file (that handle is then closed).
    int take(const std::string& name, long& size);
    // Hands a handle of the named file back to the set; when the set is
    // full, another file's handle is closed to make room.
    void keep(const std::string& name, int fd);
    void close_all();
    std::size_t size() const { return kept_.size(); }

private:
    struct kept_file {
        int fd = -1;
        // When the name was last seen to lead to this file (never, for a
        // handle the set did not give out).
        std::chrono::steady_clock::time_point named_at;
    };
    std::map<std::string, kept_file> kept_;
    // The name check of each handle now out, carried back by keep().
    std::map<std::string, std::chrono::steady_clock::time_point> out_;
};
