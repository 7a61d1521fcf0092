// The log file and the status window's message line.
#include "screen/report.h"

#include <unistd.h>

#include "platform/dos_file.h"
#include "screen/error_stream.h"
#include "screen/log_line.h"
#include "screen/status.h"

namespace {

int log_handle = -1;
log_style style;
bool at_line_start = true;  // for the stamp: the last text written ended its line
// For the system log, which takes whole lines: the start of a line whose end
// has not been written yet, and the level it came with.
std::string syslog_pending;
log_level syslog_pending_level = log_level::info;
// The lines of log_write_soon() not yet written, as they go to the file.
std::string soon;

void to_system_log(const std::string& text, log_level level) {
    if (syslog_pending.empty()) syslog_pending_level = level;
    syslog_pending += text;
    const std::size_t end = syslog_pending.rfind('\n');
    if (end == std::string::npos) return;
    for_each_line(std::string_view(syslog_pending).substr(0, end),
                  [](std::string_view line) { system_log(syslog_pending_level, line); });
    syslog_pending.erase(0, end + 1);
    syslog_pending_level = level;
}

constexpr std::uint8_t ERROR_ATTR = 4;     // red on black
constexpr std::uint8_t RUNNING_ATTR = 14;  // yellow on black
constexpr std::uint8_t MESSAGE_ROW = 9;
// Row 9 holds 78 cells between the borders; a longer text would overwrite
// the border, so only its first 78 bytes are shown.
constexpr std::size_t MESSAGE_ROOM = 78;

void show_message(const std::string& text, unsigned flags) {
    ScrWindow* w = status;
    if (w == nullptr) return;
    if (!(flags & REPORT_NO_COLOR)) w->text_attr = ERROR_ATTR;
    if (!(flags & REPORT_NO_CLEAR))
        ScrClear(static_cast<std::uint8_t>(w->top + MESSAGE_ROW), static_cast<std::uint8_t>(w->left + 1),
                 static_cast<std::uint8_t>(w->top + MESSAGE_ROW), static_cast<std::uint8_t>(w->left + 78),
                 w->text_attr & 0xF0);
    // A trailing line feed takes no cell but counts for the centring. The cut
    // applies to the shown bytes, and the column never falls on the border.
    std::string shown = text;
    bool line_feed = !shown.empty() && shown.back() == '\n';
    if (line_feed) shown.pop_back();
    if (shown.size() > MESSAGE_ROOM) shown.resize(MESSAGE_ROOM);
    std::uint8_t column = centred_column(shown.size() + (line_feed ? 1 : 0));
    if (column < 1) column = 1;  // a 78-byte text with its line feed still starts inside the border
    ScrPut(w, shown.c_str(), MESSAGE_ROW, column);
    if (!(flags & REPORT_RUN_ENDS) && !(flags & REPORT_NO_COLOR)) w->text_attr = RUNNING_ATTR;
}

// The bytes the log gets for text: the text itself, or with LOGSTAMP its
// lines stamped now.
std::string as_logged(const std::string& text) {
    if (!style.stamp) return text;
    return stamped_lines(text, log_stamp(clock_now(), static_cast<long>(::getpid())), at_line_start);
}

// A failed write has nowhere to be reported and is dropped.
void write_soon_lines() {
    if (soon.empty()) return;
    (void)dos_write(log_handle, soon.data(), soon.size());
    soon.clear();
}

void write_log(const std::string& bytes) { (void)dos_write(log_handle, bytes.data(), bytes.size()); }

}  // namespace

bool log_open(const std::string& dos_path, log_style how) {
    if (log_handle >= 0) log_close();
    log_handle = dos_open(dos_path, DOS_RDWR | DOS_APPEND | DOS_CREAT | DOS_TEXT);
    style = how;
    at_line_start = true;
    return log_handle >= 0;
}

bool log_is_open() { return log_handle >= 0; }

void log_write(const std::string& text, log_level level) {
    if (log_handle < 0 || text.empty()) return;
    if (style.syslog) to_system_log(text, level);
    // The log is written unbuffered, line by line, so that a run cut short
    // still leaves every line it formed (but those of log_write_soon, which
    // go first).
    write_soon_lines();
    write_log(as_logged(text));
}

void log_write_soon(std::string_view text) {
    if (log_handle < 0 || text.empty()) return;
    if (style.syslog) to_system_log(std::string(text), log_level::info);
    if (style.stamp) soon += as_logged(std::string(text));
    else soon += text;
    if (soon.size() >= LOG_SOON_BYTES) write_soon_lines();
}

void log_close() {
    if (log_handle < 0) return;
    write_soon_lines();
    dos_close(log_handle);
    log_handle = -1;
    if (!syslog_pending.empty()) system_log(syslog_pending_level, syslog_pending);
    syslog_pending.clear();
    system_log_close();
}

void report(const std::string& text, unsigned flags) {
    show_message(text, flags);
    if (!(flags & REPORT_INFO)) echo_to_error_stream(text);
    if (flags & REPORT_NO_LOG) return;
    const log_level level = (flags & REPORT_INFO)      ? log_level::info
                            : (flags & REPORT_WARNING) ? log_level::warning
                                                       : log_level::error;
    log_write(text + "\n", level);
}
