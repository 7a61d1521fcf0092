// The null device, the original standard output, and the clock.

#include "platform/dos_env.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

int kept_stdout = -1;
int kept_stderr = -1;

// "YYYY-MM-DD HH:MM:SS", every field in range; anything else is refused.
bool parse_fixed_clock(const char* text, dos_clock& out) {
    int y, mo, d, h, mi, s;
    char tail;
    // The extra %c detects trailing text: an exact match converts six items, while "2024-01-31
    // 10:20:30x" converts seven and is refused.
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
    if (y < 1000 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59)
        return false;
    out = dos_clock{y, mo, d, h, mi, s};
    return true;
}

}  // namespace

int redirect_std_to_null() {
    // Text still buffered must leave before the descriptors change, or it would go to the null
    // device.
    std::fflush(stderr);
    std::fflush(stdout);
    int nul = ::open("/dev/null", O_WRONLY);
    if (nul < 0) return -1;
    bool ok = ::dup2(nul, 2) >= 0 && ::dup2(nul, 1) >= 0;
    // If descriptor 1 or 2 was closed beforehand, open may return that number, and closing it
    // would undo the redirection.
    if (nul > 2) ::close(nul);
    return ok ? 0 : -1;
}

void keep_original_stdout() {
    // The minimum of 3 keeps the duplicate clear of the standard descriptors, which the
    // redirection replaces.
    if (kept_stdout < 0) kept_stdout = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
}

int original_stdout() {
    return kept_stdout;
}

void keep_original_stderr() {
    if (kept_stderr < 0) kept_stderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
}

int original_stderr() { return kept_stderr; }

dos_clock clock_now() {
    dos_clock c;
    const char* fixed = std::getenv("VESK_NOW");
    if (fixed != nullptr && parse_fixed_clock(fixed, c)) return c;
    // Every imported message asks; the zone's rules are looked up once a
    // second.
    static std::time_t last = -1;
    static dos_clock last_clock;
    std::time_t now = std::time(nullptr);
    if (now == last) return last_clock;
    struct tm tm {};
    if (::localtime_r(&now, &tm) == nullptr) return c;
    last = now;
    last_clock = dos_clock{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return last_clock;
}

int host_utc_offset_minutes(const dos_clock& local) {
    struct tm tm {};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;  // let the zone's rules say whether summer time applied
    if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return 0;
    // mktime has filled in tm_gmtoff, in seconds: 19800 gives 330 minutes.
    return static_cast<int>(tm.tm_gmtoff / 60);
}
