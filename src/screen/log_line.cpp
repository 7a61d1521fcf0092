// How the lines of the run's log are dressed; see log_line.h.
#include "screen/log_line.h"

#include <cstdio>

// Builds the log stamp and weaves it into text; at_line_start, kept by the caller, carries over
// between calls, so a line written in two pieces is stamped once.
std::string log_stamp(const dos_clock& now, long pid) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d [%ld] ", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, pid);
    return text;
}

std::string stamped_lines(std::string_view text, std::string_view stamp, bool& at_line_start) {
    std::string out;
    out.reserve(text.size() + stamp.size());
    const std::string_view bare = stamp.substr(0, stamp.find_last_not_of(' ') + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Starting true, "a\n\nb" gives stamp a, bare stamp, stamp b.
        if (at_line_start) out += text[i] == '\n' ? bare : stamp;
        out += text[i];
        at_line_start = text[i] == '\n';
    }
    return out;
}
