// The log file and the status window's message line.
#include "screen/report.h"

#include "platform/dos_file.h"
#include "screen/status.h"

namespace {

int log_handle = -1;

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

}  // namespace

bool log_open(const std::string& dos_path) {
    if (log_handle >= 0) log_close();
    log_handle = dos_open(dos_path, DOS_RDWR | DOS_APPEND | DOS_CREAT | DOS_TEXT);
    return log_handle >= 0;
}

bool log_is_open() { return log_handle >= 0; }

void log_write(const std::string& text) {
    if (log_handle < 0 || text.empty()) return;
    // The log is written unbuffered, line by line, so that a run cut short
    // still leaves every line it formed; a failed write has nowhere to be
    // reported and is dropped.
    (void)dos_write(log_handle, text.data(), text.size());
}

void log_close() {
    if (log_handle < 0) return;
    dos_close(log_handle);
    log_handle = -1;
}

void report(const std::string& text, unsigned flags) {
    show_message(text, flags);
    if (!(flags & REPORT_NO_LOG)) log_write(text + "\n");
}
