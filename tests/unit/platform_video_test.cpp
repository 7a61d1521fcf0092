// The video buffer: cells, blanking, the cursor, the mode, and the screen
// dump written at process end.

#include "platform/video.h"
#include "support/harness.h"
#include "support/scoped_env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Each test starts from mode 3, which blanks the buffer and homes the cursor. The buffer is
// process-wide state behind free functions, so without this a test would see cells left by the one
// before.
class Video : public ::testing::Test {
protected:
    void SetUp() override { video_set_mode(3); }
    static std::string row_text(int row) {
        std::string s;
        for (int c = 0; c < VIDEO_COLS; ++c) s += static_cast<char>(video_get(row, c).ch);
        return s;
    }
};

TEST_F(Video, SettingAModeBlanksAndHomes) {
    // Position 500 is row 6, column 20 (6 * 80 + 20). A cell and the cursor are disturbed first,
    // so the test passes only if setting the mode really resets both, even when that mode is
    // already in force.
    video_store(500, 'X', 0x4F);
    video_set_cursor(18, 5);
    video_set_mode(3);
    for (int r = 0; r < VIDEO_ROWS; ++r)
        for (int c = 0; c < VIDEO_COLS; ++c) {
            ASSERT_EQ(video_get(r, c).ch, ' ');
            ASSERT_EQ(video_get(r, c).attr, 0x07);
        }
    // -1 is no valid place, so a getter that left its reference arguments alone would fail the
    // checks below.
    int row = -1, col = -1;
    video_get_cursor(row, col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
}

TEST_F(Video, StoresByLinearPosition) {
    // A position is row * 80 + column, so 9 * 80 + 40 = 760 lands in row 9, column 40, and 1999 is
    // the last cell. 2000, -1 and 1 << 20 lie outside the buffer and must leave every cell
    // unmarked.
    struct {
        int position;
        int row, column;  // -1: ignored
    } cases[] = {{0, 0, 0}, {79, 0, 79}, {80, 1, 0}, {9 * 80 + 40, 9, 40}, {1999, 24, 79},
                 {2000, -1, -1}, {-1, -1, -1}, {1 << 20, -1, -1}};
    for (const auto& c : cases) {
        // Blanked again for each case, since the mark of the previous case would otherwise be
        // counted too.
        video_set_mode(3);
        video_store(c.position, 0xCD, 0x1E);
        // The whole screen is scanned, not just the expected cell, so a store that wraps round or
        // hits a second cell is noticed as well.
        int marked = 0;
        for (int r = 0; r < VIDEO_ROWS; ++r)
            for (int col = 0; col < VIDEO_COLS; ++col)
                if (video_get(r, col).ch == 0xCD) {
                    ++marked;
                    EXPECT_EQ(r, c.row) << c.position;
                    EXPECT_EQ(col, c.column) << c.position;
                    EXPECT_EQ(video_get(r, col).attr, 0x1E);
                }
        EXPECT_EQ(marked, c.row < 0 ? 0 : 1) << c.position;
    }
    EXPECT_EQ(video_get(25, 0).ch, ' ');  // outside: a blank default cell
    EXPECT_EQ(video_get(0, -1).attr, 0x07);
}

TEST_F(Video, ClearBlanksTheClippedRectangle) {
    // All four edges are inclusive and are clipped to the screen: {23, 78, 30, 90} becomes rows 23
    // to 24 and columns 78 to 79, four cells.
    struct {
        int top, left, bottom, right;
        int r0, c0, r1, c1;  // expected blanked area
    } cases[] = {
        {2, 3, 4, 10, 2, 3, 4, 10},
        {9, 1, 9, 78, 9, 1, 9, 78},
        {-5, -5, 1, 1, 0, 0, 1, 1},
        {23, 78, 30, 90, 23, 78, 24, 79},
        {0, 0, 24, 79, 0, 0, 24, 79},
    };
    for (const auto& c : cases) {
        // All 2000 cells get a known character and attribute, so a cell outside the rectangle must
        // prove that it kept both.
        for (int p = 0; p < VIDEO_ROWS * VIDEO_COLS; ++p) video_store(p, 'x', 0x07);
        video_clear(c.top, c.left, c.bottom, c.right, 0x17);
        for (int r = 0; r < VIDEO_ROWS; ++r)
            for (int col = 0; col < VIDEO_COLS; ++col) {
                bool inside = r >= c.r0 && r <= c.r1 && col >= c.c0 && col <= c.c1;
                video_cell cell = video_get(r, col);
                ASSERT_EQ(cell.ch, inside ? ' ' : 'x') << r << "," << col;
                ASSERT_EQ(cell.attr, inside ? 0x17 : 0x07) << r << "," << col;
            }
    }
    // The last table case blanked the full screen, so an x is put back at row 4, column 4. A clear
    // that swapped reversed corners instead of treating them as empty would wipe it.
    video_store(4 * 80 + 4, 'x', 0x07);
    video_clear(5, 5, 4, 4, 0x70);  // empty rectangle: nothing
    EXPECT_EQ(video_get(4, 4).ch, 'x');
}

TEST_F(Video, CursorAndMode) {
    video_set_cursor(18, 0);
    int row, col;
    video_get_cursor(row, col);
    EXPECT_EQ(row, 18);
    EXPECT_EQ(col, 0);

    // An empty NO_COLOR counts the same as an unset one; any of the non-empty values here turns a
    // request for mode 3 into mode 7. A request for 0x103 reads back as 3, its low byte.
    struct {
        const char* no_color;
        int set_mode;
        int mode;
    } cases[] = {{nullptr, 3, 3}, {"", 3, 3}, {"1", 3, 7}, {"yes", 3, 7}, {nullptr, 7, 7}, {nullptr, 0x103, 3}};
    for (const auto& c : cases) {
        // The variable has to be in place before video_set_mode, because the mode that call
        // settles on depends on it.
        scoped_env env("NO_COLOR", c.no_color);
        video_set_mode(c.set_mode);
        EXPECT_EQ(video_get_mode(), c.mode) << (c.no_color ? c.no_color : "(unset)") << " " << c.set_mode;
        // Monochrome follows the variable and not the mode number: with NO_COLOR unset, mode 7
        // still reports false.
        EXPECT_EQ(video_monochrome(), c.no_color != nullptr && *c.no_color != '\0');
    }
}

TEST_F(Video, DumpTextHoldsCharactersThenAttributes) {
    // Attribute 0 everywhere makes the attribute half of the dump all zeros, so the few cells
    // stored below stand out.
    video_clear(0, 0, 24, 79, 0x00);
    const char* text = "\xD5\xCD\xB8 Host BBS: HUB1 \xFE";
    // Twenty one-byte characters go to row 9 from column 2. In the dump the box and block
    // characters become UTF-8, so that line has more bytes than columns.
    for (int i = 0; text[i]; ++i) video_store(9 * 80 + 2 + i, static_cast<std::uint8_t>(text[i]), 0x1E);
    video_store(1999, 0x00, 0xF1);

    std::istringstream in(video_dump_text());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[9], "  \u2552\u2550\u2555 Host BBS: HUB1 \u25A0" + std::string(80 - 2 - 20, ' '));
    EXPECT_EQ(lines[24], std::string(80, ' '));  // 0x00 shows as a blank
    EXPECT_EQ(lines[0], std::string(80, ' '));
    EXPECT_EQ(lines[25], std::string(160, '0'));
    // Two untouched cells give 4 digits, the 20 stored cells give 40, and the remaining 58 cells
    // give 116 zeros.
    EXPECT_EQ(lines[25 + 9], "0000" + repeat("1E", 20) + std::string(160 - 4 - 40, '0'));
    EXPECT_EQ(lines[49], std::string(158, '0') + "F1");
}

