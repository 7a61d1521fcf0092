// DOOR.ID: what the software that made a hub's packet says about itself and
// what it accepts in a reply packet.
//
// The file is text, one setting a line, "KEY = value" (the blanks around "="
// optional, keys in any case), some settings a bare word:
//
//   DOOR = SYNCHRONET              the program that made the packet
//   VERSION = 3.19                 its version
//   SYSTEM = Synchronet BBS        the BBS software behind it
//   CONTROLNAME = SBBS             the user that reads control messages
//   CONTROLTYPE = ADD              a command the control user takes (repeats:
//   CONTROLTYPE = DROP             ADD, DROP, REQUEST, RESET ...)
//   RECEIPT                        return receipts are understood
//   MIXEDCASE = YES                names may be sent in their own case
//   FIDOTAG = YES                  FidoNet-style tear and origin lines wanted
//
// What the file does not say has the default of the record below. The
// control name defaults to "SBBS": the hubs of today's QWK networks run
// Synchronet, whose control user is SBBS, and a hub that sent no DOOR.ID can
// be addressed by no other name.
//
// A control name is at most 8 characters on every real system, and it
// becomes the To of the control messages of a reply packet. A CONTROLNAME
// that is empty, longer than CONTROL_NAME_LEN or holds a control byte is
// therefore refused whole, never cut: cutting would make a name the hub
// never gave. The record then keeps the default and says why in
// control_name_refused. The last CONTROLNAME line decides.
//
// The other values are cleaned (hub_text.h): control bytes become blanks and
// each is cut to DOOR_VALUE_ROOM. Keys the reader does not know are passed
// over; a value of MIXEDCASE, FIDOTAG or RECEIPT that is neither YES nor NO
// leaves the default and is noted. At most DOOR_ID_MAX_BYTES of a file are
// read; a real one is a few hundred bytes.
//
// parse_door_id() is a pure function of the bytes; reading a file is the
// caller's (hub_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr std::size_t DOOR_ID_MAX_BYTES = 16384;
constexpr std::size_t CONTROL_NAME_LEN = 8;
constexpr std::size_t DOOR_VALUE_ROOM = 64;
constexpr std::size_t CONTROL_TYPE_LEN = 16;  // each CONTROLTYPE, in capitals
constexpr std::size_t CONTROL_TYPES_MAX = 32;
constexpr const char DEFAULT_CONTROL_NAME[] = "SBBS";

struct door_id {
    bool present = false;   // there was a file (the loader sets it; parse_door_id does too)
    std::string door;       // DOOR, "" when not given
    std::string version;    // VERSION
    std::string system;     // SYSTEM
    std::string control_name = DEFAULT_CONTROL_NAME;  // 1-8 bytes, no control byte
    bool control_name_given = false;   // a CONTROLNAME line was taken
    std::string control_name_refused;  // why the last CONTROLNAME line was not, "" when none was refused
    std::vector<std::string> control_types;  // CONTROLTYPE values in capitals, each once, in order
    bool receipt = false;     // RECEIPT
    bool mixed_case = false;  // MIXEDCASE = YES
    bool fido_tag = false;    // FIDOTAG = YES
    bool cut = false;         // the file was longer than DOOR_ID_MAX_BYTES
    std::vector<std::string> notes;  // what was odd, in the program's words (hub_text.h)
};

// Reads the bytes of a DOOR.ID (see above). Any bytes give a record.
door_id parse_door_id(std::span<const std::uint8_t> bytes);
