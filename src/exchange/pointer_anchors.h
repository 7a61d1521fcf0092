// Which area each export pointer belongs to, and which messages it stands
// at: what lets the pointers survive the sysop's maintenance.
//
// A pointer is a conference number and a UMSGID, and neither is a message.
// Reordering AREA.DAT (an area inserted in front of the others) gives the
// areas other conference numbers; purging a *.MSG area and renumbering it
// 1..n gives its messages other UMSGIDs; deleting its newest message lets
// the next post take that message's number. Taken as numbers, the pointers
// would then pass over local posts or send the hub's messages back. So
// beside the pointer file lies POINTERDIR\<bbsid>.PNA, which says for each
// pointer
//   - the area: a CRC-32 of its message-base type word and its path in
//     AREA.DAT (letters folded, '/' taken as '\'), the base whose UMSGIDs it
//     counts. Not the name: the CONFERENCE lines go by name, but a renamed
//     area is the same base, and UMSGIDs mean something only in their base;
//   - its anchors: the UMSGID and the fingerprint (message_print,
//     import_record.h) of the newest messages at or below it (up to three,
//     newest first), as whoever moved the pointer saw them;
//   - whether it is held: the exchange state cannot tell which messages of
//     the area went to the hub.
//
// read_lasts() finds each area's pointer by its area, wherever AREA.DAT now
// puts it. An area found at no number leaves its pointer; an area found
// nowhere in the file, where another area now stands, leaves that area
// held. A pointer is then checked when its area is first opened in a run
// (check_pointer): anchors where the file says, or gone while the older
// ones are (deleted; the newest one's number may hold a later message), is
// the common case, and the pointer goes to the newest one left; otherwise
// (another message at an older anchor's number: the area was renumbered;
// or none left) the area is searched downwards for its anchors, and the
// pointer moves to the newest one found; with none found the area is held. A held area sends nothing and
// moves no pointer, until Set gives it a pointer anew; the export logs it
// each run, with the Set command that settles it.
//
// A missing or foreign .PNA file (the pointer file changed by another
// program, or an older version), or a damaged one (its table, where it is
// needed, no longer the one its CRC names; its entries out of order, or a
// pointer that is not 0 without its entry), means "as before": the pointer
// file's numbers are trusted. So does an entry whose anchors lie above its pointer
// (damaged: the check would move the pointer up past messages never sent),
// for that pointer alone. In the common case the pointer file keeps the very
// bytes it always had.
//
// The file, numbers little-endian:
//
//   OFFSET        SIZE  MEANING
//   0             4     "VPNA"
//   4             2     format version, 1
//   6             2     entry size, 36
//   8             4     CRC-32 of the pointer file saved with it (4000 bytes)
//   12            4     CRC-32 of the pointer file that one replaced
//   16            2     1 when there was such a file, 0 when there was none
//   18            2     0
//   20            4000  the pointer table as saved with it
//   4020 + 36 * i 36    entry i (conference numbers rising; one for
//                       every pointer that is not 0):
//     +0          2       conference number (0-999)
//     +2          2       1 held, 0 not
//     +4          4       the area (see above; 0 not known)
//     +8          2       anchors that follow (0-3)
//     +10         2       0
//     +12 + 8 * j 4       anchor j: the message's UMSGID
//     +16 + 8 * j 4       anchor j: its fingerprint
//
// It is written before the pointer file, through POINTERDIR\<bbsid>.PA$, so
// that a run stopped between the two leaves a .PNA file whose second CRC
// names the pointer file still there: its table is then the pointers. One
// whose first CRC names it goes with it; any other is foreign. The pending
// pointers of an export (reply_handover.h) are the same image.
//
// Ownership: the marks live in this module for the whole run, one per
// conference number, beside lasts (pointers.h), which it reads and moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"

constexpr int POINTER_ANCHORS = 3;
constexpr std::size_t ANCHOR_HEADER_SIZE = 20, ANCHOR_TABLE_SIZE = 4000, ANCHOR_ENTRY_SIZE = 36;

// POINTERDIR + bbsid + ".PNA".
std::string anchor_file_name();

// The area identity of a message base.
std::uint32_t area_identity(std::uint16_t type, const std::string& path);
// The area of conference conf as read_lasts() found it in AREA.DAT (0 when
// it has none, or AREA.DAT could not be read).
std::uint32_t conference_area(std::uint16_t conf);

// The image of the exchange state: lasts and the marks (as the file holds
// them). crc_before/had_before name the pointer file it replaces.
std::vector<std::uint8_t> anchor_image(std::uint32_t crc_before, bool had_before);

// Whether image is one anchor_image() makes: its header, table and entries
// whole and of their ranges, the table the one its CRC names, an entry for
// every pointer that is not 0, every anchor at or below its pointer.
bool anchor_image_whole(std::span<const std::uint8_t> image);

// read_lasts(): pnt is the pointer file as read (exists false: none), lasts
// already filled from it. pending, when given, is a pending image whose
// packet took its name: it stands in for the file. Sets lasts and the marks
// as described above, with AREA.DAT (config/areas.h) as it is now, and
// moves the import record's entries to their areas' numbers.
void load_pointer_anchors(std::span<const std::uint8_t> pnt, bool exists, const std::vector<std::uint8_t>* pending);

// write_lasts(), before the pointer file: writes the .PNA file for lasts as
// it is about to be saved, replacing pnt_before (exists false: none). 0, or
// the errno of the failure.
int save_pointer_anchors(std::span<const std::uint8_t> pnt_before, bool exists);

// With the area of conf open: whether its pointer can be trusted (see
// above), after moving it where its anchors are. skip is a message to pass
// over in the search (one just stored; 0 none). Looks once per run; false
// for a held area.
bool check_pointer(std::uint16_t conf, HAREA mh, UMSGID skip = 0);
// Whether conf is held.
bool pointer_held(std::uint16_t conf);
// Whether the number of conf's pointer names the message it stands at: this
// run has checked it against its area (or set it anew), or it has no
// anchors to check and is taken as it is.
bool pointer_checked(std::uint16_t conf);

// The pointer of conf moves up to message uid, whose fingerprint is print
// (the next message above it, as export and import move it).
void pointer_passes(std::uint16_t conf, UMSGID uid, std::uint32_t print);

// Set gave conf's pointer (lasts[conf]) anew, in the open area of identity
// area: it is no longer held, and its anchors are read from the area.
void pointer_was_set(std::uint16_t conf, std::uint32_t area, HAREA mh);

// The log line for a held conference: what is wrong and the Set command.
std::string held_text(std::uint16_t conf);
