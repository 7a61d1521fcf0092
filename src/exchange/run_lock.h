// The run lock: one run of a hub at a time.
//
// The runs of one hub share its work directory (TEMPDIR), its pointer file
// and its import record; a second run beside the first would empty the
// work directory under it and save pointers over its own. So every run takes
// the lock of its hub before it touches any of them, and holds it to the
// end: an exclusive lock (dos_lock.h) on POINTERDIR + bbsid + ".LCK", which
// the process holds until it ends, however it ends. A second run waits for
// the lock, then gives up. A run that ends by itself removes the lock file
// while it still holds the lock, so the directory is as it was; one that is
// killed leaves the file unlocked, and the next run takes it over. A waiting
// run that gets the lock of a file whose name is gone tries the name again.
//
// The lock file holds the process id of the run that holds it, as decimal
// text and CR LF, for the report of a run that gave up; nothing relies on it.
//
// The wait is bounded, 300 seconds unless VESK_LOCK_WAIT gives another
// number of seconds (0: do not wait). A run of one hub takes seconds, a big
// import a minute or two; 5 minutes lets a run started by a mailer or a
// cron job while another ends go ahead after it, and is still well below
// the interval of any poll schedule, so runs never pile up behind each
// other. A run that gives up has changed nothing: the next poll does its
// work.
#pragma once

#include <string>

// POINTERDIR + bbsid + ".LCK".
std::string run_lock_name();

// Seconds a run waits for the lock (see above).
int run_lock_wait_seconds();

enum class run_lock_result {
    taken,   // held until the process ends
    busy,    // another run held it for the whole wait
    failed,  // the lock file cannot be opened or locked; errno says why
};

// Takes the lock, waiting up to wait_seconds for another run to end, calling
// waiting() once when the wait begins. holder is set to the process id
// written by the run that held the lock on busy (0 when unknown).
run_lock_result take_run_lock(int wait_seconds, void (*waiting)(), long& holder);

// At the end of a run that took the lock: removes the lock file, then lets
// the lock go. Does nothing when the lock was not taken.
void release_run_lock();
