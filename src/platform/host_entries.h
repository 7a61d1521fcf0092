// Directory entries by their host names.
//
// Everything else in the program names files in DOS path text. Files that an
// external program made (an archiver unpacking a packet from the hub, or
// killed half way) may carry names that DOS path text cannot express: a
// backslash in a name would become a separator. To clean such files up, the
// directory is named as DOS path text and resolved as usual, the entry by
// the exact host name a listing gave.
//
// Nothing here follows a symbolic link: an entry that is a link is looked at
// and removed as the link itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every entry of the directory except "." and "..", by host name, sorted.
// false with errno when the directory cannot be read.
bool host_entry_names(const std::string& dos_dir, std::vector<std::string>& names);

// What decides whether a leftover file is one's own.
struct host_entry_info {
    bool regular = false;       // a plain file (not a link, not a directory)
    std::uint32_t owner = 0;    // user id
};
// false with errno when the entry cannot be looked at.
bool host_entry_stat(const std::string& dos_dir, const std::string& host_name, host_entry_info& out);

// The user id the program runs as.
std::uint32_t host_user_id();

// Removes the entry: a file or a link, or a directory with all it holds.
// 0, or -1 with errno.
int host_remove_entry(const std::string& dos_dir, const std::string& host_name);
