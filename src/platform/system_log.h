// The system log (syslog(3); the journal under systemd), which the run's
// log can copy its lines to.
//
// Lines go out as "vesk[PID]: text" with the facility LOG_USER and the
// level given. The log is opened on the first line sent and closed by
// system_log_close(); a line that cannot be delivered (no syslog daemon, no
// journal) is dropped without a word, as syslog(3) drops it.
#pragma once

#include <functional>
#include <string_view>

enum class log_level { info, warning, error };

// Sends one line (without its line end).
void system_log(log_level level, std::string_view line);
void system_log_close();

// For tests: lines go to sink instead of syslog(3) while it is set; an empty
// function puts syslog(3) back.
void set_system_log_sink(std::function<void(log_level, std::string_view)> sink);
