// The message line's errors and warnings on the error stream (see error_stream.h).
#include "screen/error_stream.h"

#include <unistd.h>

#include <cerrno>
#include <set>

#include "platform/dos_env.h"

namespace {

// Bounded, whatever a run reports: past this, texts are written without
// looking for repeats.
constexpr std::size_t REMEMBERED_MAX = 1000;

std::set<std::string> written;

bool off_terminal() {
    static const int answer = [] {
        const int out = original_stdout();
        return out >= 0 && original_stderr() >= 0 && ::isatty(out) == 0 ? 1 : 0;
    }();
    return answer == 1;
}

void write_all(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        ssize_t got = ::write(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // nowhere left to say it
        p += got;
        n -= static_cast<std::size_t>(got);
    }
}

}  // namespace

void echo_to_error_stream(const std::string& text) {
    if (!off_terminal()) return;
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    if (line.empty()) return;
    if (written.size() < REMEMBERED_MAX) {
        if (!written.insert(line).second) return;
    } else if (written.contains(line)) {
        return;
    }
    const int saved = errno;  // callers report errno's text after this
    write_all(original_stderr(), "vesk: " + line + "\n");
    errno = saved;
}
