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
