/*
 * Lists a directory with a broad DOS pattern, narrows the matches by an exact name check, sets
 * empty files apart and returns the rest sorted by modification time.
 */
#include "import/waiting_packets.h"

#include <algorithm>
#include <tuple>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/unused_name.h"

bool is_packet_name(const std::string& name, const std::string& bbsid) {
    const std::string u = ascii_upper(name), id = ascii_upper(bbsid);
    // The length test fixes ext at four characters, so ext[3] below is in range: for id "HUB1",
    // "HUB1.QW0" has 4 + 4 characters.
    if (u.size() != id.size() + 4 || u.compare(0, id.size(), id) != 0) return false;
    const std::string ext = u.substr(id.size());
    return ext == ".QWK" || (ext.compare(0, 3, ".QW") == 0 && ext[3] >= '0' && ext[3] <= '9');
}

bool is_qwk_name(const std::string& name, const std::string& bbsid) {
    return is_packet_name(name, bbsid) && ascii_upper(name).ends_with(".QWK");
}

waiting_list waiting_packets(const std::string& qwkdir, const std::string& bbsid) {
    waiting_list out;
    std::vector<dos_find_entry> found;
    if (!dos_find(qwkdir + bbsid + ".QW?", true, found)) return out;
    for (const dos_find_entry& e : found) {
        // The pattern's ? also admits names such as "HUB1.QWX", which are dropped here.
        if (!is_packet_name(e.name, bbsid)) continue;
        if (e.size == 0) {
            out.empty.push_back(e.name);
            continue;
        }
        waiting_packet p;
        p.name = e.name;
        p.path = qwkdir + e.name;
        dos_file_stamp st;
        // If the stat fails the times stay 0, so the packet is still listed and sorts ahead of
        // those with later times.
        if (dos_stat(p.path, st)) {
            p.mtime_sec = st.mtime_sec;
            p.mtime_nsec = st.mtime_nsec;
        }
        p.qwk = is_qwk_name(e.name, bbsid);
        out.packets.push_back(p);
    }
    std::sort(out.packets.begin(), out.packets.end(), [](const waiting_packet& a, const waiting_packet& b) {
        return std::tuple(a.mtime_sec, a.mtime_nsec, ascii_upper(a.name), a.name) <
               std::tuple(b.mtime_sec, b.mtime_nsec, ascii_upper(b.name), b.name);
    });
    return out;
}

std::string done_name(const std::string& dir, const std::string& name) { return unused_name(dir, name + ".done"); }
