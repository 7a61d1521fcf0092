// The message line on the status window and the log file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/video.h"
#include "screen/report.h"
#include "screen/status.h"
#include "support/harness.h"

namespace {

// The status window starts at screen row 6, so its row 9 is 6 + 9 = 15.
constexpr int ROW = 15;  // status row 9

std::string text_at(int row, int column, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(video_get(row, column + i).ch));
    return s;
}

// Each test gets both windows and an open log in its own directory. The windows hang on the
// globals wn and status, so TearDown has to undo what SetUp made.
class MessageLine : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("NO_COLOR");
        put_title();
        create_status_win();
        ASSERT_NE(status, nullptr);
        // 14 differs from the 4 that report() uses, so both a change of colour and its restoring
        // can be seen.
        status->text_attr = 14;
        ASSERT_TRUE(log_open(dir.path("vesk.log")));
    }
    void TearDown() override {
        // The log is closed here, before the member dir is destroyed along with the fixture.
        log_close();
        ScrCloseWindow(status);
        ScrCloseWindow(wn);
        // The pointers must not outlive the windows, and MessageLineWithoutWindow asserts that
        // status is null.
        status = wn = nullptr;
    }
    temp_tree dir;
};

struct line_case {
    const char* name;
    std::string text;
    unsigned flags;
    int column;                 // where the shown text starts
    std::string shown;
    std::uint8_t attr_shown;    // attribute of the shown text
    std::uint8_t attr_after;    // the window's text_attr afterwards
    bool blanked;               // the earlier text on row 9 was blanked
    std::string logged;
};

TEST_F(MessageLine, ReportsFollowTheConventionAndItsVariants) {
    const std::string long_text = std::string(40, 'a') + std::string(50, 'b');  // 90 bytes
    // The column is (80 - bytes) / 2: 28 bytes give 26, 29 give 25. "abcd\n" counts 5 bytes and
    // lands on 37, where 4 would give 38.
    const line_case cases[] = {
        {"run goes on", "Error opening AREA.DAT file!", 0, 26, "Error opening AREA.DAT file!", 4, 14, true,
         "Error opening AREA.DAT file!\n"},
        {"line feed counts for centring", "abcd\n", 0, 37, "abcd", 4, 14, true, "abcd\n\n"},
        {"run ends", "Could not initialize Max API!", REPORT_RUN_ENDS, 25, "Could not initialize Max API!", 4, 4,
         true, "Could not initialize Max API!\n"},
        {"no log, no clear, current colour", "Error opening file:HUB1.cfg",
         REPORT_NO_LOG | REPORT_NO_CLEAR | REPORT_NO_COLOR | REPORT_RUN_ENDS, 26, "Error opening file:HUB1.cfg", 14,
         14, false, ""},
        {"longer than the row is cut to 78", long_text, 0, 1, long_text.substr(0, 78), 4, 14, true,
         long_text + "\n"},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        status->text_attr = 14;
        // Fills the 78 cells between the borders, so a cell that report() blanks differs from one
        // it leaves alone.
        ScrPut(status, std::string(78, '=').c_str(), 9, 1);
        // The log grows from case to case, so only what is added after this length is compared.
        const std::string log_before = dir.read("vesk.log");

        report(c.text, c.flags);

        EXPECT_EQ(text_at(ROW, c.column, int(c.shown.size())), c.shown);
        EXPECT_EQ(video_get(ROW, c.column).attr, c.attr_shown);
        EXPECT_EQ(status->text_attr, c.attr_after);
        const char before = static_cast<char>(video_get(ROW, c.column - 1).ch);
        // For text at column 1 the cell before it is the border, which no blanking touches.
        if (c.column > 1) {
            EXPECT_EQ(before, c.blanked ? ' ' : '=');
        }
        EXPECT_EQ(video_get(ROW, 0).ch, 0xB3);   // the borders stay
        EXPECT_EQ(video_get(ROW, 79).ch, 0xB3);

        std::string expected_log = c.logged;
        // Each line feed is expected as CR LF in the file. The insert moves the line feed to at +
        // 1, so a step of 2 passes both bytes; a smaller one would find the same line feed again.
        for (std::size_t at = 0; (at = expected_log.find('\n', at)) != std::string::npos; at += 2)
            expected_log.insert(at, "\r");
        EXPECT_EQ(dir.read("vesk.log").substr(log_before.size()), expected_log);
    }
}

TEST_F(MessageLine, LogIsAppendedToAndLinesReachTheFileAtOnce) {
    log_write("Log file opened on 01/01/00 at 09:05\n");
    // Read while the log is still open, so a line held back in a buffer would fail here.
    EXPECT_EQ(dir.read("vesk.log"), "Log file opened on 01/01/00 at 09:05\r\n");
    log_close();
    EXPECT_FALSE(log_is_open());
    // This text must be absent from the final read, which also shows that reopening keeps the
    // first line.
    report("nobody logs this");  // no log open: the screen only
    ASSERT_TRUE(log_open(dir.path("vesk.log")));
    log_write("second run\n");
    EXPECT_EQ(dir.read("vesk.log"), "Log file opened on 01/01/00 at 09:05\r\nsecond run\r\n");
}

TEST(LogFile, OpenFailsForAMissingDirectoryOrAnEmptyName) {
    temp_tree dir;
    EXPECT_FALSE(log_open(dir.path("missing/vesk.log")));
    EXPECT_FALSE(log_is_open());
    EXPECT_FALSE(log_open(""));
}

TEST(MessageLineWithoutWindow, ReportStillLogs) {
    temp_tree dir;
    // A precondition, not a result: with a window open the test would not reach the case it is
    // for.
    ASSERT_EQ(status, nullptr);
    ASSERT_TRUE(log_open(dir.path("v.log")));
    report("Could not open area X");
    log_close();
    EXPECT_EQ(dir.read("v.log"), "Could not open area X\r\n");
}

}  // namespace
