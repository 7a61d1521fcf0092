// Directory search by a DOS pattern, and the pattern matching itself.

#include "platform/dos_file.h"
#include "platform/dos_path.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Matches one field (base name or extension). "*" takes any run of bytes;
// "?" takes one byte, or none once the name's field has run out, the way a
// DOS pattern is padded ("FOO?????" matches "FOO").
bool match_field(std::string_view pat, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || fold(pat[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            star = p++;
            star_n = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pat.size() && (pat[p] == '*' || pat[p] == '?')) ++p;
    return p == pat.size();
}

// Splits at the last dot: "a.b.c" is "a.b" and "c"; a name without a dot has
// an empty extension.
void split_ext(std::string_view s, std::string_view& base, std::string_view& ext) {
    std::size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) {
        base = s;
        ext = {};
    } else {
        base = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
}

}  // namespace

bool dos_match(const std::string& pattern, const std::string& name) {
    std::string_view pbase, pext, nbase, next;
    split_ext(pattern, pbase, pext);
    split_ext(name, nbase, next);
    return match_field(pbase, nbase) && match_field(pext, next);
}

bool dos_find(const std::string& search, bool ordinary_only, std::vector<dos_find_entry>& out) {
    out.clear();
    std::string host;
    if (!dos_to_host(search, host)) return false;
    std::size_t slash = host.rfind('/');
    std::string pattern = slash == std::string::npos ? host : host.substr(slash + 1);
    std::string dir;
    if (slash == std::string::npos) dir = ".";
    else if (slash == 0) dir = "/";
    else if (!resolve_path(host.substr(0, slash), dir)) return false;

    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (ordinary_only && name[0] == '.') continue;
        if (!dos_match(pattern, name)) continue;
        struct stat st;
        std::string full = dir == "/" ? "/" + name : dir + "/" + name;
        if (::stat(full.c_str(), &st) != 0) continue;  // dangling link, or gone meanwhile
        bool is_dir = S_ISDIR(st.st_mode);
        if (ordinary_only && !S_ISREG(st.st_mode)) continue;
        out.push_back(dos_find_entry{name, is_dir ? 0L : static_cast<long>(st.st_size), is_dir});
    }
    ::closedir(d);
    // Directory order is the host's accident; callers and logs get name order.
    std::sort(out.begin(), out.end(),
              [](const dos_find_entry& a, const dos_find_entry& b) { return a.name < b.name; });
    return true;
}
