// The run lock; see run_lock.h.
#include "exchange/run_lock.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "config/config.h"
#include "config/run.h"
#include "platform/dos_file.h"
#include "platform/dos_lock.h"

namespace {

constexpr int DEFAULT_WAIT_SECONDS = 300;
constexpr auto POLL = std::chrono::milliseconds(100);

int held_handle = -1;  // the lock file while this process holds it

long read_holder(int h) {
    char text[24] = {};
    if (dos_seek(h, 0, SEEK_SET) != 0) return 0;
    long n = dos_read(h, text, sizeof text - 1);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

void write_holder(int h) {
    const std::string text = std::to_string(static_cast<long>(::getpid())) + "\r\n";
    // Only for the report of a run that waits in vain; a failure costs nothing.
    if (dos_chsize(h, 0) == 0 && dos_seek(h, 0, SEEK_SET) == 0) (void)dos_write(h, text.data(), text.size());
}

// The open lock file is the one that the name leads to now.
bool still_named(int h) {
    dos_file_stamp open_one, named;
    return dos_handle_stamp(h, open_one) && dos_stat(run_lock_name(), named) && open_one.device == named.device &&
           open_one.inode == named.inode;
}

}  // namespace

std::string run_lock_name() { return cfg.pointerdir + run.bbsid + ".LCK"; }

int run_lock_wait_seconds() {
    const char* env = std::getenv("VESK_LOCK_WAIT");
    if (env == nullptr || *env == '\0') return DEFAULT_WAIT_SECONDS;
    char* end = nullptr;
    long v = std::strtol(env, &end, 10);
    if (*end != '\0' || v < 0) return DEFAULT_WAIT_SECONDS;
    return v > 86400 ? 86400 : static_cast<int>(v);
}

run_lock_result take_run_lock(int wait_seconds, void (*waiting)(), long& holder) {
    holder = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
    bool told = false;
    for (;;) {
        const int h = dos_open(run_lock_name(), DOS_RDWR | DOS_CREAT);
        if (h < 0) return run_lock_result::failed;
        if (dos_try_lock(h) == 0) {
            // The run that held it removes the name before it lets go: a lock
            // on a file that no longer has the name holds nothing.
            if (still_named(h)) {
                write_holder(h);
                held_handle = h;
                return run_lock_result::taken;
            }
            dos_close(h);
            continue;
        }
        if (errno != EWOULDBLOCK) {
            int e = errno;
            dos_close(h);
            errno = e;
            return run_lock_result::failed;
        }
        if (std::chrono::steady_clock::now() >= until) {
            holder = read_holder(h);
            dos_close(h);
            return run_lock_result::busy;
        }
        dos_close(h);
        if (!told && waiting != nullptr) waiting();
        told = true;
        std::this_thread::sleep_for(POLL);
    }
}

void release_run_lock() {
    if (held_handle < 0) return;
    // The name goes first, while the lock still holds, so that no run can
    // find it unlocked and then lose it to the removal.
    (void)dos_unlink(run_lock_name());
    dos_close(held_handle);
    held_handle = -1;
}
