// The import's open area, and a Squish base held across the messages of one
// area.
//
// Opening a Squish base, taking its lock and reading its header for every
// message, then letting all of it go again, is most of what a store costs.
// So an import that stores message after message into one Squish base keeps
// it open and locked (the run-wide `area.mh`, config/areas.h) from one
// message to the next, and lets it go (MsgCloseArea, which unlocks):
//   - when the next message is for another area, or is passed over;
//   - once it has held the base AREA_HOLD_LIMIT, looked at after every
//     message and before the next one uses it; the next message for the
//     same base then waits AREA_HOLD_GAP before the base is opened again,
//     so that a writer of the BBS that was waiting for the lock, even one
//     that only tries every few milliseconds, gets it. The limit, the gap
//     and one message's work stay below 500 ms, the longest such a writer
//     waits;
//   - at the end of the run, however it ends (the shutdowns close the
//     message-base library, which closes every base still open).
// Other writers see a whole, consistent base whenever they get the lock:
// each store writes its frame, links, index record and header before the
// next message begins. A *.MSG area has no lock and is never held: it is
// closed after every message, as it always was.
//
// Ownership: the held base is area.mh itself; every way the import closes
// its area goes through close_import_area(), so that nothing else of the
// run needs to know about the hold.
#pragma once

#include <chrono>
#include <cstdint>

constexpr std::chrono::milliseconds AREA_HOLD_LIMIT{400};
// Longer than the longest pause between two tries of the message-base
// library's own lock wait (msgapi/squish_lock.h), the way the BBS's tools
// built on it wait.
constexpr std::chrono::milliseconds AREA_HOLD_GAP{30};

// Closes area.mh, held or not (nothing when none is open).
void close_import_area();

// After a message was stored in area.mh or dropped as a duplicate: keeps the
// area open for the next message when it is a Squish base held less than
// AREA_HOLD_LIMIT, closes it otherwise.
void hold_or_close_area();

// findconf(n) (config/areas.h) for an accepted message: the base held from
// the message before stays open in area.mh when the message is for it (the
// same conference, path and type) and its time is not up; otherwise it is
// let go, and when its time was up and the message is for it, the gap is
// waited out first. Returns what findconf returns.
int find_area_holding(std::uint16_t n);
