// What the fuzz targets that drive a whole command share: the command's run
// ended the way the driver ends it, but in this process, so that the next
// input can run; the BBS's area files for their areas; the run-wide records
// as the driver's start-up leaves them.
//
// install_run_ends() registers handlers for close_shop and close_shop2 that
// do all the driver's shutdowns do (shut_down: the CRC files written and let
// go, the pointers and the import record saved after a normal end, the work
// directory cleaned) but end the process, and return to run_import() by an
// exception of this file's own. What the process's end would release after
// a run broken off (the files a command holds open for its run) is closed by
// run_import() in its stead; a normal end must leave no descriptor open.
//
// Ownership: the records are the program's run-wide ones (cfg, run, area,
// lasts, ...); the caller sets the configuration, these functions the rest.
#pragma once

#include <cstddef>
#include <span>

#include "fuzz_support.h"
#include "msgapi/msgapi.h"

// Makes close_shop and close_shop2 end the run as described above.
void install_run_ends();

// One area of the BBS: its path under the sandbox and its type word.
struct fuzz_area {
    const char* dir;
    word type;
};

// Writes AREA.DAT and Area.Ndx into confdatafile, one record (600 bytes) per
// area in order, so that area i is conference number i, named "Area i".
void write_area_files(std::span<const fuzz_area> areas);

// The BBS and the gateway inside the sandbox, once per process: the run's
// ends (install_run_ends), no drive letters, the working directory
// "cwd", MAXDIR "max" with the area files, TEMPDIR "temp", POINTERDIR "pnt",
// MSG_ADDR 1:2/3, the title and status windows.
void set_up_bbs(std::span<const fuzz_area> areas);

// For the targets of the gateway's own files, once per process: POINTERDIR
// "pnt" in the sandbox, the hub HUB1, the status window (reports write to
// it).
void set_up_state_dir();

// The run as the driver's start-up leaves it for an import of hub1: fresh
// counters and buffers, every pointer 0, no area in hand, the duplicate
// tables empty, the message-base library open.
void fresh_run_state();

// Runs import_unpacked() on what TEMPDIR holds until the run ends; whether it
// ended normally. guard is the input's: a normal end that leaves one of its
// descriptors open is a finding; after a run broken off they are closed.
bool run_import(const descriptor_guard& guard);
