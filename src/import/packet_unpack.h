// Unpacking one of the hub's packets into TEMPDIR: by the EXTRACT program
// when the configuration names one, else in-process (extract_command.h).
// What it adds to TEMPDIR is noted in run.unpacked, for the shutdowns (and,
// between packets, the import) to remove.
#pragma once

#include <string>

enum class unpack_result {
    unpacked,
    missing,  // no packet of that name ("Can't find packet", reported as a note)
    damaged,  // reported, run.exit_code EXIT_DAMAGED_PACKET
    failed,   // another failure (disk full, no archiver), reported
};

// Unpacks the packet (DOS path text), showing "Uncompressing" meanwhile.
// Every result but unpacked has been reported.
unpack_result unpack_packet(const std::string& packet);
