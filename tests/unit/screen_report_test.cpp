// The message line on the status window and the log file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/video.h"
#include "screen/report.h"
#include "screen/status.h"
#include "support/harness.h"
#include "support/scoped_env.h"

namespace {

// Row 9 of the status window lies on row 15 of the screen. ScrPut and report count in the window,
// video_get on the screen.
constexpr int ROW = 15;  // status row 9

// Takes the characters of the cells and leaves out their colours, which the tests compare
// separately.
std::string text_at(int row, int column, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(video_get(row, column + i).ch));
    return s;
}

// Gives each test a status window and an open, empty log. status and wn are globals, so what SetUp
// makes has to be undone in TearDown before another test runs.
class MessageLine : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("NO_COLOR");
        put_title();
        create_status_win();
        // A fatal failure in SetUp returns at once and keeps the test body from running, so the
        // pointer is not used below when it is null.
        ASSERT_NE(status, nullptr);
        status->text_attr = 14;
        ASSERT_TRUE(log_open(dir.path("vesk.log")));
    }
    // Runs before the fixture's members are destroyed, so the log is closed while its directory is
    // still there.
    void TearDown() override {
        log_close();
        ScrCloseWindow(status);
        ScrCloseWindow(wn);
        // The pointers must not outlive the windows: MessageLineWithoutWindow runs in the same
        // process and demands that status is null.
        status = wn = nullptr;
    }
    temp_tree dir;
};

struct line_case {
    const char* name;
    std::string text;
    unsigned flags;
    // Centred text starts at (80 - length) / 2, rounded down: 28 characters give 26, 29 give 25.
    // Text of 78 or more starts at column 1, right beside the border.
    int column;                 // where the shown text starts
    std::string shown;
    std::uint8_t attr_shown;    // attribute of the shown text
    // Goes back to 14 after a normal report, but stays at the report's colour 4 when
    // REPORT_RUN_ENDS is set.
    std::uint8_t attr_after;    // the window's text_attr afterwards
    bool blanked;               // the earlier text on row 9 was blanked
    // Written with plain line feeds; the loop at the end of the test turns them into CR LF. report
    // adds a line end of its own, so "abcd\n" is logged with two.
    std::string logged;
};

TEST_F(MessageLine, ReportsFollowTheConventionAndItsVariants) {
    const std::string long_text = std::string(40, 'a') + std::string(50, 'b');  // 90 bytes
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
        // The case with REPORT_RUN_ENDS leaves the attribute at 4, so it is set again before each
        // case.
        status->text_attr = 14;
        // Fills the row between the borders, so the cell left of the message tells whether report
        // blanked the row: a blank if it did, "=" if not.
        ScrPut(status, std::string(78, '=').c_str(), 9, 1);
        // The log grows through the cases, so only what comes after this length belongs to the
        // current one.
        const std::string log_before = dir.read("vesk.log");

        report(c.text, c.flags);

        EXPECT_EQ(text_at(ROW, c.column, int(c.shown.size())), c.shown);
        EXPECT_EQ(video_get(ROW, c.column).attr, c.attr_shown);
        EXPECT_EQ(status->text_attr, c.attr_after);
        const char before = static_cast<char>(video_get(ROW, c.column - 1).ch);
        // At column 1 the cell to the left is the border, which tells nothing about blanking.
        if (c.column > 1) {
            EXPECT_EQ(before, c.blanked ? ' ' : '=');
        }
        EXPECT_EQ(video_get(ROW, 0).ch, 0xB3);   // the borders stay
        EXPECT_EQ(video_get(ROW, 79).ch, 0xB3);

        std::string expected_log = c.logged;
        // Inserting the CR moves the line feed one place on, so the search goes on two places
        // further. With "abcd\n\n" it finds 4, then 6, and gives "abcd\r\n\r\n"; a step of one
        // would find the same line feed again.
        for (std::size_t at = 0; (at = expected_log.find('\n', at)) != std::string::npos; at += 2)
            expected_log.insert(at, "\r");
        EXPECT_EQ(dir.read("vesk.log").substr(log_before.size()), expected_log);
    }
}

// The file is read while the log is still open, so the line must have been written out and not be
// waiting in a buffer.
TEST_F(MessageLine, LogIsAppendedToAndLinesReachTheFileAtOnce) {
    log_write("Log file opened on 01/01/00 at 09:05\n");
    EXPECT_EQ(dir.read("vesk.log"), "Log file opened on 01/01/00 at 09:05\r\n");
    log_close();
    EXPECT_FALSE(log_is_open());
    // The last comparison also shows that this line was not kept back and written when the log was
    // opened again.
    report("nobody logs this");  // no log open: the screen only
    ASSERT_TRUE(log_open(dir.path("vesk.log")));
    log_write("second run\n");
    EXPECT_EQ(dir.read("vesk.log"), "Log file opened on 01/01/00 at 09:05\r\nsecond run\r\n");
}

