// Whole-file locks between processes, for files that stand for a run.
//
// The lock belongs to the open handle (dos_open): it holds until the handle
// is closed or the process ends, however it ends, so a run that is killed
// never leaves a lock behind. Advisory: only processes that ask for it are
// kept out. Handles are not inherited by child programs, so neither is the
// lock.
#pragma once

// Takes the exclusive lock of the open file without waiting. 0, or -1 with
// errno EWOULDBLOCK while another handle holds it (another errno when the
// file system cannot lock).
int dos_try_lock(int handle);
