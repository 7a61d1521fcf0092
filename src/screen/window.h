// The text window library: boxed windows and text on the 80 x 25 screen.
//
// Text and box lines go straight into the video buffer (platform/video.h),
// two bytes per cell; blanking, the video mode and the cursor go through the
// buffer's BIOS-like services. Nothing is clipped or tested against the
// screen: a text that runs past column 79 goes on in column 0 of the next row,
// because the buffer is one run of cells, and cells past the last one are
// dropped by the buffer.
//
// On a monochrome adapter (video mode 7) every cell that ScrPut, ScrPutS and
// ScrPutBox write gets attribute 7, whatever attribute was asked for;
// ScrClear always blanks with the attribute it is given.
//
// Ownership: ScrCreateWindow returns a window that the caller owns until it
// hands it to ScrCloseWindow. Closing only releases memory; the picture stays.
#pragma once

#include <cstdint>
#include <memory>

struct ScrWindow {
    std::unique_ptr<std::uint8_t[]> buffer;  // window-owned storage; nothing here fills it
    // The border's own cells, set by ScrPutWindow. Positions given to ScrPut
    // count from the top-left border corner, so (1, 1) is the first inside cell.
    std::uint16_t top = 0;
    std::uint16_t left = 0;
    std::uint16_t bottom = 0;
    std::uint16_t right = 0;
    std::uint8_t border_attr = 0;
    // Attribute of text written into the window; its background half also
    // colours the blanked inside. Callers change it between writes.
    std::uint8_t text_attr = 0;

    ScrWindow() = default;
    ScrWindow(const ScrWindow&) = delete;
    ScrWindow& operator=(const ScrWindow&) = delete;
};

struct ScrMode {
    std::uint16_t mode = 0;
    std::uint16_t columns = 0;
    std::uint16_t page = 0;
};

// Box styles: 0 single, 1 double, 2 double horizontal with single vertical,
// 3 single horizontal with double vertical lines.
constexpr int SCR_STYLES = 4;

// Colours 0-15. border_attr = border background * 16 + border foreground,
// text_attr likewise, each kept to 8 bits. Null when memory is exhausted.
ScrWindow* ScrCreateWindow(int border_fg, int border_bg, int text_fg, int text_bg);

// Blanks the rectangle (border cells included) in the window's background
// with a black foreground, boxes it in border_attr and records it in the
// window. Returns 0. REQUIRES: bottom > top, right > left.
int ScrPutWindow(ScrWindow* window, int top, int left, int bottom, int right, int style);

// Releases the window's buffer and the window (null is accepted).
void ScrCloseWindow(ScrWindow* window);

// Writes the NUL-terminated text in the window's text_attr, starting at the
// cell (row, column) relative to the window's top-left corner. Line feeds are
// skipped and take no cell.
void ScrPut(const ScrWindow* window, const char* text, std::uint8_t row, std::uint8_t column);

// Writes the text at (row, column) of the screen with the given attribute.
// Line feeds are stored like any other byte.
void ScrPutS(const char* text, std::uint8_t attr, std::uint8_t row, std::uint8_t column);

// Draws the style's box on the rectangle's outer cells; the inside is not
// touched. A style outside 0-3 draws nothing.
// REQUIRES: bottom > top, right > left.
void ScrPutBox(int top, int left, int bottom, int right, int style, int attr);

// Blanks the rectangle, both corners included, with spaces of the attribute.
void ScrClear(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right, std::uint8_t attr);

void ScrGetMode(ScrMode& mode);
// Sets the video mode named by the low byte of mode.mode (the screen clears).
void ScrSetMode(const ScrMode& mode);

// Places the hardware cursor (display page 0).
void set_cursor(int row, int column);
