// The descriptors of Squish bases closed a moment ago, kept open for the
// next open of the same base.
//
// An import whose packet interleaves its conferences opens, locks, reads
// and closes a base for nearly every message, and the opens and closes of
// the two files are the dearest system calls of such a store. Closing a base
// still lets go of it at once: its lock is released, and nothing of what
// was read is remembered. Only its two descriptors stay here, holding no
// lock, for the next open of the same name, which takes them when the
// name's two files are still the very files they are open on (the same
// device and inode; a packer that wrote the base anew and renamed it over
// is caught) and otherwise closes them and opens afresh. An open from here
// is otherwise a whole open: the header is read and checked against the
// file again, so what other writers did in between counts as it would, and
// the names are looked at again when the lock is taken (squish_area.h). An
// open that locks at once (MsgOpenAreaLocked) does both under the lock
// only, and takes a header unchanged since this process last checked or
// wrote it without a new look at the file's size.
//
// OFD locks (squish_lock.h) belong to the descriptor that took them: a kept
// descriptor holds none, and closing one takes no lock from another.
// At most SQUISH_PARKED bases are kept, the one left longest making room;
// MsgCloseApi closes them all. Only bases opened under their names as
// written are kept (squish_area.cpp): a name the case-blind search found
// might find another file next time.
//
// Ownership: the descriptors handed to squish_park() are this module's
// until squish_unpark() hands them back or it closes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgapi/host_io.h"
#include "msgapi/squish_base.h"

constexpr std::size_t SQUISH_PARKED = 16;

// A base's two open files and the host paths they were opened under.
struct squish_files {
    int sqd = -1;
    int sqi = -1;
    bool read_only = false;
    std::string sqd_path, sqi_path;
    file_identity sqd_id, sqi_id;  // found out when first kept
    // The header bytes last found valid against the data file (or written
    // by this process), for an open under the lock (all zero: none).
    std::array<std::uint8_t, SQUISH_BASE_SIZE> checked_raw{};
};

// Keeps the files of the base opened as name (as given to MsgOpenArea).
void squish_park(const std::string& name, squish_files files);

// The files kept for name, when their paths still name them: true, files
// filled in and no longer kept. False when none are kept or they are not
// those files any more (they are then closed).
bool squish_unpark(const std::string& name, squish_files& files);

// The files kept for name, as they are: true, files filled in and no
// longer kept. Their names are not looked at; the caller does so under the
// base's lock.
bool squish_take_parked(const std::string& name, squish_files& files);

// Closes every kept descriptor.
void squish_close_parked();
