// The title window and the status window.
//
// `wn` (rows 0-5) shows the program's name, version and build date; `status`
// (rows 6-16) holds the nine labelled status fields, the totals line (row 7)
// and the message line (row 9, see report.h). The run driver draws both once
// at start-up; the windows stay on the screen after the process ends.
//
// Ownership: both windows belong to this module from put_title /
// create_status_win until the process ends (or until the configuration
// reader closes them on its missing-file path and sets them to null). Every
// function here accepts a null window and then draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/window.h"

extern ScrWindow* wn;      // the title window
extern ScrWindow* status;  // the status window

constexpr int STATUS_FIELDS = 9;
constexpr std::size_t STATUS_CUT = 24;  // fields 1 and 6 keep this many characters

// The build stamp in the forms "Aug 02 1993" and "22:31:01", from the
// compiler's date and time (whose day is padded with a blank).
std::string build_date();
std::string build_time();

// Sets text mode 3 and draws the title window into `wn`.
void put_title();
// Writes the four centred title lines into the window.
void show_title(const ScrWindow* window);
// Creates and draws the status window into `status` with its nine labels.
void create_status_win();

// Writes a value into status field 0-8: a non-zero attr becomes the window's
// text_attr from now on; the field's value area is blanked in the background
// colour; the value is written from the field's first value column (a longer
// value runs on to the right). For fields 1 and 6 a text of more than 24
// characters is cut to 24 in the caller's own string, which stays cut, also
// when the window is null. A field number outside 0-8 changes nothing.
void put_win(ScrWindow* window, std::string& text, int field, std::uint8_t attr);
// The same for a NUL-terminated char buffer, cut in place.
void put_win(ScrWindow* window, char* text, int field, std::uint8_t attr);
// The same for a value the caller does not keep (a number, a literal): the
// shown text is cut, the caller's text cannot be. The const char* form keeps
// string literals away from the in-place cut.
void put_win(ScrWindow* window, std::string_view text, int field, std::uint8_t attr);
void put_win(ScrWindow* window, const char* text, int field, std::uint8_t attr);

// The totals line: the text on row 7 of the status window, centred like the
// message line by its byte count (a trailing line feed counts but takes no
// cell), in the current text_attr, without blanking first.
void put_totals(const std::string& text);

// Puts the cursor at the start of screen row 18, two rows below the status
// window's bottom border. Every end of a run calls it last, the early exits
// of start-up included, so that whatever the shell prints next appears below
// the windows instead of over them.
void cursor_below_windows();

// Column at which a row-centred text starts: (80 - bytes) / 2, computed as an
// unsigned 16-bit value and kept to 8 bits.
std::uint8_t centred_column(std::size_t bytes);