// The lines of log_write_soon wait for the next line, for a full buffer or
// for the end, and keep their place among the others.
TEST_F(MessageLine, SoonLinesWaitAndKeepTheirPlace) {
    log_write_soon("Duplicate message found\n");
    log_write_soon("Conference 1, To: A\n");
    EXPECT_EQ(dir.read("vesk.log"), "");
    log_write("next\n");
    EXPECT_EQ(dir.read("vesk.log"), "Duplicate message found\r\nConference 1, To: A\r\nnext\r\n");
    const std::size_t before = dir.read("vesk.log").size();
    // With its line feed the line takes 100 bytes in the buffer, and 101 in the file, where a CR
    // is added.
    const std::string line(99, 'x');
    std::size_t held = 0;
    // Stops just before the line that would reach the limit. Were LOG_SOON_BYTES 1000, nine lines
    // (900 bytes) would be held and the tenth, bringing it to 1000, would send them out.
    while ((held + 1) * (line.size() + 1) < LOG_SOON_BYTES) {
        log_write_soon(line + "\n");
        ++held;
    }
    EXPECT_EQ(dir.read("vesk.log").size(), before);
    log_write_soon(line + "\n");  // the buffer is full: all of it goes
    const std::size_t full = before + (held + 1) * (line.size() + 2);
    EXPECT_EQ(dir.read("vesk.log").size(), full);
    log_write_soon("last\n");
    // Closing writes out what is still held, so no waiting line is lost at the end of a run.
    log_close();
    EXPECT_EQ(dir.read("vesk.log").substr(full), "last\r\n");
}

TEST(LogFile, OpenFailsForAMissingDirectoryOrAnEmptyName) {
    temp_tree dir;
    EXPECT_FALSE(log_open(dir.path("missing/vesk.log")));
    EXPECT_FALSE(log_is_open());
    EXPECT_FALSE(log_open(""));
}

// Without a status window the screen part is passed over and the log still gets the line. The
// check that status is null holds because the fixture above resets it.
TEST(MessageLineWithoutWindow, ReportStillLogs) {
    temp_tree dir;
    ASSERT_EQ(status, nullptr);
    ASSERT_TRUE(log_open(dir.path("v.log")));
    report("Could not open area X");
    log_close();
    EXPECT_EQ(dir.read("v.log"), "Could not open area X\r\n");
}

// LOGSTAMP and LOGSYSLOG: the same writes in each style, the file's bytes
// and what the system log was sent.
TEST(LogStyle, StampOnEveryLineAndEachLineToTheSystemLogAtItsLevel) {
    // Fixes the time for the stamps, so the expected bytes can be written down; the process id is
    // asked for at run time.
    scoped_env now("VESK_NOW", "2026-12-22 06:30:05");
    const std::string stamp = "2026-12-22 06:30:05 [" + std::to_string(::getpid()) + "] ";
    using sent = std::vector<std::pair<log_level, std::string>>;
    struct style_case {
        const char* what;
        log_style style;
        std::string file;
        sent syslog;
    };
    // The second line feed of "is odd\n\n" gives an empty line in the file.
    const std::string plain =
        "Log file opened on 12/22/26 at 06:30\r\nDuplicate message found\r\nConference 1, To: A\r\n"
        "Could not open area X\r\nNothing to export!\r\nConference 3 is odd\r\n\r\nLog closed\r\n";
    // The empty line is not sent to the system log. A report goes out as an error unless
    // REPORT_INFO is given, and log_write as info unless a level is named.
    const sent all = {{log_level::info, "Log file opened on 12/22/26 at 06:30"},
                      {log_level::info, "Duplicate message found"},
                      {log_level::info, "Conference 1, To: A"},
                      {log_level::error, "Could not open area X"},
                      {log_level::info, "Nothing to export!"},
                      {log_level::warning, "Conference 3 is odd"},
                      {log_level::info, "Log closed"}};
    // In the stamped file the empty line gets its stamp too, but without the blank at the end,
    // hence the stamp cut by one character.
    const style_case cases[] = {
        {"neither: the bytes as they always were", {false, false}, plain, {}},
        {"stamp",
         {true, false},
         stamp + "Log file opened on 12/22/26 at 06:30\r\n" + stamp + "Duplicate message found\r\n" + stamp +
             "Conference 1, To: A\r\n" + stamp + "Could not open area X\r\n" + stamp + "Nothing to export!\r\n" +
             stamp + "Conference 3 is odd\r\n" + stamp.substr(0, stamp.size() - 1) + "\r\n" + stamp +
             "Log closed\r\n",
         {}},
        {"syslog", {false, true}, plain, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_tree dir;
        sent got;
        // Copies each line into a string of its own, since the view need not stay valid after the
        // call. The lambda holds got by reference.
        set_system_log_sink([&](log_level level, std::string_view line) { got.emplace_back(level, line); });
        ASSERT_TRUE(log_open(dir.path("vesk.log"), c.style));
        log_write("Log file opened on 12/22/26 at 06:30\n");
        log_write_soon("Duplicate message found\nConference 1, To: A\n");  // two lines in one write, later
        report("Could not open area X");
        report("Nothing to export!", REPORT_RUN_ENDS | REPORT_INFO);
        // The two pieces must come out as one line, with one stamp and one entry in the system
        // log.
        log_write("Conference 3 ", log_level::warning);  // one line in two writes
        log_write("is odd\n\n", log_level::warning);
        log_write("Log closed\n");
        log_close();
        // Takes the sink away before got goes out of scope at the end of this round; a later log
        // line would otherwise write to a destroyed vector.
        set_system_log_sink({});
        EXPECT_EQ(dir.read("vesk.log"), c.file);
        EXPECT_EQ(got, c.syslog);
    }
}

}  // namespace
