// Duplicate detection against the conference's CRC file.
//
// A message is a duplicate when an entry of its conference has both its text
// CRC (over the text up to the tear line, by the conference's method) and
// the CRC-16 of its To name. The text is the one its area will give back,
// so that a rebuild finds the entry the import made; where that is less than
// the text the import handed over (a *.MSG area takes the text's leading
// kludge lines for control information), an entry of the whole text counts
// as well: earlier versions made such entries, and the CRC files they wrote
// must still catch the same messages. Each file keeps the newest `keep` entries of its
// area (CRCKEEP, 3000 unless set): the duplicate window. A missing or damaged
// file is rebuilt from the messages already in the area (the newest keep);
// a file holding more than keep entries (CRCKEEP made smaller) gives its
// newest keep, so changing the window loses no entry that still fits.
//
// Each CRC file is read once per run and its table held in memory, the file
// locked, until the run ends or the table has to make room; only then is the
// file written, once. So that a run stopped in between (killed, disk full)
// never leaves a file that misses a stored message, the file is first marked
// as being changed, before the first message of its area is stored: cut by
// one byte, to a size that is not 4 + 12k. The next run finds such a file
// damaged and rebuilds it from the area, which holds every message stored.
// A file written at the end holds exactly what rewriting it for every
// message would have left.
//
// The lock (on the open file, see dos_lock) keeps a second run on the same
// areas from writing its own table over this one's. A run waits for a lock
// only while it holds none: when the file it needs is locked, it first lets
// go of every file it holds (writing them) and of the area (whose lock the
// other run may be waiting for), then waits, at most lock_wait.
// Two runs can therefore never wait for each other. One that waits in vain
// gets busy: it must neither store the message unchecked nor drop it, so
// the message is not stored (import/packet_rest.h), for a later import.
//
// A fault of the CRC file itself (it cannot be opened, created, marked or
// written) never drops a message: the message counts as not a duplicate.
//
// The area is needed only for a rebuild; the check asks for it then
// (dupe_reporter::area), and also before it reports a fault of the file, so
// that an area that cannot be opened is reported first, as the message is
// then not stored. A duplicate found in the table needs no area at all.
//
// Ownership: `crcrecs` is run-wide, set up by crcrecs_alloc() (import.h) at
// start-up; crcrecs_save() writes and lets go of every file it holds (both
// shutdowns), crcrecs_free() releases it. The area handle an area() call
// returns is lent, never closed here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "import/crc_file.h"
#include "import/crc_window.h"
#include "msgapi/msgapi.h"

constexpr std::size_t CRC_HELD_MAX = 64;  // CRC files held at once, then the least used is let go
// The entries of all held files together: with a long window fewer files
// are held at once (never fewer than CRC_HELD_MIN), so that memory stays
// bounded (about 40 bytes an entry) whatever CRCKEEP says.
constexpr std::size_t CRC_HELD_ENTRIES = 1000000;
constexpr std::size_t CRC_HELD_MIN = 8;
constexpr auto CRC_LOCK_WAIT = std::chrono::seconds(120);  // longest wait for another run's file

// One CRC file held for the run: open, locked, its table in memory.
struct held_crc_file {
    int fd = -1;
    crc_window entries{CRCKEEP_DEFAULT};
    long size = -1;          // its size on disk
    bool marked = false;     // cut to an invalid size: being changed
    bool changed = false;    // the table differs from the file
    std::uint64_t used = 0;  // when last used (a count), for making room
};

struct crc_table {
    std::map<std::string, held_crc_file> held;  // by host path: two spellings of one file meet
    std::map<std::string, std::string> keys;    // DOS name -> host path, for names once opened
    std::chrono::milliseconds lock_wait = CRC_LOCK_WAIT;
    std::size_t hold_max = CRC_HELD_MAX;
    std::size_t keep = CRCKEEP_DEFAULT;  // the window of every file (cfg.crckeep)
    std::uint64_t uses = 0;
    // The message last found new: its file and entry, stored once the
    // message is in the base (store_crc).
    bool pending = false;
    std::string pending_key;
    std::uint32_t pending_text_crc = 0;
    std::uint32_t pending_to_crc = 0;
};
extern crc_table crcrecs;

