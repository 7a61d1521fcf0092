// DOS path text to host path, and the case-blind walk over the file system.

#include "platform/dos_path.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The host directory VESK_DRIVES maps to the drive letter, or false.
// The variable is read on every call: it is short, and tests change it.
bool drive_directory(char letter, std::string& dir) {
    const char* env = std::getenv("VESK_DRIVES");
    if (env == nullptr) return false;
    std::string_view map(env);
    while (!map.empty()) {
        std::size_t end = map.find(';');
        std::string_view item = map.substr(0, end);
        map = end == std::string_view::npos ? std::string_view() : map.substr(end + 1);
        if (item.size() >= 3 && item[1] == '=' && fold(item[0]) == fold(letter)) {
            dir.assign(item.substr(2));
            return true;
        }
    }
    return false;
}

bool entry_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Looks in directory dir (host text, "" for the current directory) for an
// entry named like want with ASCII case folded. Several such entries can only
// exist on a case-sensitive host; the smallest name wins, so that the choice
// does not depend on directory order.
bool find_nocase(const std::string& dir, std::string_view want, std::string& found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    bool any = false;
    while (struct dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (!same_name_nocase(name, want)) continue;
        if (!any || name < found) found.assign(name);
        any = true;
    }
    ::closedir(d);
    return any;
}

// Splits path into its directory and last component when no component is
// empty, "." or ".." and it does not end in "/", so that the walk would give
// the directory back unchanged. parent is "" for a bare name.
bool plain_components(const std::string& path, std::string& parent, std::string_view& last) {
    if (path.empty() || path.back() == '/') return false;
    std::size_t start = path.front() == '/' ? 1 : 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        parent.clear();
        last = path;
    } else {
        parent = slash == 0 ? "/" : path.substr(0, slash);
        last = std::string_view(path).substr(slash + 1);
    }
    return true;
}

}  // namespace

bool same_name_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool dos_to_host(std::string_view dos, std::string& host) {
    std::string out;
    if (dos.size() >= 2 && dos[1] == ':' && is_letter(dos[0])) {
        std::string dir;
        if (!drive_directory(dos[0], dir)) {
            errno = ENOENT;
            return false;
        }
        std::string_view rest = dos.substr(2);
        while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/'))
            rest.remove_prefix(1);
        out = dir;
        if (!rest.empty()) {
            if (out.empty() || out.back() != '/') out += '/';
            out.append(rest);
        }
    } else {
        out.assign(dos);
    }
    for (char& c : out)
        if (c == '\\') c = '/';
    host = std::move(out);
    return true;
}

bool resolve_path(std::string_view dos, std::string& host) {
    std::string given;
    if (!dos_to_host(dos, given)) return false;

    // The usual case: every component exists as written.
    if (given.empty() || ::access(given.c_str(), F_OK) == 0) {
        host = std::move(given);
        return true;
    }

    // A name to be created: usually only its last component is missing.
    // When the directory exists as written, one search of it is all that is
    // left; the walk below would find every other component as written.
    std::string parent;
    std::string_view last;
    if (plain_components(given, parent, last) && ::access(parent.empty() ? "." : parent.c_str(), F_OK) == 0) {
        std::string found;
        if (!entry_exists(given) && find_nocase(parent, last, found)) {
            host = parent.empty() ? found : (parent == "/" ? "/" : parent + "/") + found;
        } else {
            host = std::move(given);
        }
        return true;
    }

    std::string out;
    std::size_t pos = 0;
    if (given.front() == '/') {
        out = "/";
        pos = 1;
    }
    bool missing = false;  // once a component is missing, nothing below it exists
    while (pos < given.size()) {
        std::size_t end = given.find('/', pos);
        if (end == std::string::npos) end = given.size();
        std::string_view part(given.data() + pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;  // "a//b" is "a/b"

        std::string dir = out;  // the directory the component lives in
        if (!out.empty() && out.back() != '/') out += '/';
        std::string candidate = out;
        candidate.append(part);

        if (missing || part == "." || part == ".." || entry_exists(candidate)) {
            out = std::move(candidate);
            continue;
        }
        std::string found;
        if (find_nocase(dir, part, found)) {
            out.append(found);
        } else {
            out = std::move(candidate);
            missing = true;
        }
    }
    if (given.back() == '/' && !out.empty() && out.back() != '/') out += '/';
    host = std::move(out);
    return true;
}
