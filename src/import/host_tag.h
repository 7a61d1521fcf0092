// The host tag line and the SEEN-BY line added to an imported text.
//
// The text is buf[0 .. length), lines ending in carriage returns, usually
// followed by the blanks that filled the last QWK block. Bytes at and past
// `length` are not part of the text and read as NUL. Both additions change
// the text in place and move `length`; the buffer grows when they need more
// room, so no text is cut for its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// " \376 Vesk-Max 1.00 \376 " (with the program's version, platform/program_version.h):
// the program's own mark before the host tag.
extern const std::string program_mark;

// The tag-line test at position x: 0 when the two characters at x are not a
// tag opening ("PC", " *" or a blank and 0xFE), 1 when only the opening
// matched, 2 when a known tag or origin line follows (x + 3: "Ori", "PC",
// "el", "Meg"; "Net" at x + 4 or x + 5).
int tag_line_test(const std::vector<std::uint8_t>& buf, std::size_t length, std::size_t x);

// Appends the host tag line (program mark, host tag text, carriage return)
// after the message's tear line, or after a tear line it adds; adds nothing
// when the end of the text already holds a recognised tag or origin line.
void add_hosttag(std::vector<std::uint8_t>& buf, std::size_t& length, std::string_view hosttag);

// Cuts trailing blanks and NULs (never the first character) and appends the
// SEEN-BY line. Returns the new length.
std::size_t add_seenby(std::vector<std::uint8_t>& buf, std::size_t length, std::string_view seenby_line);
