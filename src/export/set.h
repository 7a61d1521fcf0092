// The Set command: moves export pointers so that the next export sends the
// given number of newest messages (again). Ends the run; never returns.
//
// parameter1 is a conference number or a word starting with "a"/"A" (every
// configured conference, from the highest record of AREA.DAT down);
// parameter2 the number of messages. Both are read as decimal numbers the
// way strtol reads them (text without digits reads as 0).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "msgapi/msgapi.h"

[[noreturn]] void reset_pointers(const std::string& parameter1, const std::string& parameter2);

// The pointer that makes the count newest messages of the open area new
// again: the UMSGID of the message below them, 0 when the area holds no
// more than count messages (the whole area again); the highest UMSGID for a
// count of 0 or less (nothing again).
UMSGID pointer_below_newest(HAREA h, std::int32_t count);

// Resets the pointer of conference conf with pointer_below_newest(), so
// that count messages are new again. A conference number that has no pointer (negative, 1000 or
// more) or no record in AREA.DAT is reported and changes nothing; so is an
// area that cannot be opened. The area is not locked.
// Returns 1 when the pointer was set, else 0.
// REQUIRES: handle open on AREA.DAT, record_length that of its first record
// (not 0), record at least 1120 bytes (it receives the area's record).
int do_conf(std::int32_t conf, std::int32_t count, int handle, std::uint16_t record_length,
            std::span<std::uint8_t> record);
