// DOS file services: handles, text translation and the name operations.
//
// A handle is the host file descriptor itself, so that the message-base
// library can take record locks on it. What DOS keeps per handle beyond that
// (text or untranslated, Ctrl-Z seen) lives in a side table indexed by it.

#include "platform/dos_file.h"

#include "platform/dos_fault.h"
#include "platform/dos_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct handle_state {
    bool text = false;
    bool at_ctrl_z = false;  // text read met Ctrl-Z: end of file until a seek
};

// Never destroyed: run-wide records close their handles from their own
// destructors while the process exits, after this file's objects are gone.
std::vector<handle_state>& handle_states() {
    static auto* states = new std::vector<handle_state>();
    return *states;
}

handle_state* state_of(int handle) {
    std::vector<handle_state>& handles = handle_states();
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles.size()) return nullptr;
    return &handles[static_cast<std::size_t>(handle)];
}

// Writes all n bytes or fails. A write that stops short without an error is
// what a full disk gives; it is reported as ENOSPC.
bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t got = ::write(fd, p, n);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) {
            errno = ENOSPC;
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

long text_read(int fd, handle_state& st, char* out, std::size_t n) {
    if (st.at_ctrl_z) return 0;
    for (;;) {
        ssize_t got = ::read(fd, out, n);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) return 0;
        std::size_t kept = 0;
        for (ssize_t i = 0; i < got; ++i) {
            char c = out[i];
            if (c == 0x1A) {
                // Leave the position on the Ctrl-Z, as DOS does, so that a
                // later append overwrites the end marker.
                st.at_ctrl_z = true;
                ::lseek(fd, static_cast<off_t>(i - got), SEEK_CUR);
                return static_cast<long>(kept);
            }
            if (c != '\r') out[kept++] = c;
        }
        // A buffer of nothing but carriage returns is not the end of the file.
        if (kept > 0) return static_cast<long>(kept);
    }
}

long text_write(int fd, const char* in, std::size_t n) {
    // Line by line into one piece of output (the log's duplicates come by
    // the thousand), written when it fills.
    char chunk[16384];
    std::size_t used = 0;
    const char* end = in + n;
    while (in < end) {
        const char* lf = static_cast<const char*>(std::memchr(in, '\n', static_cast<std::size_t>(end - in)));
        const std::size_t run = static_cast<std::size_t>((lf ? lf : end) - in);
        const std::size_t take = std::min(run, sizeof chunk - 2 - used);
        std::memcpy(chunk + used, in, take);
        used += take;
        in += take;
        if (take == run && lf) {
            chunk[used++] = '\r';
            chunk[used++] = '\n';
            ++in;
        }
        // Room for at least one byte and a line end, or the piece goes.
        if (used + 2 >= sizeof chunk || in == end) {
            if (used > 0 && !write_all(fd, chunk, used)) return -1;
            used = 0;
        }
    }
    return static_cast<long>(n);
}

}  // namespace

