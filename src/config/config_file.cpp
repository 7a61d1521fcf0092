// Reading the configuration file: the run-wide record, the file rules and the
// ways the reader ends the run.
#include <cstdlib>
#include <memory>
#include <new>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "screen/report.h"
#include "screen/status.h"

config cfg;
std::string confdatafile;

namespace {

constexpr int CONFIG_EXIT = 255;

// The reader's own ends of the run come before the log and the shutdowns
// exist, so they leave the screen as those would: the cursor below the
// windows (the process-end paint shows it there).
[[noreturn]] void end_before_run() {
    cursor_below_windows();
    std::exit(CONFIG_EXIT);
}

[[noreturn]] void refuse(const std::string& message, unsigned flags) {
    report(message, flags | REPORT_RUN_ENDS | REPORT_NO_LOG);
    end_before_run();
}

// The file's first bytes as DOS text: carriage returns dropped, a Ctrl-Z
// ending the text. The limit counts the bytes of the file, so the raw bytes
// are read and translated here.
std::size_t dos_text(char* buffer, std::size_t n) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char ch = buffer[i];
        if (ch == 0x1A) break;
        if (ch == '\r') continue;
        buffer[out++] = ch;
    }
    return out;
}

}  // namespace

long read_config_file(const std::string& name, char* buffer) {
    // Read only: nothing is ever written to it, so it may belong to root
    // under /etc and be read-only for the user the runs are made as.
    int handle = dos_open(name, DOS_RDONLY);
    if (handle < 0) return -1;
    std::size_t got = 0;
    while (got < CONFIG_READ_LIMIT) {
        long r = dos_read(handle, buffer + got, CONFIG_READ_LIMIT - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    dos_close(handle);
    got = dos_text(buffer, got);
    buffer[got] = '\0';
    return static_cast<long>(got);
}

void read_config() {
    cfg = config{};
    confdatafile.clear();

    std::unique_ptr<char[]> text(new (std::nothrow) char[CONFIG_TEXT_BUFFER]);
    if (!text) {
        report("Error Allocating Memory", REPORT_RUN_ENDS);
        close_shop2();
    }

    run.packet_name += ".cfg";
    run.bbsid = bbsid_from_name(run.packet_name);

    const long got = read_config_file(run.packet_name, text.get());
    if (got < 0) {
        report("Error opening file:" + run.packet_name, REPORT_NO_COLOR | REPORT_NO_CLEAR | REPORT_NO_LOG |
                                                            REPORT_RUN_ENDS);
        ScrCloseWindow(status);
        status = nullptr;
        ScrCloseWindow(wn);
        wn = nullptr;
        end_before_run();
    }
    const std::string_view whole(text.get(), static_cast<std::size_t>(got));
    if (!check_version(whole)) refuse("Wrong Version of CFG file. Run RECFG.COM", 0);

    config_hooks hooks;
    hooks.rd_idx = [](const std::string& name) { return rd_idx(name); };
    hooks.notice = [](const std::string& message) { report(message); };
    // The text is read as a C string: a NUL byte ends it.
    parse_config_text(std::string_view(text.get()), cfg, confdatafile, hooks);

    std::string missing;
    if (check_params(cfg, confdatafile, missing)) refuse(missing, REPORT_NO_CLEAR);
}