// std::exit from deep inside a run, in a child process, still leaves the
// dump (the exit handler registered by video_init writes it).
[[noreturn]] void end_run_from_deep_inside(int depth) {
    // Called with 20, this stacks 21 calls before the exit. None of them returns, which is what
    // the noreturn attribute promises.
    if (depth > 0) end_run_from_deep_inside(depth - 1);
    std::exit(3);
}

TEST_F(Video, DumpIsWrittenWhenTheProcessEnds) {
    temp_tree dir;
    const std::string dump = dir.path("screen.txt");
    // One pass exits with 3 from deep in the call stack, the other with 0 after the variable has
    // been removed. The dump is deleted at the end of each pass, so the second cannot pass on the
    // file of the first.
    for (bool by_exit : {true, false}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Both paths of the child end in std::exit. If it fell through, it would go on with the
        // loop and the remaining tests as a second test process.
        if (pid == 0) {
            ::setenv("VESK_SCREEN_DUMP", dump.c_str(), 1);
            video_init();
            video_set_mode(3);
            video_clear(0, 0, 24, 79, 0x1F);
            for (int i = 0; i < 5; ++i) video_store(17 * 80 + i, "Done!"[i], 0x4E);
            video_set_cursor(18, 0);
            if (by_exit) end_run_from_deep_inside(20);
            ::unsetenv("VESK_SCREEN_DUMP");  // read at video_init: changing it later does not matter
            std::exit(0);
        }
        int status = 0;
        // Waiting for the child guarantees that its exit handlers have run before the dump is
        // read.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), by_exit ? 3 : 0);
        std::istringstream in(dir.read("screen.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 50u);
        EXPECT_EQ(lines[17], "Done!" + std::string(75, ' '));
        // Twelve digits are six cells: the five of "Done!" in 4E and the first one after them,
        // still in the 1F of the clear.
        EXPECT_EQ(lines[25 + 17].substr(0, 12), "4E4E4E4E4E1F");
        EXPECT_EQ(lines[25], repeat("1F", 80));
        ::unlink(dump.c_str());
    }
}

}  // namespace
