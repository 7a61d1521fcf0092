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
#include <span>
#include <string>
#include <vector>

constexpr int POINTER_COUNT = 1000;
constexpr int POINTER_FILE_SIZE = 4 * POINTER_COUNT;

extern std::uint32_t lasts[POINTER_COUNT];

// The pointer file's name: POINTERDIR + bbsid + ".PNT".
std::string pointer_file_name();

// Loads lasts from the pointer file; a missing file leaves lasts unchanged, a
// short one fills only the leading entries. The anchors saved with it
// (pointer_anchors.h) then put each pointer at its area's conference number
// as AREA.DAT now has it; pending pointers whose packet took its name
// (reply_handover.h) stand in for both files. The import record that goes
// with the pointers (import_record.h) is loaded with them. Changes no file:
// settle_handover() does what a stop left to do.
void read_lasts();

// Saves lasts (see above), the anchors first, then rewrites the import
// record without what the saved pointers pass, and takes off the control
// queue the commands that went out with a packet (control_queue.h:
// control_sent_through()). Pending pointers are settled by it: their file
// goes, last. Reports its own failure on the console and in the log and
// returns false: this run's pointers are not saved, or the import record or
// the control queue could not be rewritten ("Error writing import record
// ...", "Error writing control queue ..."; each is kept as it stands), or the
// pending pointers not removed ("Error removing pending pointers ...").
[[nodiscard]] bool write_lasts();

// The exchange state as the pending file holds it, numbers little-endian:
//
//   OFFSET  SIZE  MEANING
//   0       4     n, the length of the anchors' image
//   4       n     the anchors' image (pointer_anchors.h), with the pointers
//   4 + n   4     the number in the control queue of the last command the
//                 packet holds, 0 when it holds none (control_queue.h)
//
// read_lasts() takes all of it back from pending pointers whose packet took
// its name.
std::vector<std::uint8_t> pointer_state_image();
// Whether image is such an image, whole: its length, the anchors' image in
// it (anchor_image_whole) and the number after it, nothing more.
bool pointer_state_whole(std::span<const std::uint8_t> image);
// The control queue's number in such an image; 0 when it holds none.
std::uint32_t control_through_of(std::span<const std::uint8_t> image);
