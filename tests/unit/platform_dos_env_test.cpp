// The null device, the kept standard output, and the clock.

#include "platform/dos_env.h"
#include "support/harness.h"
#include "support/scoped_env.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A leap day late in the evening: each field must come from the setting, and February 29 must be
// accepted for 2024.
TEST(ClockNow, VeskNowFixesTheClock) {
    scoped_env now("VESK_NOW", "2024-02-29 23:05:09");
    dos_clock c = clock_now();
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
    EXPECT_EQ(c.hour, 23);
    EXPECT_EQ(c.minute, 5);
    EXPECT_EQ(c.second, 9);
}

// Covers an empty value, month 13, hour 24, a missing time, trailing text and plain words; each
// must be refused as a whole, not used in part.
TEST(ClockNow, AMalformedSettingReadsTheSystemClock) {
    const char* settings[] = {"", "2024-13-01 00:00:00", "2024-01-01 24:00:00", "2024-01-01",
                              "2024-01-01 10:00:00 extra", "yesterday", "1900-01-01 00:00:00x"};
    for (const char* setting : settings) {
        scoped_env now("VESK_NOW", setting);
        // The call is bracketed by two readings, so a day, month or year that turns over in
        // between matches one of them. Hours and smaller units are not compared.
        std::time_t before = std::time(nullptr);
        dos_clock c = clock_now();
        std::time_t after = std::time(nullptr);
        struct tm tb {}, ta {};
        localtime_r(&before, &tb);
        localtime_r(&after, &ta);
        EXPECT_TRUE(c.year == tb.tm_year + 1900 || c.year == ta.tm_year + 1900) << setting;
        EXPECT_TRUE(c.month == tb.tm_mon + 1 || c.month == ta.tm_mon + 1) << setting;
        EXPECT_TRUE(c.day == tb.tm_mday || c.day == ta.tm_mday) << setting;
    }
}

// In a child process, since it changes the process's standard handles: after
// the redirection, stdio output is lost and original_stdout() still reaches
// where standard output first led.
TEST(RedirectStdToNull, KeepsTheOriginalStandardOutput) {
    temp_tree dir;
    int out = ::open(dir.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    // Empties the stdio buffers before the fork; otherwise the child would hold a copy of pending
    // text and could write it into the file a second time.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::close(out);
        // Nothing has been kept yet, so -1 is due. Each failed check in the child leaves with its
        // own code, which the parent reports, and _exit keeps the child out of the test runner's
        // own exit path.
        if (original_stdout() != -1) ::_exit(10);
        keep_original_stdout();
        int kept = original_stdout();
        if (kept < 0 || (::fcntl(kept, F_GETFD) & FD_CLOEXEC) == 0) ::_exit(11);
        std::printf("before the redirection\n");
        // The line printed above may still sit in the stdio buffer. It is expected in the file, so
        // the redirection has to flush it before handle 1 changes.
        if (redirect_std_to_null() != 0) ::_exit(12);
        std::printf("to stdout\n");
        std::fprintf(stderr, "to stderr\n");
        // Pushes both texts out while the standard handles lead to the null device, since _exit
        // does not flush.
        std::fflush(nullptr);
        keep_original_stdout();  // a second call keeps the first handle
        if (original_stdout() != kept) ::_exit(13);
        if (::write(kept, "usage\n", 6) != 6) ::_exit(14);
        ::_exit(0);
    }
    ::close(out);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The file holds what was printed before the redirection and what went through the kept
    // handle, and neither of the two lines printed in between.
    EXPECT_EQ(dir.read("out"), "before the redirection\nusage\n");
}

}  // namespace
