// The system log; see system_log.h.
#include "platform/system_log.h"

#include <syslog.h>

#include <string>
#include <utility>

namespace {

bool is_open = false;
std::function<void(log_level, std::string_view)> test_sink;

int priority(log_level level) {
    switch (level) {
    case log_level::error: return LOG_ERR;
    case log_level::warning: return LOG_WARNING;
    case log_level::info: break;
    }
    return LOG_INFO;
}

}  // namespace

void system_log(log_level level, std::string_view line) {
    // With a sink set, the line ends here: the log is not opened and is_open keeps its value.
    if (test_sink) {
        test_sink(level, line);
        return;
    }
    if (!is_open) {
        ::openlog("vesk", LOG_PID, LOG_USER);
        is_open = true;
    }
    // The view need not end in a zero byte, which %s relies on, so the line is copied first. Going
    // through %s also keeps a percent sign in the text from being read as a format.
    const std::string text(line);
    ::syslog(priority(level), "%s", text.c_str());
}

void system_log_close() {
    if (!is_open) return;
    ::closelog();
    is_open = false;
}

void set_system_log_sink(std::function<void(log_level, std::string_view)> sink) { test_sink = std::move(sink); }
