// The terminal painter: its output, replayed on a small VT100 model, must
// show exactly the video buffer (glyphs and the 16 PC colours), with changed
// cells only after the first paint; and a real process under a
// pseudo-terminal must leave its boxes and colours on the screen at exit.

#include "platform/dos_env.h"
#include "platform/dos_system.h"
#include "platform/video.h"
#include "platform/video_terminal.h"
#include "support/vt_model.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The SGR colour numbers a PC colour must come out as, foreground; the
// background is ten more.
constexpr int sgr_fg_of_pc[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// Checks that the model shows the buffer: every cell's glyph and colours.
void expect_shows(const vt_model& vt, const video_cell* cells, const char* when) {
    int wrong = 0;
    for (int r = 0; r < VIDEO_ROWS && wrong < 5; ++r)
        for (int c = 0; c < VIDEO_COLS && wrong < 5; ++c) {
            const video_cell& want = cells[r * VIDEO_COLS + c];
            const auto& got = vt.at(r, c);
            int fg = sgr_fg_of_pc[want.attr & 0x0F], bg = sgr_fg_of_pc[want.attr >> 4] + 10;
            if (got.glyph != cp437_utf8(want.ch) || got.fg != fg || got.bg != bg) {
                ++wrong;
                ADD_FAILURE() << when << ": cell " << r << "," << c << " shows '" << got.glyph << "' " << got.fg
                              << ";" << got.bg << ", buffer has " << int(want.ch) << " attr " << int(want.attr);
            }
        }
}

// A screen with a style 2 box, text and a cell of every attribute.
void fill_sample(video_cell* cells) {
    for (int p = 0; p < VIDEO_ROWS * VIDEO_COLS; ++p) cells[p] = video_cell{};
    auto put = [&](int r, int c, std::uint8_t ch, std::uint8_t attr) { cells[r * 80 + c] = {ch, attr}; };
    for (int c = 1; c < 79; ++c) {
        put(2, c, 0xCD, 0x1F);
        put(10, c, 0xCD, 0x1F);
    }
    for (int r = 3; r < 10; ++r) {
        put(r, 0, 0xB3, 0x1F);
        put(r, 79, 0xB3, 0x1F);
    }
    put(2, 0, 0xD5, 0x1F);
    put(2, 79, 0xB8, 0x1F);
    put(10, 0, 0xD4, 0x1F);
    put(10, 79, 0xBE, 0x1F);
    const char* text = "Host BBS: HUB1 \xFE";
    for (int i = 0; text[i]; ++i) put(4, 2 + i, static_cast<std::uint8_t>(text[i]), 0x1E);
    for (int a = 0; a < 256; ++a) put(12 + a / 80, a % 80, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a));
}

TEST(TerminalPainter, FirstPaintShowsTheWholeBuffer) {
    video_cell cells[VIDEO_ROWS * VIDEO_COLS];
    fill_sample(cells);
    terminal_painter painter;
    std::string out;
    painter.render(cells, 18, 0, false, false, 25, 80, out);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "starts by clearing the normal screen";
    vt_model vt;
    vt.feed(out);
    EXPECT_EQ(vt.unexpected, "");
    expect_shows(vt, cells, "first paint");
    EXPECT_EQ(vt.row, 18);
    EXPECT_EQ(vt.col, 0);
}

TEST(TerminalPainter, LaterPaintsSendOnlyChangedCells) {
    video_cell cells[VIDEO_ROWS * VIDEO_COLS];
    fill_sample(cells);
    terminal_painter painter;
    vt_model vt;
    std::string out;
    painter.render(cells, 0, 0, false, false, 25, 80, out);
    vt.feed(out);

    // Nothing changed: only the cursor is placed.
    out.clear();
    painter.render(cells, 18, 0, false, false, 25, 80, out);
    EXPECT_EQ(out, "\x1b[19;1H");

    // One field rewritten: a handful of bytes, not a screen.
    const char* count = "Messages: 1234";
    for (int i = 0; count[i]; ++i) cells[6 * 80 + 2 + i] = {static_cast<std::uint8_t>(count[i]), 0x0E};
    cells[24 * 80 + 79] = {0xFE, 0x4F};  // the last cell
    out.clear();
    painter.render(cells, 18, 0, false, false, 25, 80, out);
    EXPECT_LT(out.size(), 60u) << out;
    vt.feed(out);
    EXPECT_EQ(vt.unexpected, "");
    expect_shows(vt, cells, "after a change");

    // The final paint resets the colours for whatever runs next.
    out.clear();
    painter.render(cells, 18, 0, false, true, 25, 80, out);
    EXPECT_EQ(out, "\x1b[0m\x1b[19;1H");
}