// What one check is about.
struct dupe_query {
    std::uint8_t method = 0;      // 1 CRC-16, 2 CRC-32, other: text_crc 0
    std::string file_name;        // the CRC file (crc_file_name)
    const std::uint8_t* text = nullptr;
    std::size_t length = 0;
    // The whole text handed over, when the area gives back less of it (see
    // above); null otherwise. Matched, never stored.
    const std::uint8_t* whole_text = nullptr;
    std::size_t whole_length = 0;
    const XMSG* xmsg = nullptr;   // its to
};

// Where the check tells what it does and gets the area; the import shows
// and logs it.
class dupe_reporter {
public:
    virtual ~dupe_reporter() = default;
    // The area of the message, open (opened now if need be), or null after
    // the report that it cannot be opened.
    virtual HAREA area() = 0;
    // Closes the area if it is open (it is opened again when asked for).
    virtual void let_go_area() = 0;
    virtual void rebuild_started() = 0;
    virtual void rebuild_finished() = 0;
    virtual void duplicate_found() = 0;
    // A fault of the CRC file, with the system's error number.
    virtual void file_fault(int error) = 0;
};

enum class dupe_result {
    fresh,      // not a duplicate (also after a fault of the file): store it
    duplicate,  // drop it
    no_area,    // the area cannot be opened (reported): the message is not stored
    busy,       // another run held the file for all of lock_wait: nothing decided
};

// The text CRC of a message by method (1: CRC-16 zero-extended, 2: CRC-32,
// anything else 0) over its hashed part (find_end).
std::uint32_t text_crc_of(std::uint8_t method, const std::uint8_t* text, std::size_t length);
// CRC-16 of a To field up to its terminator (at most the field's size).
std::uint32_t to_crc_of(const byte (&to)[XMSG_TO_SIZE]);

// Fills e from the area's messages, the newest keep, oldest first, each
// whole text as the area gives it back. Numbers that cannot be opened or
// read are passed over.
void collect_area_entries(HAREA mh, std::uint8_t method, std::size_t keep, crc_entries& e);

// Looks the message up. A new message's entry is kept as pending, not yet in
// the table: it is stored only once the message is in the base.
dupe_result find_dupe(const dupe_query& q, crc_table& table, dupe_reporter& reporter);
// Before the message found new is written: marks its file as being changed
// (nothing when it is marked already or nothing is pending). A fault of the
// file is reported and its table let go; the message is written all the same.
void mark_crc(crc_table& table, dupe_reporter& reporter);
// Once the message is written: its pending entry joins the table (the
// oldest dropped beyond keep).
void store_crc(crc_table& table);
// Writes every held file whose table changed and lets go of all of them. A
// file that cannot be written is reported; it stays marked, so the next run
// rebuilds it. false when one could not be written.
bool save_crc_files(crc_table& table, dupe_reporter& reporter);

// The files held at once for a window of keep entries.
std::size_t crc_files_held_max(const crc_table& table);

// The run-wide check for the message in hand (area, cfg, run.writebuf,
// run.writepos, run.xmsg, and the control information it will be written
// with). The text is hashed from where its area will give it back
// (MsgTextReadBack), which is what a rebuild reads. mark_CRC() before the
// message is written and store_CRC() after it.
enum : int {
    CRC_NEW = 0,
    CRC_DUPLICATE = 1,  // counted and logged
    CRC_NO_AREA = -1,   // the area cannot be opened (reported)
    CRC_BUSY = -2,      // another run held the file past the wait (reported): nothing decided
};
int check_CRC(std::span<const std::uint8_t> control);
void mark_CRC();
void store_CRC();
