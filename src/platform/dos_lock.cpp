// Whole-file locks; see dos_lock.h.
#include "platform/dos_lock.h"

#include <sys/file.h>

#include <cerrno>

int dos_try_lock(int handle) {
    for (;;) {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0) return 0;
        // Only a call interrupted by a signal is retried.
        if (errno != EINTR) break;
    }
    // The two codes may differ by host; the header promises EWOULDBLOCK.
    if (errno == EAGAIN) errno = EWOULDBLOCK;
    return -1;
}
