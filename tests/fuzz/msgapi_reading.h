// What the message-base fuzz targets do with an area once it is open: read
// every message through the API the way the import and the export do, and
// append one; and the whole round both targets run on a base.
//
// Ownership: the area handle stays the caller's; every message handle
// opened here is closed here.
#pragma once

#include <cstdint>
#include <string>

#include "msgapi/msgapi.h"

// The most messages read from one base, so that a header claiming billions
// costs no more than a large base.
constexpr dword FUZZ_READ_LIMIT = 300;

// Reads the header, the text (whole and from its middle) and the control
// information of every message 1 .. min(high, FUZZ_READ_LIMIT), and maps
// each number to its UMSGID and back.
void read_every_message(HAREA area);

// The message that append_message() writes.
struct appended_message {
    std::string text = "A message appended to whatever the base held.\r";
    std::string ctrl = "\x01MSGID: 1:2/3 12345678";
};

// Locks the area, creates a message and writes it with its header, text and
// control information; true when every call succeeded.
bool append_message(HAREA area, const appended_message& m);

// Whether the area's highest message has the appended message's text.
bool highest_is(HAREA area, const appended_message& m);

// The round of both message-base targets on the base at path (of type,
// MSGTYPE_ECHO added when option bit 0 is set): open it, read every message,
// with option bit 1 kill message number options >> 2 under the lock, append
// one, close, and open it again to read everything once more. Aborts when
// an append that succeeded is not the highest message afterwards.
void exercise_base(const std::string& path, word type, std::uint8_t options);
