// The two ways a run ends, reachable from every layer.
//
// Ending a run is the driver's work (it saves the pointers, logs the counts,
// removes the work directory and closes the log), yet any layer may be the
// one that finds the run cannot go on. So the lowest layer holds only the
// way there: the driver registers its two shutdowns with set_run_end() at
// start-up, and close_shop and close_shop2 hand over to them. Every library
// thus stands on the layers below it alone.
//
// close_shop: the normal end (what the run did is kept).
// close_shop2: the abnormal end (the pointers are not saved; the duplicate
// tables, which name only messages that are in the bases, are).
// What each does is the driver's contract (driver/shutdown.h).
//
// Neither returns. A handler normally ends the process; one may instead
// leave by an exception of its own (a fuzz target does, to run its next
// input in the same process). A call while no handler is registered, or a
// handler that returns, is a fault of the program, not of its input: the
// process is aborted with a line on standard error, so a test or tool that
// reaches the end of a run without saying how runs end fails loudly instead
// of going on in a state the run never expected.
#pragma once

using run_end_handler = void (*)();

// Registers the handlers of the two ends; both must be given. A later call
// replaces the earlier one.
void set_run_end(run_end_handler normal, run_end_handler abnormal);

[[noreturn]] void close_shop();
[[noreturn]] void close_shop2();
