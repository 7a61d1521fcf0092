// Duplicate detection against the conference's CRC file.
//
// A message is a duplicate when an entry of its conference has both its text
// CRC (over the text up to the tear line, by the conference's method) and
// the CRC-16 of its To name. The table `crcrecs` holds the entries of one
// conference's file; it is read from the file only when the conference
// changes, and every new entry rewrites the whole file, so disk and memory
// always agree. A missing, damaged or over-full file is rebuilt from the
// messages already in the area (the newest 3000).
//
// A fault of the CRC file itself (it cannot be opened, created or written)
// never drops a message: the message counts as not a duplicate.
//
// Ownership: `crcrecs` is run-wide, reserved by crcrecs_alloc() (import.h) at
// start-up and released by crcrecs_free(), which also closes the files it
// keeps open. An open area handle is lent by the caller for the rebuild and
// never closed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "import/crc_file.h"
#include "import/crc_open_files.h"
#include "msgapi/msgapi.h"

constexpr int NO_CRC_CONF = -1;  // no conference's file is loaded
constexpr std::size_t CRC_PARKED_MAX = 64;  // tables of other conferences kept

// The table of a CRC file that is not in hand, kept with the size the file
// had, so that coming back to it needs no read while the file is unchanged.
struct parked_crc_table {
    crc_entries entries;
    long file_size = -1;
};

struct crc_table {
    crc_entries entries;          // crcrecs and num_crcs
    int last_conf = NO_CRC_CONF;  // the conference whose file the table holds
    std::string file_key;         // that file as the host names it
    long file_size = -1;          // that file's size as last read or written
    // Parked by file, not by conference: conferences whose areas share one
    // CRC file share its table, so coming back to one of them never brings
    // back a state of the file older than the other's last rewrite (a full
    // file keeps its size when it changes).
    std::map<std::string, parked_crc_table> parked;
    // The entry of the message last found new, not yet in the file: it is
    // saved only once the message itself is in the base (store_crc).
    bool pending = false;
    std::uint32_t pending_text_crc = 0;
    std::uint32_t pending_to_crc = 0;
    // The file as the check opened it, kept open for the save that follows
    // the message's write (-1: none), so that the save opens nothing.
    int pending_fd = -1;
    // The CRC files no check holds, kept open for the next messages.
    crc_open_files open_files;
};
extern crc_table crcrecs;

// What one check is about.
struct dupe_query {
    int conf = 0;                 // conference number
    std::uint8_t method = 0;      // 1 CRC-16, 2 CRC-32, other: text_crc 0
    std::string file_name;        // the CRC file (crc_file_name)
    HAREA mh = nullptr;           // the open area, for a rebuild
    const std::uint8_t* text = nullptr;
    std::size_t length = 0;
    const XMSG* xmsg = nullptr;   // its to (and subj for the report)
};

// Where the check tells what it does; the import shows and logs it.
class dupe_reporter {
public:
    virtual ~dupe_reporter() = default;
    virtual void rebuild_started() = 0;
    virtual void rebuild_finished() = 0;
    virtual void duplicate_found() = 0;
    // A fault of the CRC file, with the system's error number.
    virtual void file_fault(int error) = 0;
};

// The text CRC of a message by method (1: CRC-16 zero-extended, 2: CRC-32,
// anything else 0) over its hashed part (find_end).
std::uint32_t text_crc_of(std::uint8_t method, const std::uint8_t* text, std::size_t length);
// CRC-16 of a To field up to its terminator (at most the field's size).
std::uint32_t to_crc_of(const byte (&to)[XMSG_TO_SIZE]);

// Fills e from the area's messages, the newest 3000, oldest first, each text
// read up to 15,000 bytes. Numbers that cannot be opened or read are passed
// over.
void collect_area_entries(HAREA mh, std::uint8_t method, crc_entries& e);

// Empties the file at path, fills it (and table) from the area and returns it
// open for reading and writing, or -1 with errno when the file cannot be
// written. REQUIRES: path is not open.
int rebuild_crc(std::uint8_t method, const std::string& path, HAREA mh, crc_table& table);

// 1 when the message is a duplicate; 0 when it is not, also after a fault of
// the file. A new message's entry is kept in the table as pending, not yet
// saved: were it saved before the message is written, a run stopped in
// between (killed, disk full) would leave an entry for a message the base
// never got, and the next delivery of it would be dropped as a duplicate.
int find_dupe(const dupe_query& q, crc_table& table, dupe_reporter& reporter);
// Saves the pending entry of q's conference to its file (nothing when none
// is pending). A fault of the file is reported; the message stays written.
void store_crc(const dupe_query& q, crc_table& table, dupe_reporter& reporter);
// Both in one step, for callers with nothing to write in between.
int check_crc(const dupe_query& q, crc_table& table, dupe_reporter& reporter);

// The run-wide check for the message in hand: area, cfg, run.writebuf,
// run.writepos, run.xmsg; counts and logs duplicates. store_CRC() saves the
// entry once the message is written.
int check_CRC();
void store_CRC();
