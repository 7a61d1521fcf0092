// The log file and the status window's message line.
//
// The log is opened by the driver and written by every layer: one line per
// call, straight to the handle, in text mode (line ends stored as CR LF);
// only the lines of log_write_soon() wait, for one write of many.
// The log's style comes from the configuration: with stamp every line starts
// with its date, time and process id (log_line.h), with syslog every line
// also goes to the system log (platform/system_log.h) at its level.
//
// report() is the message-line convention: status text attribute 4, row 9
// blanked between the borders, the text centred at (80 - bytes) / 2 (a
// trailing line feed counts but takes no cell), the attribute set back to 14
// when the run goes on, and the text with a line end appended to the log.
// Flags select the variants some callers need. Only the first 78 bytes of a
// longer text are shown, so that it stays between the borders; the log gets
// the whole text. Off a terminal every text but news (REPORT_INFO) also goes
// to the error stream (error_stream.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/system_log.h"

struct log_style {
    bool stamp = false;   // LOGSTAMP=Y
    bool syslog = false;  // LOGSYSLOG=Y
};

// Opens the log for appending, created when missing. false with errno.
bool log_open(const std::string& dos_path, log_style style = {});
bool log_is_open();
// Writes the text (callers include the "\n"); level counts for the system
// log only.
void log_write(const std::string& text, log_level level = log_level::info);
// The same for a report that comes by the thousand (a packet's duplicates,
// each one's own line): the text is formed now (and stamped) and goes to the
// file before the next text of log_write(), when LOG_SOON_BYTES have
// gathered, or at log_close(), in one write with the others that wait. A
// run killed before loses those lines only, and a rerun, which meets the
// same messages, reports them again.
void log_write_soon(std::string_view text);
constexpr std::size_t LOG_SOON_BYTES = 8192;
void log_close();

enum : unsigned {
    REPORT_NO_LOG = 1,     // message line only
    REPORT_RUN_ENDS = 2,   // leave the attribute at 4
    REPORT_NO_CLEAR = 4,   // do not blank row 9 first
    REPORT_NO_COLOR = 8,   // keep the current attribute (no switch to 4, nor back to 14)
    // The level of the text for the system log: an error unless marked as a
    // warning (the run goes on and loses nothing it was asked to keep) or as
    // news (no fault at all).
    REPORT_WARNING = 16,
    REPORT_INFO = 32,
};
void report(const std::string& text, unsigned flags = 0);
