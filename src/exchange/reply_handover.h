// Handing the reply packet to the mailer together with the pointers that
// account for it.
//
// The mailer takes REPDIR\<bbsid>.REP whenever it likes, also between a run
// that was killed and the next one. A packet under that name whose pointers
// were never saved has its messages sent twice (the next export sends them
// again); pointers saved for a packet that never took the name lose its
// messages. So one rename is the moment the packet reaches the mailer, and
// the new pointers are on disk as *pending* just before it:
//
//   1. handover_begin(): the packet is built in a directory of its own,
//      REPDIR\<bbsid>.RE$, under the packet's own name (with APPEND first a
//      copy of the packet still waiting, which COMPRESS then adds to);
//      whatever an archiver killed there leaves is this hub's alone;
//   2. COMPRESS writes it (handover_packet_name());
//   3. handover_commit():
//      a. the new pointers are written whole as POINTERDIR\<bbsid>.PNP
//         (through the temporary .PP$);
//      b. without APPEND a packet still waiting becomes generation RE1 (the
//         older ones move up), keeping its name meanwhile; the generations
//         move only so, never for a packet the mailer has fetched;
//      c. the new packet is renamed to REPDIR\<bbsid>.REP;
//   4. the pointers are saved (write_lasts), which removes the .PNP file.
//
// What a stop leaves is settled by the next run of the hub, whatever its
// command, before it does anything else (settle_handover):
//   - .PNP and a packet still in the directory: it never took its name; the
//     .PNP file goes first, then the directory, and the pointers stay;
//   - .PNP and no packet in the directory: it took its name (the mailer may
//     have fetched it since); the pending pointers are saved as the pointers;
//   - no .PNP file: the directory is a leftover and goes.
// The .PNP file is removed before the packet in every case, so that no stop
// can leave pending pointers beside an empty directory for a packet that
// never took its name.
//
// The pending file, numbers little-endian:
//
//   OFFSET  SIZE  MEANING
//   0       4     "VPNP"
//   4       2     format version, 1
//   6       2     0
//   8       n     the exchange state as it is to be saved
//                 (pointer_state_image(), pointers.h)
//
// Used only under the hub's run lock (run_lock.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// REPDIR + bbsid + ".REP", the packet the mailer takes (DOS path text).
std::string reply_packet_name();
// REPDIR + bbsid + ".RE$" and, inside it, the packet COMPRESS writes.
std::string handover_dir_name();
std::string handover_packet_name();
// POINTERDIR + bbsid + ".PNP".
std::string pending_file_name();

// What a stop left, as read_lasts() finds it (nothing is changed).
enum class pending_state {
    none,              // no pending pointers
    never_delivered,   // pending, but the packet never took its name
    delivered,         // pending, and the packet took its name: image holds them
    damaged,           // a pending file this program did not write whole
};
pending_state read_pending(std::vector<std::uint8_t>& image);

// Whether a stop left anything to settle: pending pointers, their
// temporary or the packet's directory.
bool handover_left_over();

// Start of every run, after read_lasts(): settles what a stop left (see
// above). A pending file that cannot be removed, or pending pointers that
// cannot be saved, end the run through close_shop2 with EXIT_NOT_SAVED and
// the failure logged: the run must not build on a state it cannot settle.
void settle_handover();

// Step 1. continues_waiting: with append, the reply message file holds the
// replies of the packet that was waiting when the run unpacked it; that
// packet is copied in first (when it is still there), and the new one takes
// its name only if the mailer has not taken it meanwhile. false with errno
// (logged by the caller) when the directory or the copy cannot be made;
// nothing is left then.
[[nodiscard]] bool handover_begin(bool append, bool continues_waiting);

// COMPRESS failed: the directory and what it holds go.
void handover_abandon();

enum class handover_result {
    delivered,        // the packet has its name; the pending pointers wait for write_lasts
    pointers_unsaved, // the pending file could not be written (errno); no packet
    not_delivered,    // the packet could not take its name, or the waiting
                      // packet it added to was fetched meanwhile; no packet, no pending
};
// Steps 3a to 3c with the state image of the pointers as they are to be.
// Every result but delivered leaves the previous packet, its generations
// and the pointers as they were.
[[nodiscard]] handover_result handover_commit(const std::vector<std::uint8_t>& state);

// write_lasts() has saved the pointers: the pending file goes. false with
// errno when it stays (the save then counts as failed: the next run would
// take the pending pointers for newer than the saved ones).
[[nodiscard]] bool forget_pending();
