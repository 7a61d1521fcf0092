// The terminal painter (see video_terminal.h).

#include "platform/video_terminal.h"

#include <algorithm>
#include <cstdio>

namespace {

// PC colour numbers (blue is 1, red 4) to ANSI ones (red is 1, blue 4).
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_cup(std::string& out, int row, int column) {
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
    out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string sgr_for_attr(std::uint8_t attr) {
    // Bit 3 picks the bright foreground and bit 7 the bright background, never blinking. Attribute
    // 0x1E gives 90 + 3 and 40 + 4, so "\x1b[93;44m".
    int fg = ((attr & 0x08) ? 90 : 30) + ansi_of_pc[attr & 0x07];
    int bg = ((attr & 0x80) ? 100 : 40) + ansi_of_pc[(attr >> 4) & 0x07];
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dm", fg, bg);
    return std::string(buf, static_cast<std::size_t>(n));
}

void terminal_painter::render(const video_cell* cells, int cursor_row, int cursor_column,
                              bool monochrome, bool final, int rows, int cols, std::string& out) {
    if (rows <= 0) rows = VIDEO_ROWS;
    if (cols <= 0) cols = VIDEO_COLS;
    // A monochrome switch must void the shadow too: monochrome passes skip cells whose attribute
    // alone changed, so the shadow's attributes may be stale by then.
    if (valid_ && (rows != rows_ || cols != cols_ || monochrome != shadow_mono_)) valid_ = false;
    if (!valid_) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        attr_ = -1;
        rows_ = rows;
        cols_ = cols;
        shadow_mono_ = monochrome;
    }
    const int shown_rows = std::min(rows, VIDEO_ROWS);
    const int shown_cols = std::min(cols, VIDEO_COLS);

    // Starting at -1 forces a cursor move before the first cell sent. After that, neighbouring
    // changed cells in a row follow each other without one.
    int at_row = -1, at_col = -1;  // where the terminal's cursor is after our output
    for (int r = 0; r < shown_rows; ++r) {
        for (int c = 0; c < shown_cols; ++c) {
            const video_cell& cell = cells[r * VIDEO_COLS + c];
            video_cell& seen = shadow_[r * VIDEO_COLS + c];
            if (valid_ && seen.ch == cell.ch && (seen.attr == cell.attr || monochrome)) continue;
            if (r != at_row || c != at_col) append_cup(out, r, c);
            int want = monochrome ? 0x07 : cell.attr;
            if (want != attr_) {
                out += monochrome ? std::string("\x1b[0m") : sgr_for_attr(cell.attr);
                attr_ = want;
            }
            if (ascii_) out += cp437_ascii(cell.ch);
            else out += cp437_utf8(cell.ch);
            seen = cell;
            at_row = r;
            at_col = c + 1;  // past the last column the terminal waits to wrap: never reused
        }
    }
    valid_ = true;
    // Forgetting attr_ along with the reset makes a later render send its colours again instead of
    // relying on those just dropped.
    if (final) {
        out += "\x1b[0m";
        attr_ = -1;
    }
    int cr = std::clamp(cursor_row, 0, shown_rows - 1);
    int cc = std::clamp(cursor_column, 0, shown_cols - 1);
    // With no cell sent, at_row is still -1, so the cursor is placed even when nothing changed.
    // After a cell in column 79, at_col is 80 while cc is at most 79, so a move is sent there too.
    if (cr != at_row || cc != at_col || at_col >= shown_cols) append_cup(out, cr, cc);
}

std::string plain_lines(const video_cell* cells, bool ascii) {
    std::string rows[VIDEO_ROWS];
    // On a blank screen these values stay 25 and -1, so the last loop does not run and the result
    // is empty.
    int first = VIDEO_ROWS, last = -1;
    for (int r = 0; r < VIDEO_ROWS; ++r) {
        const video_cell* row = cells + r * VIDEO_COLS;
        // The trimming looks at characters alone, so trailing blanks with a coloured background go
        // as well.
        int end = VIDEO_COLS;
        while (end > 0 && (row[end - 1].ch == ' ' || row[end - 1].ch == 0)) --end;
        for (int c = 0; c < end; ++c) {
            if (ascii) rows[r] += cp437_ascii(row[c].ch);
            else rows[r] += cp437_utf8(row[c].ch);
        }
        // Blank rows between first and last stay empty strings and come out as bare line feeds,
        // which keeps the vertical spacing.
        if (end > 0) {
            first = std::min(first, r);
            last = r;
        }
    }
    std::string out;
    for (int r = first; r <= last; ++r) out += rows[r] + "\n";
    return out;
}
