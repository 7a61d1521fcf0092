// The message-base header of an imported message.
//
// make_header() fills exactly these XMSG fields from the decoded QWK header,
// the system's address and the clock: attr (no bits), from, to and subj
// (copied, zero-filled, then mix_case; a whole value from a hub that speaks
// QWKE is stored as given, up to 35 characters of a name and 71 of a
// subject), orig (MSG_ADDR), dest (0:0/0.0),
// date_written (the QWK date and time) and date_arrived (now). Every other
// field keeps what the record held, which for the run-wide `run.xmsg` is
// zero throughout the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "msgapi/msgapi.h"
#include "platform/dos_env.h"

struct qwk_header;
struct fido_addr;

// Lower-cases the letters, raises the first character and every character
// that follows a blank at positions length down to 1 (a blank at position 0
// raises nothing). Only a-z and A-Z change. Bytes past the span count as NUL.
void mix_case(std::span<std::uint8_t> text, std::size_t length);

// The DOS stamp of a QWK date "MM/DD/YY" and time "HH:MM": each two-character
// group read as a decimal number; years (year - 80) mod 128, month mod 16,
// day mod 32, hours mod 32, minutes mod 64, seconds 0. Missing characters
// read as no digits.
SCOMBO qwk_date_written(std::string_view date, std::string_view time);

// The DOS stamp of a clock reading (seconds halved).
SCOMBO dos_stamp(const dos_clock& now);

// Fills the fields listed above into x.
void make_header(const qwk_header& q, const fido_addr& addr, const dos_clock& now, XMSG& x);
