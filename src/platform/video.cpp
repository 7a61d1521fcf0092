// The video buffer, the cursor and the mode, and the coalescing of paints.
//
// Writes only change memory and set a dirty flag. When a terminal is
// attached, a write also checks a coarse monotonic clock and paints when the
// last paint is at least paint_interval_ms old, so a run that writes the
// status window thousands of times a second paints some twenty times a
// second. What is left over is painted by video_flush(): before a child
// program runs (dos_system), and at exit.

#include "platform/video.h"

#include "platform/terminal_caps.h"
#include "platform/video_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr long paint_interval_ms = 50;

// Plain data only: the exit handler runs after static destructors of objects
// made later, and must still find everything here intact.
struct video_state {
    video_cell cells[VIDEO_ROWS * VIDEO_COLS];
    int cursor_row = 0;
    int cursor_column = 0;
    int mode = 3;
    bool dirty = false;
    bool initialised = false;
    int terminal_fd = -1;  // our own handle to the terminal, or -1
    bool plain = false;    // the terminal cannot move its cursor: plain lines at the end
    bool ascii = false;    // its character set is not UTF-8
    long last_paint_ms = 0;
    char dump_path[4096] = {0};
};

video_state video;
terminal_painter painter;

long coarse_ms() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes everything, waiting for a terminal that is slow to take it. A
// terminal that has gone away ends painting for the run.
void write_terminal(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        ssize_t got = ::write(video.terminal_fd, p, n);
        if (got > 0) {
            p += got;
            n -= static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            struct pollfd pfd = {video.terminal_fd, POLLOUT, 0};
            if (::poll(&pfd, 1, 1000) > 0) continue;
        }
        ::close(video.terminal_fd);
        video.terminal_fd = -1;
        return;
    }
}

void paint(bool final) {
    if (video.terminal_fd < 0) return;
    if (video.plain) {
        // Nothing can be redrawn in place: the screen once, as it ends.
        if (final) write_terminal(plain_lines(video.cells, video.ascii));
        video.dirty = false;
        video.last_paint_ms = coarse_ms();
        return;
    }
    struct winsize ws {};
    int rows = 0, cols = 0;
    if (::ioctl(video.terminal_fd, TIOCGWINSZ, &ws) == 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    }
    std::string out;
    out.reserve(1024);
    painter.render(video.cells, video.cursor_row, video.cursor_column, video_monochrome(), final, rows,
                   cols, out);
    write_terminal(out);
    video.dirty = false;
    video.last_paint_ms = coarse_ms();
}

// Called after every change: cheap unless a paint is due.
inline void changed() {
    video.dirty = true;
    if (video.terminal_fd >= 0 && coarse_ms() - video.last_paint_ms >= paint_interval_ms) paint(false);
}

void write_dump() {
    if (video.dump_path[0] == '\0') return;
    int fd = ::open(video.dump_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::string text = video_dump_text();
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        ssize_t got = ::write(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    ::close(fd);
}

void at_process_end() {
    if (video.terminal_fd >= 0) paint(true);
    write_dump();
}

void blank(int top, int left, int bottom, int right, std::uint8_t attr) {
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom > VIDEO_ROWS - 1) bottom = VIDEO_ROWS - 1;
    if (right > VIDEO_COLS - 1) right = VIDEO_COLS - 1;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) video.cells[r * VIDEO_COLS + c] = video_cell{' ', attr};
}

}  // namespace

void video_init() {
    if (video.initialised) return;
    video.initialised = true;

    const char* dump = std::getenv("VESK_SCREEN_DUMP");
    if (dump != nullptr && *dump != '\0') {
        // Kept absolute: the dump is written at exit, whatever the directory then.
        std::string path = dump;
        if (path[0] != '/') {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
        }
        if (path.size() < sizeof video.dump_path) path.copy(video.dump_path, path.size());
    }

    if (::isatty(1)) {
        video.terminal_fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
        video.last_paint_ms = coarse_ms() - paint_interval_ms;
        const terminal_caps caps = terminal_caps_of(1);
        video.plain = !caps.moves_cursor;
        video.ascii = !caps.utf8;
        painter.set_ascii(video.ascii);
    }
    std::atexit(at_process_end);
}

void video_clear(int top, int left, int bottom, int right, std::uint8_t attr) {
    blank(top, left, bottom, right, attr);
    changed();
}

void video_store(int position, std::uint8_t ch, std::uint8_t attr) {
    if (position < 0 || position >= VIDEO_ROWS * VIDEO_COLS) return;
    video.cells[position] = video_cell{ch, attr};
    changed();
}

void video_store_run(int position, const char* text, std::size_t n, std::uint8_t attr) {
    constexpr int cells = VIDEO_ROWS * VIDEO_COLS;
    for (std::size_t i = 0; i < n && position < cells; ++i, ++position)
        if (position >= 0) video.cells[position] = video_cell{static_cast<std::uint8_t>(text[i]), attr};
    changed();
}

video_cell video_get(int row, int column) {
    if (row < 0 || row >= VIDEO_ROWS || column < 0 || column >= VIDEO_COLS) return video_cell{};
    return video.cells[row * VIDEO_COLS + column];
}

void video_set_cursor(int row, int column) {
    video.cursor_row = row;
    video.cursor_column = column;
    changed();
}

void video_get_cursor(int& row, int& column) {
    row = video.cursor_row;
    column = video.cursor_column;
}

void video_set_mode(int mode) {
    video.mode = mode & 0xFF;
    blank(0, 0, VIDEO_ROWS - 1, VIDEO_COLS - 1, 0x07);
    video.cursor_row = 0;
    video.cursor_column = 0;
    changed();
}

int video_get_mode() {
    return video_monochrome() ? 7 : video.mode;
}

bool video_monochrome() {
    const char* no_color = std::getenv("NO_COLOR");
    return no_color != nullptr && *no_color != '\0';
}

void video_flush() {
    if (video.dirty) paint(false);
}

std::string video_dump_text() {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(VIDEO_ROWS * (VIDEO_COLS * 3 + 1) + VIDEO_ROWS * (VIDEO_COLS * 2 + 1));
    for (int r = 0; r < VIDEO_ROWS; ++r) {
        for (int c = 0; c < VIDEO_COLS; ++c) out += cp437_utf8(video.cells[r * VIDEO_COLS + c].ch);
        out += '\n';
    }
    for (int r = 0; r < VIDEO_ROWS; ++r) {
        for (int c = 0; c < VIDEO_COLS; ++c) {
            std::uint8_t a = video.cells[r * VIDEO_COLS + c].attr;
            out += hex[a >> 4];
            out += hex[a & 0x0F];
        }
        out += '\n';
    }
    return out;
}
