// The import record: which messages above an area's export pointer came
// from the hub, so that export passes over them.
//
// Import leaves the pointer where it is when local messages above it are
// still to go (moving it would pass over them for good), so what it stores
// above the pointer must be named somewhere else: here. And the pointer file
// is saved only at the end of a run, so a run stopped before that, or a
// pointer file that cannot be written, must not make the next export send
// the imported messages back. The record is written ahead of every store:
//
//   1. "about to store": the conference, the area's highest UMSGID before the
//      store and the fingerprint of the message as it will be stored;
//   2. the message is stored;
//   3. "stored": the conference, the message's UMSGID and fingerprint.
//
// An entry names a message by its fingerprint, not by its number: export
// passes over a message above the pointer only when an entry of its area
// holds the message's fingerprint. A number is not a message: the sysop
// may delete the stored message and the next local post take its number,
// or purge and renumber the area. So an entry matches the message of its
// fingerprint wherever it now is (and then takes that message's number),
// and a message of another fingerprint at its number goes to the hub. An
// "about to store" entry that a stopped run left matches so too; one that
// no message above the pointer matches once an export has seen them all
// names a store that never happened, and goes. (A rerun that finds only
// duplicates stores nothing and learns nothing; the entry of the stopped
// run still says it.) Entries that the saved pointer has passed are dropped
// when the pointers are saved, once this run has checked that pointer
// against its area (pointer_checked(), pointer_anchors.h): the number of one
// not checked may name a message the sysop deleted since, whose number a
// message from the hub has taken. In the common case nothing is left and
// the file is removed.
//
// Each entry also names its area (area_identity(), pointer_anchors.h), so
// that it stays with its area when AREA.DAT is reordered; read_lasts()
// gives each entry the area's number as it is now.
//
// The file POINTERDIR + bbsid + ".IMP", all numbers little-endian:
//
//   OFFSET      SIZE  MEANING
//   0           4     "VIMP"
//   4           2     format version, 2
//   6           2     entry size, 16
//   8 + 16 * i  2     entry i: conference number (0-999)
//   10 + 16 * i 2     kind: 1 about to store, 2 stored (completes the entry
//                     before it, a kind 1 of the same conference), 3 stored
//                     (on its own, as the record is rewritten)
//   12 + 16 * i 4     kind 1: the area's highest UMSGID before the store;
//                     kinds 2 and 3: the stored message's UMSGID
//   16 + 16 * i 4     the message's fingerprint (message_print)
//   20 + 16 * i 4     the area (0: not known)
//
// A file of version 1 (entries of 12 bytes, without the area) is read as
// entries whose area is not known, and rewritten as version 2 before the
// first append.
//
// Entries are appended; a file cut inside an entry (a run stopped during the
// append) counts up to its last whole entry, and the next append cuts the
// rest off first; one cut inside the header holds no entry. A file that
// starts with no header of either version is none this program wrote: it is
// logged as damaged and read as empty, and the next write replaces it. The
// record is the exchange state of one hub and is used only under that hub's
// run lock (run_lock.h).
//
// Ownership: the entries live in this module for the whole run; the file
// handle used for appends is kept open from the first append to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "msgapi/msgapi.h"

// The record's name: POINTERDIR + bbsid + ".IMP".
std::string import_record_name();

// Loads the record (a missing file is an empty record). Called with the
// pointers by read_lasts().
void read_import_record();

// read_lasts(), once AREA.DAT is read: gives each entry whose area is known
// the number area_now says that area has now (area_now[k]: the area of
// conference k, 0 none), its own where that still holds, else the lowest
// such; an entry whose area has no number now goes.
void place_import_entries(std::span<const std::uint32_t> area_now);

// The fingerprint of a message as the message-base library gives it back:
// from, to and subject up to their first NUL, bytes below 0x20 as blanks; the
// text up to its first NUL, without its lines that start with ^A, without
// "AREA:" lines in the block of such lines at the top, and without CR, LF and
// 0x8D bytes (a *.MSG base hands that block back as control information,
// not as text).
std::uint32_t message_print(const XMSG& x, std::span<const std::uint8_t> text);
// The fingerprint of message n of the open area, read whole; 0 when it
// cannot be read.
std::uint32_t message_print_at(HAREA mh, dword n);

// Import, with the area locked: the entry of step 1. false with errno when
// it cannot be written; the message must not be stored then.
[[nodiscard]] bool record_store_ahead(std::uint16_t conf, UMSGID top, std::uint32_t print);
// Import: the entry of step 3, for the message just stored. It is held back
// and goes into the file with the next entry, in the same write, or when the
// run ends (close_import_record): a run stopped before leaves the entry of
// step 1, which the export settles as above. false with errno when an entry
// held back before it cannot be written (the entry of step 1 still names
// the message).
[[nodiscard]] bool record_stored(std::uint16_t conf, UMSGID uid, std::uint32_t print);

// The end of a run, either way: writes the entry held back, if any, and
// closes the file. A failure to write it is left for the export to settle.
void close_import_record();

// Import: whether the pointer of conf follows the message stored above top
// (the highest UMSGID below it), as it always did: when no message above
// the pointer waits to go, or the conference is never exported (READONLY),
// and the pointer is not held (pointer_anchors.h). Otherwise the pointer
// stays and the record alone keeps the message from the hub.
bool import_moves_pointer(std::uint16_t conf, UMSGID top);

// Export: whether message uid of conf, of fingerprint print, came from the
// hub. An entry of another number that matches takes uid as its number, so
// that the saved pointers drop it once they pass it.
bool was_imported(std::uint16_t conf, UMSGID uid, std::uint32_t print);
// Whether an entry of conf holds the fingerprint (a message of it came from
// the hub, stored above the pointer).
bool import_record_holds(std::uint16_t conf, std::uint32_t print);
// Export: every message above conf's pointer has been asked about; an
// "about to store" entry none of them matched names no message, and goes.
void export_saw_all(std::uint16_t conf);

// Set: conf's pointer was set anew, so what export sends from there is the
// newest messages, whatever their origin, as ever.
void forget_imports(std::uint16_t conf);

// After the pointers were saved: rewrites the record without the entries
// that the saved pointers (lasts) have passed, of pointers checked in this
// run, and without those settled; removes it when nothing is left, and with
// it a replacement that a stopped run left unrenamed. false with errno when
// the rewrite fails: the old file stays, and with it entries that Set meant
// to forget (which would keep those messages from going), so the caller
// reports the failure.
[[nodiscard]] bool compact_import_record();

// Entry codec (see the table above), for the record and its tests.
struct import_entry {
    std::uint16_t conf = 0;
    std::uint16_t kind = 0;
    std::uint32_t uid = 0;
    std::uint32_t print = 0;
    std::uint32_t area = 0;
};
constexpr std::uint16_t IMPORT_AHEAD = 1, IMPORT_STORED = 2, IMPORT_KEPT = 3;
constexpr std::size_t IMPORT_HEADER_SIZE = 8, IMPORT_ENTRY_SIZE = 16, IMPORT_ENTRY_SIZE_V1 = 12;
void encode_import_entry(const import_entry& e, std::span<std::uint8_t, IMPORT_ENTRY_SIZE> out);
import_entry decode_import_entry(std::span<const std::uint8_t, IMPORT_ENTRY_SIZE> in);
