// The Squish byte-0 lock (see squish_lock.h).

#include "msgapi/squish_lock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr long WAIT_LIMIT_MS = 5000;

#ifdef F_OFD_SETLK
int set_lock_command = F_OFD_SETLK;
#else
int set_lock_command = F_SETLK;
#endif

bool set_lock(int fd, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    fl.l_pid = 0;
    for (;;) {
        if (::fcntl(fd, set_lock_command, &fl) == 0) return true;
        if (errno == EINTR) continue;
        // A kernel without OFD locks: the classic per-process lock on the
        // same byte still keeps other programs out.
        if (errno == EINVAL && set_lock_command != F_SETLK) {
            set_lock_command = F_SETLK;
            continue;
        }
        return false;
    }
}

long elapsed_ms(const struct timespec& since) {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

}  // namespace

bool squish_lock_byte0(int fd, bool write) {
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    // Short first pauses: a holder normally keeps the lock for the few
    // writes of one message.
    long pause_us = 200;
    for (;;) {
        if (set_lock(fd, write ? F_WRLCK : F_RDLCK)) return true;
        if (errno != EAGAIN && errno != EACCES) return false;
        if (elapsed_ms(start) >= WAIT_LIMIT_MS) return false;
        ::usleep(static_cast<useconds_t>(pause_us));
        if (pause_us < 20000) pause_us *= 2;
    }
}

bool squish_try_lock_byte0(int fd, bool write) { return set_lock(fd, write ? F_WRLCK : F_RDLCK); }

void squish_unlock_byte0(int fd) {
    set_lock(fd, F_UNLCK);
}
