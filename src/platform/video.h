// The PC text screen: an in-memory video buffer and its terminal painter.
//
// The window library writes into an 80 x 25 buffer of cells, each a code page
// 437 character and an attribute byte (background in the high four bits,
// foreground in the low four), as the PC's text video buffer holds them.
//
// When standard output is a terminal at start-up, video_init() keeps a handle
// of its own to it, and changed cells are painted there with VT100/ANSI
// sequences: code page 437 shown as UTF-8 (as ASCII where the locale's
// character set is not UTF-8), the 16 PC colours, no alternate screen. A
// terminal that cannot move its cursor (TERM=dumb; terminal_caps.h) gets no
// painting, only the screen's rows as plain lines when the process ends. Painting is coalesced (at most one paint per short interval, plus a
// final one), so it never dominates a run. When the process ends, on every
// path including std::exit, a last paint leaves the picture in place with the
// cursor where the program put it, and with VESK_SCREEN_DUMP=FILE the buffer
// is written to FILE: 25 lines of 80 characters (UTF-8), then 25 lines of 160
// hex digits (upper case, two per cell), the attribute of each cell. Every line
// ends with a line feed.
//
// The first paint clears the terminal's (normal) screen; from then on only
// the cells that changed are sent, and the colours are reset at the end.
// Pending changes are also painted before a child program runs (dos_system),
// so the screen is current while the program waits. A monochrome adapter is
// painted without colours. One thread only; the buffer is the process's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int VIDEO_ROWS = 25;
constexpr int VIDEO_COLS = 80;

struct video_cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
};

// Takes the terminal handle (if standard output is a terminal) and registers
// the end-of-process paint and dump (VESK_SCREEN_DUMP is read here). Call
// once, first thing in main; later calls do nothing. Without it the buffer
// works but nothing is painted or dumped.
void video_init();

// Blanks the rectangle, both corners included, with spaces of the attribute
// (BIOS scroll-up with AL = 0). Coordinates outside the screen are clipped.
void video_clear(int top, int left, int bottom, int right, std::uint8_t attr);
// Stores one cell by its linear position row * 80 + column; positions past the
// last cell are ignored (the buffer is one run of cells, as on the PC).
void video_store(int position, std::uint8_t ch, std::uint8_t attr);
// The same for the n characters of text from position on, one after the
// other (a field of the status window, rewritten for every message).
void video_store_run(int position, const char* text, std::size_t n, std::uint8_t attr);
video_cell video_get(int row, int column);

// The cursor as the program placed it (not tested against the screen; the
// painter shows it clipped to the screen).
void video_set_cursor(int row, int column);
void video_get_cursor(int& row, int& column);

// Video mode: 3 is 80 x 25 colour text, 7 monochrome. Setting a mode (its low
// byte is kept) blanks the screen with attribute 7 and homes the cursor, as
// the BIOS does. The adapter counts as monochrome (mode 7) when NO_COLOR is set
// and not empty.
void video_set_mode(int mode);
int video_get_mode();
bool video_monochrome();

// Paints pending changes now (normally done by the coalescing timer and at
// exit; tests and the shutdown call it directly).
void video_flush();

// The Unicode text of a code page 437 byte, as UTF-8 (0x00 shows as a blank).
const char* cp437_utf8(std::uint8_t ch);
// Its likeness in one ASCII character, for a terminal whose character set is
// not UTF-8: "+", "-", "|" and "=" for box lines, letters without accents.
char cp437_ascii(std::uint8_t ch);

// The screen as the dump writes it (tests use it in-process).
std::string video_dump_text();
