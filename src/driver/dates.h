// The date and time stamps of the log's opening and closing lines.
//
// strdate writes MM/DD/YY and strtime HH:MM (24-hour clock, no seconds) for
// the current local time, as clock_now() (platform/dos_env.h) gives it, into
// the caller's buffer and return that buffer.
// REQUIRES: strdate's buffer holds at least 9 bytes, strtime's at least 6.
#pragma once

#include "platform/dos_env.h"

char* strdate(char* buffer);
char* strtime(char* buffer);

// The same for a given clock reading, so the formats can be checked for any
// date without touching the clock.
char* strdate_of(const dos_clock& now, char* buffer);
char* strtime_of(const dos_clock& now, char* buffer);
