// The nine generations of a file; see generations.h.
#include "exchange/generations.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/dos_file.h"

// Keeps older versions of a file beside it by shifting digit-named copies. ren_rep() empties place
// 1 and fills it from the current file, by link or else by copy_file(); undo_ren_rep() shifts the
// other way. The path must not be empty, as its last character is overwritten.
std::string generation_name(const std::string& path, char digit) {
    std::string g = path;
    g.back() = digit;
    return g;
}

bool copy_file(const std::string& from, const std::string& to) {
    const int in = dos_open(from, DOS_RDONLY);
    if (in < 0) return false;
    const int out = dos_open(to, DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    if (out < 0) {
        // Saved because the close may change errno.
        const int e = errno;
        dos_close(in);
        errno = e;
        return false;
    }
    int error = 0;
    std::uint8_t chunk[16384];
    for (;;) {
        const long n = dos_read(in, chunk, sizeof chunk);
        if (n == 0) break;
        // A short write is a failure too; EIO stands in when errno is 0, so that error cannot stay
        // 0.
        if (n < 0 || dos_write(out, chunk, static_cast<std::size_t>(n)) != n) {
            error = errno != 0 ? errno : EIO;
            break;
        }
    }
    if (error == 0 && dos_commit(out) < 0) error = errno != 0 ? errno : EIO;
    if (dos_close(out) < 0 && error == 0) error = errno != 0 ? errno : EIO;
    dos_close(in);
    if (error == 0) return true;
    (void)dos_unlink(to);
    errno = error;
    return false;
}

bool ren_rep(const std::string& path) {
    (void)dos_unlink(generation_name(path, '9'));
    // From the top down, so each name moves into the place just vacated: 8 to 9, then 7 to 8.
    for (char d = '8'; d >= '1'; --d)
        (void)dos_rename(generation_name(path, d), generation_name(path, static_cast<char>(d + 1)));
    const std::string first = generation_name(path, '1');
    // Moved up above unless that rename failed: then it is given up, as the
    // oldest would have been.
    if (dos_exists(first)) (void)dos_unlink(first);
    if (dos_link(path, first) == 0) return true;
    if (!dos_exists(path)) return false;
    return copy_file(path, first);
}

void undo_ren_rep(const std::string& path) {
    // If generation 1 cannot be removed, nothing moves, as its place is still taken.
    if (dos_exists(generation_name(path, '1')) && dos_unlink(generation_name(path, '1')) != 0) return;
    for (char d = '2'; d <= '9'; ++d)
        (void)dos_rename(generation_name(path, d), generation_name(path, static_cast<char>(d - 1)));
}
