// Fault injection for the file services, so that tests can make the Nth
// write, rename or create fail and check that nothing half-written is left.
//
// Armed in-process by dos_fault_arm(), or for a whole run by the environment
// variable VESK_FAULT="KIND:N[:ERRNO]" (KIND write, rename or create; N counts
// from 1; ERRNO a name such as ENOSPC, EACCES, EIO, ENOENT, default EIO),
// read at the first file operation. One fault at a time; it fires once.
// Unarmed, the check is a single flag test.
//
// ERRNO may also be KILL: then the process is killed with SIGKILL just
// before the Nth operation, as a power cut or an operator's kill would stop
// it, so that tests can sweep N and look at what every stopping point leaves
// on disk.
#pragma once

enum dos_fault_op {
    DOS_FAULT_WRITE,   // dos_write
    DOS_FAULT_RENAME,  // dos_rename, dos_link
    DOS_FAULT_CREATE,  // dos_open with DOS_CREAT, dos_mkdir
};

// The nth next operation of the kind (1 = the next one) fails with errno error.
void dos_fault_arm(dos_fault_op op, int nth, int error);
// The error value that makes the armed fault kill the process instead.
constexpr int DOS_FAULT_KILL = -1;
void dos_fault_clear();

// Called by the file services before the operation: true (errno set) when
// this is the operation to fail.
bool dos_fault_hit(dos_fault_op op);
