// How the lines of the run's log are dressed: with LOGSTAMP each line starts
// with the date, the time to the second and the process id, so that the
// lines of two runs written at once can be told apart; without it the log
// keeps the bytes it always had. Pure text work; report.h does the writing.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_env.h"

// "YYYY-MM-DD HH:MM:SS [PID] ".
std::string log_stamp(const dos_clock& now, long pid);

// text with stamp put at the start of every line. at_line_start says whether
// the log stands at the start of a line before the text (the text before
// ended in a line end) and is updated to what it is after it. An empty line
// gets the stamp without its trailing blank.
std::string stamped_lines(std::string_view text, std::string_view stamp, bool& at_line_start);

// Calls each(line) for every line of text that holds something, without its
// line end.
template <typename F>
void for_each_line(std::string_view text, F each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) each(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}
