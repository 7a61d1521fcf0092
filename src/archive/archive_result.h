// What an archive operation came to, as one status value.
//
// Every way an archive can fail goes through one of these kinds, so that a
// caller maps them once: the gateway to its reports and exit codes,
// vesk-unzip to its exit codes. A damaged or refused archive always names
// the member it is about (empty for the archive as a whole) and why, in
// words a sysop can act on.
#pragma once

#include <string>

#include "platform/one_line.h"

enum class archive_status {
    ok,
    missing,       // the archive does not exist
    damaged,       // not a readable archive, or refused by the member rules
    no_room,       // the unpacked members would not leave the disk's free space intact
    write_failed,  // a file could not be created or written (error holds errno)
};

struct [[nodiscard]] archive_result {
    archive_status status = archive_status::ok;
    std::string member;  // the member concerned, as stored; "" for the whole archive
    std::string reason;  // what is wrong, without the member's name
    int error = 0;       // errno for missing, no_room (ENOSPC) and write_failed

    bool ok() const { return status == archive_status::ok; }
    // "Member NAME: reason", or the reason alone for the whole archive, as
    // a sentence; one line whatever bytes the name holds (platform/one_line.h).
    std::string text() const {
        if (!member.empty()) return one_line("Member " + member + ": " + reason);
        std::string t = reason;
        if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
        return one_line(t);
    }
};

inline archive_result archive_ok() { return {}; }
inline archive_result archive_damaged(std::string member, std::string reason) {
    return {archive_status::damaged, std::move(member), std::move(reason), 0};
}
