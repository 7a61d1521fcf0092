// The *.MSG message list and its per-process cache (see sdm_scan.h).

#include "msgapi/sdm_scan.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_path.h"

namespace {

// A directory's identity and modification time. Creating, deleting or renaming an entry moves the
// mtime, so an equal state lets a kept list stand without reading the directory again, while
// device and inode reveal another directory now found under the same path.
struct dir_state {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {};
};

// The list is shared with the callers of sdm_scan, so numbers they add or remove show up in the
// cache too.
struct cache_entry {
    dir_state seen;
    std::shared_ptr<sdm_list> list;
};

// Keyed by the path as given: two spellings of one directory get separate entries.
std::unordered_map<std::string, cache_entry>& cache() {
    static std::unordered_map<std::string, cache_entry> c;
    return c;
}

bool state_of(const std::string& dir, dir_state& out) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        // stat succeeded here, so errno has to be set by hand for the failure to carry a reason.
        errno = ENOTDIR;
        return false;
    }
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.mtime = st.st_mtim;
    return true;
}

bool same_state(const dir_state& a, const dir_state& b) {
    return a.dev == b.dev && a.ino == b.ino && a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

std::string canonical_name(dword n) { return std::to_string(n) + ".msg"; }

bool has_msg_extension(std::string_view name) {
    if (name.size() < 4) return false;
    return same_name_nocase(name.substr(name.size() - 4), ".msg");
}

// Whether a file for the number after the highest exists in either case.
bool next_taken(const std::string& dir, const sdm_list& list) {
    dword next = list.numbers.empty() ? 1 : list.numbers.back() + 1;
    std::string base = dir + "/" + std::to_string(next);
    struct stat st;
    return ::stat((base + ".msg").c_str(), &st) == 0 || ::stat((base + ".MSG").c_str(), &st) == 0;
}

std::shared_ptr<sdm_list> scan_now(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return nullptr;
    struct entry {
        dword n;
        bool canonical;    // "N.msg", the name the library writes
        std::string name;  // kept for the others only
    };
    std::vector<entry> found;
    while (struct dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        dword n = sdm_number_of(name);
        // 0 stands for "not a message", so "0.msg" is passed over as well.
        if (n == 0) continue;
        bool dir_entry = e->d_type == DT_DIR;
        // Some file systems do not report the type, and then the entry itself has to be asked.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            dir_entry = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (dir_entry) continue;
        const bool canonical = name == canonical_name(n);
        found.push_back({n, canonical, canonical ? std::string() : std::string(name)});
    }
    ::closedir(d);
    // One file per number; the name the library writes wins, then the
    // smallest, so the choice does not depend on directory order.
    std::sort(found.begin(), found.end(), [](const entry& a, const entry& b) {
        if (a.n != b.n) return a.n < b.n;
        if (a.canonical != b.canonical) return a.canonical;
        return a.name < b.name;
    });
    auto list = std::make_shared<sdm_list>();
    list->numbers.reserve(found.size());
    for (entry& e : found) {
        // Equal numbers are adjacent after the sort and the preferred one comes first. With
        // "7.MSG" and "007.msg" the list gets 7 and odd_names "007.msg"; if "7.msg" exists too, it
        // wins and no odd name is kept.
        if (!list->numbers.empty() && list->numbers.back() == e.n) continue;
        list->numbers.push_back(e.n);
        if (!e.canonical) list->odd_names.emplace(e.n, std::move(e.name));
    }
    return list;
}

// Takes over the directory's new state after a change already made in the list, so that the next
// sdm_scan need not read it all again. A list the cache has since replaced must not do this: it
// would mark the newer list as current without the change.
void refresh_seen(const std::string& dir, const sdm_list& list) {
    auto it = cache().find(dir);
    if (it == cache().end() || it->second.list.get() != &list) return;
    if (!state_of(dir, it->second.seen)) cache().erase(it);
}

}  // namespace

// Reads the leading digits and stops at the first other character: "12.msg" and "12a.msg" both
// give 12, "a.msg" gives 0.
dword sdm_number_of(std::string_view name) {
    if (!has_msg_extension(name)) return 0;
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        v = v * 10 + static_cast<std::uint64_t>(name[i] - '0');
        // Tested at every digit, so v cannot wrap however long the name is.
        if (v > 0xFFFFFFFFu) return 0;
    }
    // The last three numbers are MsgOpenMsg's MSGNUM_NEXT, MSGNUM_PREV and
    // MSGNUM_CUR: a file of such a number could never be opened as itself.
    if (v >= MSGNUM_NEXT) return 0;
    return static_cast<dword>(v);
}

// An equal state is enough unless look_at_next is set. Then the number after the highest is also
// looked up on disk, which finds a new file even when the mtime did not move, and a hit forces a
// full scan.
std::shared_ptr<sdm_list> sdm_scan(const std::string& host_dir, bool look_at_next) {
    dir_state now;
    if (!state_of(host_dir, now)) return nullptr;
    auto it = cache().find(host_dir);
    if (it != cache().end() && same_state(it->second.seen, now)) {
        sdm_list& kept = *it->second.list;
        if (!look_at_next) return it->second.list;
        if (!next_taken(host_dir, kept)) {
            // Notes the number just found unused; adding or removing a message resets it to 0.
            kept.checked_free = kept.numbers.empty() ? 1 : kept.numbers.back() + 1;
            return it->second.list;
        }
    }
    auto list = scan_now(host_dir);
    if (list == nullptr) return nullptr;
    // The state is the one taken before reading the directory: a change
    // during the scan makes the next open scan again.
    cache()[host_dir] = cache_entry{now, list};
    return list;
}

std::shared_ptr<sdm_list> sdm_scan_known(const std::string& host_dir) {
    if (cache().find(host_dir) == cache().end()) return nullptr;
    return sdm_scan(host_dir);
}

bool sdm_readable(const std::string& host_dir) {
    dir_state now;
    if (!state_of(host_dir, now)) return false;
    // What opendir does, without reading an entry.
    const int fd = ::open(host_dir.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string sdm_file_name(const sdm_list& list, dword n) {
    auto it = list.odd_names.find(n);
    return it != list.odd_names.end() ? it->second : canonical_name(n);
}

bool sdm_has(const sdm_list& list, dword n) {
    return std::binary_search(list.numbers.begin(), list.numbers.end(), n);
}

// Changes the list alone, not the state kept with it. Numbers stay sorted and unique, as sdm_has
// relies on: 5 put into 3, 7 goes before 7.
void sdm_list_reserved(sdm_list& list, dword n) {
    list.checked_free = 0;
    auto& v = list.numbers;
    if (v.empty() || v.back() < n) {
        v.push_back(n);
    } else {
        auto at = std::lower_bound(v.begin(), v.end(), n);
        if (at == v.end() || *at != n) v.insert(at, n);
    }
    list.odd_names.erase(n);
}

// Call it once the file exists, since the state is read from disk here.
void sdm_list_added(const std::string& host_dir, sdm_list& list, dword n) {
    sdm_list_reserved(list, n);
    refresh_seen(host_dir, list);
}

void sdm_list_removed(const std::string& host_dir, sdm_list& list, dword n) {
    list.checked_free = 0;
    auto& v = list.numbers;
    auto at = std::lower_bound(v.begin(), v.end(), n);
    // A number not in the list is no error; the state is still refreshed.
    if (at != v.end() && *at == n) v.erase(at);
    list.odd_names.erase(n);
    refresh_seen(host_dir, list);
}

void sdm_list_refresh(const std::string& host_dir, const sdm_list& list) { refresh_seen(host_dir, list); }
