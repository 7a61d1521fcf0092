// The two ways a run ends: the driver's shutdowns behind close_shop and
// close_shop2 (platform/run_end.h), which any layer may call.
//
// install_shutdowns() registers them; vesk_main calls it first thing, and so
// must any program or test that drives a run (or part of one) to its end.
//
// close_shop: the normal end (pointers saved, per-conference counts logged).
// close_shop2: the abnormal end (pointers not saved; the duplicate tables,
// which name only messages that are in the bases, are written).
// Both delete the work files, remove TEMPDIR, write the closing log line,
// remove what the EXTRACT program unpacked, release the work memory, close the
// log, put the cursor at row 18, column 0 and end the process with the run's
// exit code (run.exit_code: 0 unless the run set another).
#pragma once

void install_shutdowns();

// Everything close_shop (normal) or close_shop2 does but ending the process;
// returns the exit code it would end with. For a program that drives runs
// one after another in a process of its own (the fuzz targets), so that
// they end as the real ones do. What the process's end would release beyond
// that (the files a command keeps open for its run, which it leaves open
// when the run is broken off) stays open.
int shut_down(bool normal);
