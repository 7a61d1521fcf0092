// The FidoNet date text of a message ("15 Mar 24  14:30:00").
//
// Written into a 20-byte field, 19 characters and a NUL:
//
//   CHARS  MEANING
//   0-1    day, two digits (a day field of 0 is written as 01)
//   2      blank
//   3-5    English month abbreviation (a month field of 0 or above 12: Jan)
//   6      blank
//   7-8    year modulo 100, two digits
//   9-10   two blanks
//   11-18  HH:MM:SS, the true seconds (twice the stamp's field)
//   19     NUL
//
// The text is parsed back into a stamp only where a stored stamp cannot be
// used. Accepted, in this order: "dd Mon yy hh:mm:ss", "dd Mon yy hh:mm",
// "Www dd Mon yy hh:mm" (SEAdog) and "mm/dd/yy hh:mm:ss"; anything else gives
// 1980-01-01 00:00:00. Two-digit years 80-99 are 1980-1999, 0-79 2000-2079.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "msgapi/msgapi.h"

constexpr std::size_t FTS_DATE_SIZE = 20;

// Writes the 19 characters and the NUL into out[0..19].
void format_fts_date(SCOMBO stamp, std::uint8_t out[FTS_DATE_SIZE]);

// The stamp a date text stands for (seconds halved as stored).
SCOMBO parse_fts_date(std::string_view text);

// The text of a fixed-size string field: its bytes up to the first NUL, at
// most size bytes.
std::string_view field_text(const std::uint8_t* field, std::size_t size);
