// Log date and time stamps.
#include "driver/dates.h"

#include <cstdio>
#include <cstring>

char* strdate_of(const dos_clock& now, char* buffer) {
    // The year is formatted with all its digits and its first two are then
    // dropped, so 1993 shows as 93 and 2000 as 00. A scratch buffer keeps
    // the caller's 9 bytes safe whatever the clock holds.
    char full[40];
    std::snprintf(full, sizeof full, "%02d/%02d/%2d", now.month % 100, now.day % 100, now.year % 10000);
    std::size_t len = std::strlen(full);  // 10 for a four-digit year
    std::size_t n = 0;
    for (std::size_t i = 0; i < len && n < 8; ++i)
        if (i < 6 || i >= 8) buffer[n++] = full[i];
    buffer[n] = '\0';
    return buffer;
}

char* strtime_of(const dos_clock& now, char* buffer) {
    char full[40];
    std::snprintf(full, sizeof full, "%02d:%02d", now.hour % 100, now.minute % 100);
    std::size_t n = std::strlen(full);
    if (n > 5) n = 5;
    std::memcpy(buffer, full, n);
    buffer[n] = '\0';
    return buffer;
}

char* strdate(char* buffer) { return strdate_of(clock_now(), buffer); }

char* strtime(char* buffer) { return strtime_of(clock_now(), buffer); }
