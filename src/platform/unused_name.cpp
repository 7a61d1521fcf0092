/*
 * Lists the directory once, then counts up from 0 until numbered_name gives a name that matches no
 * listed entry, so a name that is free already comes back unchanged.
 */
#include "platform/unused_name.h"

#include <algorithm>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_path.h"

std::string numbered_name(const std::string& name, int n) {
    if (n == 0) return name;
    const std::size_t dot = name.find_last_of('.');
    const std::string suffix = "-" + std::to_string(n);
    // A dot in first place starts the name, not an extension: with n 2, ".rc" gives ".rc-2", while
    // "A.B.TXT" gives "A.B-2.TXT".
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string unused_name(const std::string& dir, const std::string& name) {
    std::vector<dos_find_entry> entries;
    (void)dos_find(dir + "*.*", false, entries);
    auto taken = [&](const std::string& candidate) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const dos_find_entry& e) { return same_name_nocase(e.name, candidate); });
    };
    int n = 0;
    while (taken(numbered_name(name, n))) ++n;
    return numbered_name(name, n);
}
