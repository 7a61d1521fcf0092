// CONTROL.DAT: the hub's description of itself, of the node the packet is
// for, and of the conferences the node can reach.
//
// The file is text, one item a line:
//
//   LINE     MEANING
//   1        the hub's BBS name
//   2        its city
//   3        its phone number
//   4        its sysop
//   5        "serial,BBSID": a registration number, then the hub's BBS ID
//   6        the date and time the packet was made, as the hub writes it
//   7        the user name the packet is for: for a node, the name the hub
//            knows it by (its QWK ID)
//   8        blank, or a menu name
//   9        0
//   10       the count of messages in the packet
//   11       the highest conference index: the count of conferences less one
//   12, 13   a conference: its number, then its name; as many pairs as line
//            11 promises
//   then     the names of the packet's welcome (HELLO), news and goodbye
//            files; some writers leave them out
//
// Everything in it comes from the remote system and is only a hint, so the
// reader bounds and checks every part and gives a record for any bytes:
// - At most CONTROL_DAT_MAX_BYTES are read (a list of 10,000 conferences
//   takes about 300 KB); the rest of a larger file is not, and `cut` says so.
// - Lines end at CR LF, LF or CR; a Ctrl-Z ends the file (hub_text.h). A
//   missing line is an empty one.
// - Every value is cleaned: control bytes and NULs become blanks, blanks at
//   both ends go, and each is cut to CONTROL_VALUE_ROOM (the user name to 25,
//   the room of a message header's name field).
// - Line 5 without a comma, or without a line 5 at all, gives no BBS ID; a
//   BBS ID longer than 8 characters is refused (none), never cut to another.
// - The conference list: a count on line 11 that is not a number from 0 to
//   65535 is noted, and the list then runs as long as its number lines are
//   numbers. A number line that is not a number ends the list early (what
//   follows is taken as the file names), so a count that promises more pairs
//   than the file holds lists those there are. A number outside 0-65535
//   passes its pair over; a number listed again keeps its first name. So the
//   list holds each 16-bit number at most once, in the file's order.
// Every such case adds a note (hub_text.h) and loses only what it names.
//
// parse_control_dat() is a pure function of the bytes; reading a file is the
// caller's (hub_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr std::size_t CONTROL_DAT_MAX_BYTES = 1024 * 1024;
constexpr std::size_t CONTROL_VALUE_ROOM = 80;
constexpr std::size_t CONTROL_USER_NAME_ROOM = 25;
constexpr std::size_t CONTROL_BBS_ID_LEN = 8;

struct control_conference {
    std::uint16_t number = 0;
    std::string name;  // may be empty
};

struct control_dat {
    bool present = false;  // there was a file
    std::string bbs_name, city, phone, sysop;  // lines 1-4
    std::string serial;                        // line 5 before the comma
    std::string bbs_id;                        // line 5 after it; "" when none or refused
    std::string date;                          // line 6 as written
    std::string user_name;                     // line 7
    std::optional<std::uint32_t> message_count;  // line 10, when a number
    std::optional<std::uint16_t> highest_index;  // line 11, when a number 0-65535
    std::vector<control_conference> conferences;
    std::string hello, news, goodbye;  // the file names after the list, "" when none
    bool cut = false;  // the file was longer than CONTROL_DAT_MAX_BYTES
    std::vector<std::string> notes;  // what was odd, in the program's words (hub_text.h)
};

// Reads the bytes of a CONTROL.DAT (see above). Any bytes give a record.
control_dat parse_control_dat(std::span<const std::uint8_t> bytes);
