// The Squish base lock: a record lock on byte 0 (length 1) of the .sqd file.
//
// Every program that updates a Squish base takes this lock first, re-reads
// the base header, makes its change, writes the header and releases the
// lock, so two writers never interleave. The lock is taken on the open file
// description (Linux OFD locks), so two handles on one base within a process
// exclude each other as two processes do, and closing one descriptor does
// not drop another's lock; it conflicts with the classic POSIX locks other
// programs take on the same byte.
//
// Waiting is bounded: while another holds the lock the attempt is repeated
// for about five seconds, then given up (the caller reports MERR_SHARE).
#pragma once

// Takes the lock on the open .sqd descriptor (a read lock when the base is
// open read-only). True when held.
bool squish_lock_byte0(int fd, bool write);
// One try, no wait: true when held.
bool squish_try_lock_byte0(int fd, bool write);
void squish_unlock_byte0(int fd);
