// The two ways a run ends. Any layer may call them.
//
// close_shop: the normal end (pointers saved, per-conference counts logged).
// close_shop2: the abnormal end (nothing saved).
// Both delete the work files, remove TEMPDIR, write the closing log line,
// release the work memory, close the log, put the cursor at row 18, column 0
// and end the process with exit code 0.
#pragma once

[[noreturn]] void close_shop();
[[noreturn]] void close_shop2();
