#include "platform/host_entries.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/dos_path.h"

namespace {

// The entry's host path; false for a name that is no single entry of the
// directory ("", ".", "..", or one holding a "/"), so that no caller can
// reach outside it.
bool entry_path(const std::string& dos_dir, const std::string& host_name, std::string& out) {
    if (host_name.empty() || host_name == "." || host_name == ".." || host_name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    if (!resolve_path(dos_dir, out)) return false;
    if (!out.empty() && out.back() != '/') out += '/';  // "" is the current directory
    out += host_name;
    return true;
}

}  // namespace

bool host_entry_names(const std::string& dos_dir, std::vector<std::string>& names) {
    names.clear();
    std::string dir;
    if (!resolve_path(dos_dir, dir)) return false;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

bool host_entry_stat(const std::string& dos_dir, const std::string& host_name, host_entry_info& out) {
    std::string path;
    if (!entry_path(dos_dir, host_name, path)) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    out.regular = S_ISREG(st.st_mode);
    out.owner = st.st_uid;
    return true;
}

std::uint32_t host_user_id() { return ::geteuid(); }

int host_remove_entry(const std::string& dos_dir, const std::string& host_name) {
    std::string path;
    if (!entry_path(dos_dir, host_name, path)) return -1;
    std::error_code ec;
    // remove_all removes a link as the link, never what it points to.
    std::filesystem::remove_all(path, ec);
    if (ec) {
        errno = ec.value();
        return -1;
    }
    return 0;
}
