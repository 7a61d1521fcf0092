// The terminal painter behind video.h: turns the video buffer into VT100/ANSI
// output, changed cells only.
//
// The painter remembers what the terminal shows (a shadow of the buffer) and
// where its cursor and colours are, and renders only the difference. The
// first render, and any after the terminal changed size, clears the terminal
// (the normal screen; no alternate screen) and paints every cell. Cells the
// terminal has no room for are left out. Colours are the 16 PC colours as SGR
// 30-37/90-97 and 40-47/100-107; a monochrome adapter gets no colours at all.
// Glyphs are code page 437 as UTF-8, or its ASCII likeness for a terminal
// whose character set is not UTF-8 (terminal_caps.h).
//
// A terminal that cannot move its cursor gets no painting: plain_lines()
// gives the screen's rows as lines of text, for the end of the run.
//
// terminal_painter holds no handle: render() returns the bytes, and the video
// module writes them to the handle it owns.
#pragma once

#include "platform/video.h"

#include <string>

class terminal_painter {
public:
    // Appends to out what brings the terminal (rows x cols, as the terminal
    // reports them; 0 means unknown and counts as 80 x 25) from the shadow to
    // the buffer, then places the cursor at (cursor_row, cursor_column). With
    // final, the colours are reset last so that whatever runs next starts
    // from the terminal's own.
    void render(const video_cell* cells, int cursor_row, int cursor_column, bool monochrome,
                bool final, int rows, int cols, std::string& out);

    // Forgets the shadow: the next render paints everything.
    void invalidate() { valid_ = false; }

    // ASCII glyphs instead of UTF-8 from the next render on.
    void set_ascii(bool ascii) {
        if (ascii != ascii_) valid_ = false;
        ascii_ = ascii;
    }

private:
    video_cell shadow_[VIDEO_ROWS * VIDEO_COLS];
    bool valid_ = false;
    bool shadow_mono_ = false;
    bool ascii_ = false;
    int rows_ = 0, cols_ = 0;  // the terminal size the shadow was painted for
    int attr_ = -1;            // the terminal's current SGR state as a PC attribute, -1 unknown
};

// The SGR sequence for a PC attribute in colour, "\x1b[FG;BGm".
std::string sgr_for_attr(std::uint8_t attr);

// The rows of the screen as lines of text, no colours and no control
// sequences: blanks at the end of a row left out, and the empty rows above
// the first row and below the last one that hold anything. Each line ends in
// a line feed.
std::string plain_lines(const video_cell* cells, bool ascii);