TEST(TerminalPainter, ASmallerTerminalGetsWhatFitsAndMonochromeGetsNoColour) {
    video_cell cells[VIDEO_ROWS * VIDEO_COLS];
    fill_sample(cells);
    terminal_painter painter;
    std::string out;
    painter.render(cells, 18, 0, false, false, 10, 40, out);
    vt_model small(10, 40);
    small.feed(out);
    EXPECT_EQ(small.unexpected, "");
    EXPECT_EQ(small.at(2, 0).glyph, "\u2552");
    EXPECT_EQ(small.at(2, 39).glyph, "\u2550");
    EXPECT_EQ(small.row, 9);  // the cursor clipped to the terminal

    // A size change repaints everything.
    out.clear();
    painter.render(cells, 18, 0, true, false, 25, 80, out);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
    vt_model mono;
    mono.feed(out);
    EXPECT_EQ(mono.unexpected, "");
    EXPECT_EQ(mono.at(4, 2).glyph, "H");
    for (const auto& c : mono.grid) {
        ASSERT_EQ(c.fg, -1);
        ASSERT_EQ(c.bg, -1);
    }
}

TEST(TerminalPainter, SgrForEveryPcColour) {
    EXPECT_EQ(sgr_for_attr(0x07), "\x1b[37;40m");
    EXPECT_EQ(sgr_for_attr(0x0E), "\x1b[93;40m");
    EXPECT_EQ(sgr_for_attr(0x1F), "\x1b[97;44m");
    EXPECT_EQ(sgr_for_attr(0x4E), "\x1b[93;41m");
    EXPECT_EQ(sgr_for_attr(0x70), "\x1b[30;47m");
    EXPECT_EQ(sgr_for_attr(0x8C), "\x1b[91;100m");
    EXPECT_EQ(sgr_for_attr(0x36), "\x1b[33;46m");
}

// A whole process on a pseudo-terminal: video_init takes the terminal, the
// standard handles go to the null device, a child program prints, the
// program draws and ends through std::exit. The terminal must show the
// buffer with the cursor at row 18, and nothing printed by the program's
// stdio or by the child.
TEST(TerminalPainter, AProcessOnAPseudoTerminalLeavesItsScreen) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    std::fflush(nullptr);
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) GTEST_SKIP() << "no pseudo-terminal here: errno " << errno;
    if (pid == 0) {
        ::unsetenv("NO_COLOR");
        ::unsetenv("COMSPEC");
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_CTYPE");
        ::setenv("LANG", "C.UTF-8", 1);  // box lines as UTF-8
        ::setenv("TERM", "xterm", 1);
        video_init();
        keep_original_stdout();
        video_set_mode(3);
        video_cell cells[VIDEO_ROWS * VIDEO_COLS];
        fill_sample(cells);
        for (int p = 0; p < 1000; ++p) video_store(p, cells[p].ch, cells[p].attr);
        redirect_std_to_null();
        std::printf("STDIO-LEAK\n");
        std::fflush(stdout);
        int r = dos_system("echo CHILD-LEAK; echo CHILD-LEAK >&2");
        for (int p = 1000; p < 2000; ++p) video_store(p, cells[p].ch, cells[p].attr);
        video_set_cursor(18, 0);
        std::exit(r == 0 ? 0 : 1);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t got = ::read(master, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EIO once the child is gone
        out.append(buf, static_cast<std::size_t>(got));
    }
    ::close(master);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(out.find("LEAK"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos) << "no alternate screen";
    vt_model vt;
    vt.feed(out);
    EXPECT_EQ(vt.unexpected, "");
    video_cell cells[VIDEO_ROWS * VIDEO_COLS];
    fill_sample(cells);
    expect_shows(vt, cells, "after exit");
    EXPECT_EQ(vt.row, 18);
    EXPECT_EQ(vt.col, 0);
    EXPECT_EQ(vt.fg, -1) << "colours reset at the end";
    EXPECT_EQ(out.substr(out.size() - 11), "\x1b[0m\x1b[19;1H");
}

}  // namespace
