// The export pointers and the pointer file.
//
// `lasts` holds, per conference number 0-999, the UMSGID of the newest message
// of that area that no longer has to go to the hub (0: everything is new).
// The pointer file POINTERDIR + bbsid + ".PNT" holds exactly the 1000 entries,
// 4 bytes each, little-endian, and nothing else:
//
//   OFFSET   SIZE  MEANING
//   4 * k    4     lasts[k], unsigned, little-endian (k = 0..999)
//
// Before each rewrite the previous file and its generations move one step
// (names ending in PN1 .. PN9, PN1 the newest). The new contents are written
// to a temporary file in POINTERDIR first; only when that succeeded are the
// generations rotated and the temporary renamed over the file, so a failed
// write never costs the previous pointers, and a run stopped at any moment
// leaves either the old file or the new one under the file's name.
#pragma once

#include <cstdint>
#include <string>

constexpr int POINTER_COUNT = 1000;
constexpr int POINTER_FILE_SIZE = 4 * POINTER_COUNT;

extern std::uint32_t lasts[POINTER_COUNT];

// The pointer file's name: POINTERDIR + bbsid + ".PNT".
std::string pointer_file_name();

// Loads lasts from the pointer file; a missing file leaves lasts unchanged, a
// short one fills only the leading entries. The import record that goes with
// the pointers (import_record.h) is loaded with them.
void read_lasts();

// Saves lasts (see above), then rewrites the import record without what the
// saved pointers pass. Reports its own failure on the console and in the log
// and returns false: this run's pointers are not saved, or the import record
// could not be rewritten ("Error writing import record ..."; it is kept as
// it stands).
[[nodiscard]] bool write_lasts();

// Rotates the nine generations of path (last character replaced by 1-9) and
// moves path itself to generation 1. Returns the result of the last rename.
int ren_rep(const std::string& path);
// The first part of ren_rep: generation 9 deleted, 8 .. 1 moved one up;
// path itself stays.
void shift_generations(const std::string& path);
// Takes back a ren_rep whose path got no new file: generation 1 goes back
// under path and 2 .. 9 one down; the oldest, which ren_rep deleted, stays
// gone. Does nothing when generation 1 cannot be moved back.
void undo_ren_rep(const std::string& path);
