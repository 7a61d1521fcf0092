// Process-wide host services: the null device and the system clock.
#pragma once

// Sends standard error, then standard output, to the null device ("NUL" on
// DOS, /dev/null here). The terminal painter (video.h) keeps a handle of its
// own, taken before this call. Returns 0, or -1 when /dev/null cannot be opened.
int redirect_std_to_null();

// The handle of the standard output the program started with, kept before
// redirect_std_to_null() (a batch file's redirection points there), or -1.
int original_stdout();

// Keeps a duplicate of standard output for original_stdout(). Called once at
// start-up, before anything is redirected.
// The duplicate is not inherited by child programs; later calls keep the first.
void keep_original_stdout();

// The same for standard error: the handle it had at start-up (a cron job's
// mail, a unit's journal), or -1 until keep_original_stderr() was called.
int original_stderr();
void keep_original_stderr();

// The local date and time. The environment variable VESK_NOW
// ("YYYY-MM-DD HH:MM:SS") fixes the clock, so that tests can check dated
// output exactly; without it, or when it is not of that form with every field
// in range, the system clock is read.
struct dos_clock {
    int year = 1980;   // four digits
    int month = 1;     // 1-12
    int day = 1;       // 1-31
    int hour = 0;      // 0-23
    int minute = 0;
    int second = 0;
};
dos_clock clock_now();

// The host's offset from UTC, in minutes east (west negative), that applied
// at the local date and time given (so summer time counts where the host's
// zone has it). The zone is the host's own (TZ, else the system's); 0 when the
// time cannot be placed.
int host_utc_offset_minutes(const dos_clock& local);
