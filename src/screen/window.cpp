// The text window library on the video buffer.
#include "screen/window.h"

#include <cstring>
#include <new>

#include "platform/video.h"

namespace {

// Code page 437 line characters of one box style.
struct box_chars {
    std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

// ScrPutBox indexes this table with the style number itself, so the order of the rows is part of
// the interface: style 2 must stay the row that pairs horizontal 0xCD with vertical 0xB3.
constexpr box_chars box_styles[SCR_STYLES] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},  // single
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},  // double
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},  // double horizontal, single vertical
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},  // single horizontal, double vertical
};

constexpr int MONO_MODE = 7;
constexpr std::uint8_t MONO_ATTR = 0x07;

// The attribute a text or box write really stores: a monochrome adapter
// shows everything light grey on black. Asked once per write, as the PC
// program located the buffer once per write.
std::uint8_t cell_attr(std::uint8_t wanted) { return video_get_mode() == MONO_MODE ? MONO_ATTR : wanted; }

// Gives a cell number, not a byte offset. Row 2, column 5 is 165, and row 0, column 85 is 85, the
// same cell as row 1, column 5.
int position(int row, int column) { return row * VIDEO_COLS + column; }

// The buffer drops cells past its end; a cell before its start is dropped here.
void store(int pos, std::uint8_t ch, std::uint8_t attr) {
    // Negative positions can come from ScrPutBox, whose coordinates are plain ints. Only the sum
    // is tested: row 0, column -1 is dropped, but row 1, column -1 is cell 79, the end of row 0.
    if (pos >= 0) video_store(pos, ch, attr);
}

void put_run(int pos, const char* text, std::uint8_t attr, bool skip_line_feeds) {
    if (text == nullptr) return;
    // A run between line feeds at a time.
    for (const char* p = text; *p != '\0';) {
        const std::size_t n = skip_line_feeds ? std::strcspn(p, "\n") : std::strlen(p);
        if (n > 0) video_store_run(pos, p, n, attr);
        pos += static_cast<int>(n);
        p += n;
        if (*p == '\n') ++p;
    }
}

void put_row(int row, int left, int right, std::uint8_t first, std::uint8_t middle, std::uint8_t last,
             std::uint8_t attr) {
    store(position(row, left), first, attr);
    for (int column = left + 1; column < right; ++column) store(position(row, column), middle, attr);
    store(position(row, right), last, attr);
}

}  // namespace

ScrWindow* ScrCreateWindow(int border_fg, int border_bg, int text_fg, int text_bg) {
    ScrWindow* window = new (std::nothrow) ScrWindow;
    if (window == nullptr) return nullptr;
    // The background goes into the high four bits: foreground 15 on background 1 gives 0x1F.
    window->border_attr = static_cast<std::uint8_t>(border_bg * 16 + border_fg);
    window->text_attr = static_cast<std::uint8_t>(text_bg * 16 + text_fg);
    return window;
}

int ScrPutWindow(ScrWindow* window, int top, int left, int bottom, int right, int style) {
    if (window == nullptr) return 0;
    // Must come before ScrPutBox, since it blanks the border cells too and would wipe a box
    // already drawn. The mask keeps only the background half: 0x1E blanks with 0x10.
    ScrClear(static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(bottom),
             static_cast<std::uint8_t>(right), window->text_attr & 0xF0);
    ScrPutBox(top, left, bottom, right, style, window->border_attr);
    // Recorded even when the style is out of range and no box was drawn. ScrPut takes its origin
    // from top and left, so text follows the window's latest place.
    window->top = static_cast<std::uint16_t>(top);
    window->left = static_cast<std::uint16_t>(left);
    window->bottom = static_cast<std::uint16_t>(bottom);
    window->right = static_cast<std::uint16_t>(right);
    return 0;
}

void ScrCloseWindow(ScrWindow* window) { delete window; }

void ScrPut(const ScrWindow* window, const char* text, std::uint8_t row, std::uint8_t column) {
    if (window == nullptr) return;
    // With the window at row 5, column 10, the inside cell (1, 1) is row 6, column 11, cell 491.
    put_run(position(window->top + row, window->left + column), text, cell_attr(window->text_attr), true);
}

void ScrPutS(const char* text, std::uint8_t attr, std::uint8_t row, std::uint8_t column) {
    put_run(position(row, column), text, cell_attr(attr), false);
}

void ScrPutBox(int top, int left, int bottom, int right, int style, int attr) {
    if (style < 0 || style >= SCR_STYLES) return;
    const box_chars& box = box_styles[style];
    const std::uint8_t a = cell_attr(static_cast<std::uint8_t>(attr));
    put_row(top, left, right, box.top_left, box.horizontal, box.top_right, a);
    // The corners belong to the two put_row calls, so only the rows strictly between get sides:
    // top 2 and bottom 5 give rows 3 and 4.
    for (int row = top + 1; row < bottom; ++row) {
        store(position(row, left), box.vertical, a);
        store(position(row, right), box.vertical, a);
    }
    put_row(bottom, left, right, box.bottom_left, box.horizontal, box.bottom_right, a);
}

void ScrClear(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right, std::uint8_t attr) {
    video_clear(top, left, bottom, right, attr);
}

void ScrGetMode(ScrMode& mode) {
    mode.mode = static_cast<std::uint16_t>(video_get_mode());
    mode.columns = VIDEO_COLS;
    mode.page = 0;
}

// Columns and page are ignored, so a ScrMode filled by ScrGetMode can be passed back as it is.
void ScrSetMode(const ScrMode& mode) { video_set_mode(mode.mode & 0xFF); }

void set_cursor(int row, int column) { video_set_cursor(row, column); }
