// The BBS's area files and conference routing.
//
// AREA.DAT holds one fixed-length record per area; a conference number is the
// record's position. Area.Ndx maps area names to record offsets. Both belong
// to the BBS and are only read here. Area.Ndx is read anew on every call.
// getconf, which runs for every imported message, keeps a copy of AREA.DAT
// while the file is unchanged and looks at the file at most every 100 ms, so
// an edit made during a run counts for the messages from then on.
//
// getconf(n) opens and locks the area of conference number n and leaves it in
// `area.mh`; the caller closes it with MsgCloseArea. At most one area is open.
// It is findconf(n), which finds the area's record, then openconf(), which
// opens the area found: an import opens an area only for a message it will
// store.
#pragma once

#include <cstdint>
#include <string>

#include "msgapi/msgapi.h"

constexpr std::uint16_t NO_CONFERENCE = 1001;  // a hub conference no area carries
constexpr int MAX_CONFERENCES = 1000;          // conference numbers 0-999 usable

// The area in hand, shared by import, export and Set.
struct area_state {
    std::uint16_t cur_conf = 0;
    std::uint16_t hub_conf = 0;
    std::string area_path;   // message path of the open area (DOS text)
    std::string area_name;   // at most 39 characters, 24 once shown
    std::uint16_t area_type = 0;  // the message-base type word of its record
    HAREA mh = nullptr;
    int open_error = 0;      // errno of the last openconf() that failed
};
extern area_state area;

// Conference number of the area named name (case-blind, at most 10 bytes
// compared, last entry wins), or -1. Ends the run through close_shop2 when
// Area.Ndx or AREA.DAT cannot be opened. Uses `confdatafile`.
int rd_idx(const std::string& name);

// Routing: the lowest conference number 0-999 whose conf_hub equals hub_conf,
// or NO_CONFERENCE.
std::uint16_t route_conf(std::uint16_t hub_conf);

// Opens and locks the area of conference n: 1 on success (area.mh,
// area.area_path, area.area_name set, status fields 1 and 2 shown), 0 after a
// report on the message line and in the log.
int getconf(std::uint16_t n);
// Finds the area of conference n: 1 with area.area_path, area.area_name and
// area.area_type set and status fields 1 and 2 shown, no area open; 0 after
// the report of getconf.
int findconf(std::uint16_t n);
// Opens and locks the area findconf found: 1 with area.mh set, 0 after the
// report "Could not open area" (area.open_error then says why).
int openconf();
// Why an area failed, as the log says it: the system's text for errno e, or,
// where the message-base library refused by itself with no system error
// behind it (a base it could open only for reading, one it finds damaged or
// full), its own reason (msgapierr).
std::string area_failure_reason(int e);

// One AREA.DAT record as the program reads it.
struct area_record {
    std::uint8_t id[4] = {};
    std::uint16_t record_length = 0;
    std::uint16_t type = 0;
    std::string path;   // offset 50, at most 120 bytes
    std::string name;   // offset 170, at most 39 characters taken
};

// The AREA.DAT record of conference n as findconf reads it (from the same
// kept copy), reporting nothing and opening no area. Uses `confdatafile`.
enum class area_lookup {
    found,
    cannot_open,  // AREA.DAT cannot be opened
    bad_id,       // its first record lacks the identity, or has length 0
    too_high,     // no record at n * record length
};
area_lookup read_conference_record(std::uint16_t n, area_record& out);

// Drops the kept copy of AREA.DAT: the next lookup reads the file. For a
// program that rewrites AREA.DAT more often than the look interval (a test,
// a fuzz target between two inputs), whose edits must count at once.
void forget_area_dat();
