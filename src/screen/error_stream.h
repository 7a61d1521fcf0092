// The message line's errors and warnings on the error stream, for a run that
// no one watches.
//
// Off a terminal (cron, a systemd unit, a pipe) the windows are painted
// nowhere, and what went wrong before the log was open is in no file at all.
// So every error and warning that report() shows on the message line is also
// written, as one line "vesk: TEXT", to the standard error the program
// started with (where a cron job's mail and a unit's journal come from). On a
// terminal nothing is written there: the windows show it. A text the run
// has already written there is not written again (the log keeps every one),
// so a packet full of messages of one unknown conference gives one line,
// not one per message.
//
// Off a terminal means: the standard output the program started with
// (original_stdout(), platform/dos_env.h) is not one; without kept handles
// (a program that did not call keep_original_stdout/stderr) nothing is
// written.
#pragma once

#include <string>

// Writes the text (its line ends made blanks) as one "vesk: " line, when
// off a terminal and not written before in this run.
void echo_to_error_stream(const std::string& text);