int dos_open(const std::string& path, unsigned flags) {
    int oflags = O_CLOEXEC;
    switch (flags & 0x3u) {
    case DOS_RDONLY: oflags |= O_RDONLY; break;
    case DOS_WRONLY: oflags |= O_WRONLY; break;
    case DOS_RDWR: oflags |= O_RDWR; break;
    default: errno = EINVAL; return -1;
    }
    if (flags & DOS_CREAT) oflags |= O_CREAT;
    if (flags & DOS_TRUNC) oflags |= O_TRUNC;
    if (flags & DOS_EXCL) oflags |= O_EXCL;
    if (flags & DOS_APPEND) oflags |= O_APPEND;

    if ((flags & DOS_CREAT) && dos_fault_hit(DOS_FAULT_CREATE)) return -1;
    // The usual case costs one call: the name exists as written, which is
    // what the case-blind resolution would find first. An exclusive create
    // needs the resolution (an entry in another case is the same name), and
    // anything but success takes the full way, so results stay the same.
    int fd = -1;
    std::string host;
    if (!(flags & DOS_EXCL)) {
        if (!dos_to_host(path, host)) return -1;
        fd = ::open(host.c_str(), oflags & ~O_CREAT, 0666);
    }
    if (fd < 0) {
        if (!resolve_path(path, host)) return -1;
        fd = ::open(host.c_str(), oflags, 0666);
    }
    if (fd < 0) {
        if (errno == EISDIR) errno = EACCES;
        return -1;
    }
    // DOS does not open directories as files. The host refuses a directory
    // for writing itself (EISDIR above); only a read-only open can get one.
    struct stat st;
    if ((oflags & O_ACCMODE) == O_RDONLY && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    std::vector<handle_state>& handles = handle_states();
    if (static_cast<std::size_t>(fd) >= handles.size()) handles.resize(static_cast<std::size_t>(fd) + 1);
    handles[static_cast<std::size_t>(fd)] = handle_state{(flags & DOS_TEXT) != 0, false};
    return fd;
}

int dos_close(int handle) {
    if (handle_state* st = state_of(handle)) *st = handle_state{};
    return ::close(handle) == 0 ? 0 : -1;
}

long dos_read(int handle, void* buffer, std::size_t n) {
    handle_state* st = state_of(handle);
    char* out = static_cast<char*>(buffer);
    if (st != nullptr && st->text) return text_read(handle, *st, out, n);
    for (;;) {
        ssize_t got = ::read(handle, out, n);
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

long dos_write(int handle, const void* buffer, std::size_t n) {
    if (dos_fault_hit(DOS_FAULT_WRITE)) return -1;
    handle_state* st = state_of(handle);
    const char* in = static_cast<const char*>(buffer);
    if (st != nullptr && st->text) return text_write(handle, in, n);
    return write_all(handle, in, n) ? static_cast<long>(n) : -1;
}

long dos_write_at(int handle, const void* buffer, std::size_t n, long offset) {
    if (dos_fault_hit(DOS_FAULT_WRITE)) return -1;
    const char* p = static_cast<const char*>(buffer);
    std::size_t left = n;
    off_t at = static_cast<off_t>(offset);
    while (left > 0) {
        ssize_t got = ::pwrite(handle, p, left, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) {
            errno = ENOSPC;  // as write_all: a full disk
            return -1;
        }
        p += got;
        at += got;
        left -= static_cast<std::size_t>(got);
    }
    return static_cast<long>(n);
}

long dos_seek(int handle, long offset, int whence) {
    off_t pos = ::lseek(handle, static_cast<off_t>(offset), whence);
    if (pos < 0) return -1;
    if (handle_state* st = state_of(handle)) st->at_ctrl_z = false;
    return static_cast<long>(pos);
}

long dos_filelength(int handle) {
    struct stat st;
    if (::fstat(handle, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

int dos_chsize(int handle, long size) {
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : -1;
}

int dos_commit(int handle) {
    return ::fsync(handle) == 0 ? 0 : -1;
}

int dos_unlink(const std::string& path) {
    std::string host;
    if (!resolve_path(path, host)) return -1;
    if (::unlink(host.c_str()) == 0) return 0;
    if (errno == EISDIR || errno == EPERM) errno = EACCES;  // a directory
    return -1;
}

int dos_rename(const std::string& from, const std::string& to) {
    std::string host_from, host_to;
    if (!resolve_path(from, host_from) || !resolve_path(to, host_to)) return -1;
    if (dos_fault_hit(DOS_FAULT_RENAME)) return -1;
    return ::rename(host_from.c_str(), host_to.c_str()) == 0 ? 0 : -1;
}

int dos_link(const std::string& existing, const std::string& to) {
    std::string host_from, host_to;
    if (!resolve_path(existing, host_from) || !resolve_path(to, host_to)) return -1;
    if (dos_fault_hit(DOS_FAULT_RENAME)) return -1;
    return ::link(host_from.c_str(), host_to.c_str()) == 0 ? 0 : -1;
}

int dos_mkdir(const std::string& path) {
    std::string host;
    if (!resolve_path(path, host)) return -1;
    if (dos_fault_hit(DOS_FAULT_CREATE)) return -1;
    if (::mkdir(host.c_str(), 0777) == 0) return 0;
    if (errno == EEXIST) errno = EACCES;
    return -1;
}

int dos_rmdir(const std::string& path) {
    std::string host;
    if (!resolve_path(path, host)) return -1;
    if (::rmdir(host.c_str()) == 0) return 0;
    if (errno == ENOTEMPTY || errno == EEXIST || errno == EBUSY) errno = EACCES;
    else if (errno == ENOTDIR) errno = ENOENT;
    return -1;
}

long dos_file_size(const std::string& path) {
    std::string host;
    if (!resolve_path(path, host)) return -1;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        errno = EACCES;
        return -1;
    }
    return static_cast<long>(st.st_size);
}

namespace {

void stamp_of(const struct stat& st, dos_file_stamp& out) {
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.size = static_cast<long long>(st.st_size);
    out.mtime_sec = static_cast<long long>(st.st_mtim.tv_sec);
    out.mtime_nsec = static_cast<long>(st.st_mtim.tv_nsec);
    out.ctime_sec = static_cast<long long>(st.st_ctim.tv_sec);
    out.ctime_nsec = static_cast<long>(st.st_ctim.tv_nsec);
    out.is_dir = S_ISDIR(st.st_mode);
}

}  // namespace

bool dos_stat(const std::string& path, dos_file_stamp& out) {
    std::string host;
    if (!dos_to_host(path, host)) return false;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
        if (!resolve_path(path, host) || ::stat(host.c_str(), &st) != 0) return false;
    }
    stamp_of(st, out);
    return true;
}

bool dos_handle_stamp(int handle, dos_file_stamp& out) {
    struct stat st;
    if (::fstat(handle, &st) != 0) return false;
    if (st.st_nlink == 0) {
        errno = ENOENT;
        return false;
    }
    stamp_of(st, out);
    return true;
}

bool dos_exists(const std::string& path) {
    std::string host;
    if (!resolve_path(path, host)) return false;
    struct stat st;
    return ::stat(host.c_str(), &st) == 0;
}
