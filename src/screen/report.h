// The log file and the status window's message line.
//
// The log is opened by the driver and written by every layer: one line per
// call, straight to the handle, in text mode (line ends stored as CR LF).
//
// report() is the message-line convention: status text attribute 4, row 9
// blanked between the borders, the text centred at (80 - bytes) / 2 (a
// trailing line feed counts but takes no cell), the attribute set back to 14
// when the run goes on, and the text with a line end appended to the log.
// Flags select the variants some callers need. Only the first 78 bytes of a
// longer text are shown, so that it stays between the borders; the log gets
// the whole text.
#pragma once

#include <string>

// Opens the log for appending, created when missing. false with errno.
bool log_open(const std::string& dos_path);
bool log_is_open();
// Writes the text as it is (callers include the "\n").
void log_write(const std::string& text);
void log_close();

enum : unsigned {
    REPORT_NO_LOG = 1,     // message line only
    REPORT_RUN_ENDS = 2,   // leave the attribute at 4
    REPORT_NO_CLEAR = 4,   // do not blank row 9 first
    REPORT_NO_COLOR = 8,   // keep the current attribute (no switch to 4, nor back to 14)
};
void report(const std::string& text, unsigned flags = 0);
