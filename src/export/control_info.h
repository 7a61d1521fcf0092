// Reading a message's control information (its FidoNet kludges) on export.
//
// The message-base library hands the control information over as one
// buffer of items, each introduced by 0x01 (^A), with no line ends between
// them, ended by a NUL (or by the buffer's end: Squish gives the stored bytes
// raw). An item is a keyword, a colon, blanks and the value:
//
//   01 "MSGID: 1:234/56 1a2b3c4d" 01 "REPLY: <7703.gen@hub.example>" 01 "TZUTC: -0500" 00
//
// The buffer is the BBS's, written by any message reader or tosser, so it is
// read defensively: nothing beyond the span is touched, an item without the
// colon is no item of that keyword, and a value ends at the next ^A, NUL,
// CR or LF.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The value of the first item "KEY: value" (blanks after the colon skipped,
// trailing blanks cut), or nothing when the buffer has no such item or its
// value is empty. Keywords are compared exactly (they are upper case by
// convention).
std::optional<std::string> control_item(std::span<const std::uint8_t> ctrl, std::string_view key);

// A TZUTC value as minutes east of UTC: "hhmm" east, "-hhmm" west ("+hhmm"
// is read too), hh 0 to 23 and mm 0 to 59. Nothing for any other text.
std::optional<int> tzutc_minutes(std::string_view value);
