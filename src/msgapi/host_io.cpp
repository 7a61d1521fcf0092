// Positioned file I/O on host descriptors (see host_io.h).

#include "msgapi/host_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/dos_fault.h"

// Fails on a short read too: read_some_at stops early only at the end of the file, so a smaller
// count means the range runs past it.
bool read_at(int fd, std::uint64_t ofs, std::span<std::uint8_t> out) {
    long got = read_some_at(fd, ofs, out);
    return got >= 0 && static_cast<std::size_t>(got) == out.size();
}

// Repeats pread until out is full or the file ends. An error gives -1 even when earlier rounds
// have already put bytes into out.
long read_some_at(int fd, std::uint64_t ofs, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t got = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(ofs + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

// A failure part way leaves the bytes already written in the file, and the result does not tell
// how many.
bool write_at(int fd, std::uint64_t ofs, std::span<const std::uint8_t> in) {
    if (dos_fault_hit(DOS_FAULT_WRITE)) return false;
    std::size_t done = 0;
    while (done < in.size()) {
        ssize_t put = ::pwrite(fd, in.data() + done, in.size() - done, static_cast<off_t>(ofs + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            // A write of 0 bytes sets no errno and would repeat forever, so it is reported as a
            // full disk.
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

long long file_size_of(int fd) {
    // This moves the descriptor's file position, which read_at and write_at do not depend on since
    // they pass their own offsets.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<long long>(end);
}

namespace {

bool identity_at(int dir, const char* path, int flags, file_identity& id) {
    struct statx st;
    if (::statx(dir, path, flags, STATX_INO, &st) != 0) return false;
    id = {makedev(st.stx_dev_major, st.stx_dev_minor), static_cast<ino_t>(st.stx_ino), true};
    return true;
}

}  // namespace

// The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, so a file without
// a name has an identity too.
bool identity_of(int fd, file_identity& id) { return identity_at(fd, "", AT_EMPTY_PATH, id); }

// With flags 0 a symbolic link is followed, so the link and its target give the same identity.
bool identity_of(const std::string& host_path, file_identity& id) {
    return identity_at(AT_FDCWD, host_path.c_str(), 0, id);
}

bool set_file_size(int fd, std::uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// O_EXCL makes the existence check and the creation one step: a name already taken, even by a
// dangling link, fails with EEXIST.
int create_exclusive(const std::string& host_path) {
    if (dos_fault_hit(DOS_FAULT_CREATE)) return -1;
    int fd;
    do {
        fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Without O_TRUNC, a file that is already there keeps its contents.
int create_or_open(const std::string& host_path) {
    if (dos_fault_hit(DOS_FAULT_CREATE)) return -1;
    int fd;
    do {
        fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Unlike a rename, link never replaces an existing target, and the file keeps its old name as
// well.
bool link_new_name(const std::string& from, const std::string& to) {
    if (dos_fault_hit(DOS_FAULT_RENAME)) return false;
    return ::link(from.c_str(), to.c_str()) == 0;
}

// The file has no directory entry and vanishes when its last descriptor closes, unless
// link_unnamed names it first.
int create_unnamed(const std::string& host_dir) {
#ifdef O_TMPFILE
    if (dos_fault_hit(DOS_FAULT_CREATE)) return -1;
    int fd;
    do {
        fd = ::open(host_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
#else
    (void)host_dir;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool link_unnamed(int fd, const std::string& to) {
    if (dos_fault_hit(DOS_FAULT_RENAME)) return false;
    // The descriptor itself names the file (AT_EMPTY_PATH), which kernels
    // from 6.10 on allow the process that made it. Older ones want a
    // privilege for that and refuse (ENOENT, or EPERM); then the
    // descriptor's /proc entry names the file, and following it links the
    // file itself, at the cost of a lookup through /proc for every file.
    // Once that way had to be taken it is taken from the start.
    static bool by_descriptor = true;
    if (by_descriptor) {
        if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return true;
        // Other errors, such as EEXIST for a name already taken, would only recur through /proc.
        if (errno != ENOENT && errno != EPERM) return false;
    }
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    // Cleared only after the /proc link worked, so an ENOENT from a missing target directory,
    // which fails both ways, does not change the choice.
    by_descriptor = false;
    return true;
}

bool is_directory(const std::string& host_path) {
    struct stat st;
    return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling link counts as existing here, while is_directory
// looks at the target.
bool path_exists(const std::string& host_path) {
    struct stat st;
    return ::lstat(host_path.c_str(), &st) == 0;
}

// "a/b" gives "a", "/a" gives "/" and a bare "a" gives "", which make_dirs takes as nothing to
// create.
std::string parent_of(const std::string& host_path) {
    std::size_t slash = host_path.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return host_path.substr(0, slash);
}

bool make_dirs(const std::string& host_dir) {
    if (host_dir.empty() || is_directory(host_dir)) return true;
    std::string dir = host_dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string parent = parent_of(dir);
    if (!parent.empty() && parent != dir && !make_dirs(parent)) return false;
    if (dos_fault_hit(DOS_FAULT_CREATE)) return false;
    if (::mkdir(dir.c_str(), 0777) == 0) return true;
    // Another process may have made the directory since the check above; EEXIST is accepted only
    // if the name is a directory.
    return errno == EEXIST && is_directory(dir);
}
