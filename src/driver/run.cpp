// The run driver: start-up sequence and dispatch.
#include "driver/run.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/run.h"
#include "driver/command_line.h"
#include "driver/dates.h"
#include "driver/shutdown.h"
#include "platform/work_files.h"
#include "export/export.h"
#include "exchange/pointers.h"
#include "exchange/run_lock.h"
#include "export/set.h"
#include "import/import.h"
#include "msgapi/msgapi.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/run_end.h"
#include "platform/video.h"
#include "screen/report.h"
#include "screen/status.h"
#include "screen/window.h"

namespace {

_minf minf;

constexpr std::uint8_t RUNNING_ATTR = 0x0E;  // yellow on black
constexpr int FIELD_HOST = 0;
constexpr int FIELD_ACTION = 3;

void show_action(std::string_view text) { put_win(status, text, FIELD_ACTION, 0); }

// A report whose text carries its own line end: centred with it, and logged
// as it stands (report() would add a second one).
void report_with_line_end(const std::string& text, unsigned flags) {
    report(text, flags | REPORT_NO_LOG);
    log_write(text, log_level::error);
}

// The three work allocations; false when one failed (those made are kept for
// the caller to release).
bool allocate_work_memory() {
    try {
        run.writebuf.assign(WORK_BUFFER_SIZE, 0);
        run.readbuf.assign(WORK_BUFFER_SIZE, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    run.buffers_allocated = true;
    return crcrecs_alloc();
}

// TEMPDIR made, or a leftover one emptied of the work files and made anew.
// 0, or the errno of the creation that failed.
int prepare_temp_dir() {
    const std::string& dir = cfg.tempdir;
    if (dos_mkdir(dir) == 0) return 0;
    if (errno != EACCES) return errno;
    empty_temp_dir(dir);
    (void)dos_rmdir(dir);
    if (dos_mkdir(dir) == 0) return 0;
    return errno;
}

void show_waiting() { show_action("Waiting for another run"); }

// One run of the hub at a time (exchange/run_lock.h): taken before TEMPDIR is
// touched, so a run that gives up leaves the other's work directory alone and
// ends as a failed run ends.
void hold_run_lock() {
    long holder = 0;
    const int wait = run_lock_wait_seconds();
    const run_lock_result r = take_run_lock(wait, show_waiting, holder);
    if (r == run_lock_result::taken) return;
    std::string text;
    if (r == run_lock_result::busy) {
        text = "Another run of " + run.bbsid + " is going on";
        if (holder > 0) text += " (process " + std::to_string(holder) + ")";
        text += "; gave up after " + std::to_string(wait) + " seconds";
    } else {
        const int e = errno;
        text = "Error opening lock file " + run_lock_name() + ": " + dos_strerror(e);
    }
    report(text, REPORT_RUN_ENDS);
    run.temp_dir_in_use = true;
    run.exit_code = EXIT_BUSY;
    close_shop2();
}

// The start-up sequence and the command; never returns.
[[noreturn]] void run_command(const command_line& line) {
    install_shutdowns();
    keep_original_stdout();
    keep_original_stderr();
    video_init();
    put_title();
    create_status_win();

    run.packet_name = line.name;
    read_config();

    if (status != nullptr) status->text_attr = RUNNING_ATTR;
    put_win(status, std::string_view(run.bbsid), FIELD_HOST, 0);
    show_action("Opening log");

    if (!log_open(cfg.logdir, {cfg.logstamp, cfg.logsyslog})) {
        int e = errno;
        report(std::string("Opening Log file: ") + dos_strerror(e) + "\n", REPORT_NO_LOG | REPORT_NO_COLOR);
        close_shop2();
    }
    {
        char date[9], time[6];
        strdate(date);
        strtime(time);
        log_write(std::string("Log file opened on ") + date + " at " + time + "\n");
    }

    if (!allocate_work_memory()) {
        report("Error allocating buffers", REPORT_NO_COLOR);
        run.writebuf = {};
        run.readbuf = {};
        crcrecs_free();
        cursor_below_windows();
        std::exit(0);
    }

    for (auto& p : lasts) p = 0;
    for (auto& m : run.mes) m = 0;

    (void)redirect_std_to_null();

    hold_run_lock();
    show_action("Creating Temp Dir");
    if (int e = prepare_temp_dir(); e != 0) {
        report_with_line_end(std::string("Error Creating Temp Dir: ") + dos_strerror(e) + "\n", REPORT_RUN_ENDS);
        close_shop2();
    }

    minf.req_version = 0;
    minf.def_zone = cfg.msg_addr.zone;
    minf.haveshare = 0;
    if (MsgOpenApi(&minf) != 0) {
        report("Could not initialize Max API!", REPORT_RUN_ENDS);
        close_shop2();
    }
    run.api_open = true;

    switch (line.request) {
    case vesk_request::import_:
        show_action("Importing");
        run.run_mode = 1;
        import();
    case vesk_request::export_:
        run.export_max = line.export_max;
        show_action("Exporting");
        run.run_mode = 2;
        export_replies();
    case vesk_request::set:
        show_action("Reseting");
        run.run_mode = 0;
        reset_pointers(line.conference, line.count);
    default:
        break;
    }
    // parse_command_line() lets no other request through to here.
    close_shop2();
}

}  // namespace

int vesk_main(int argc, char** argv) {
    const command_line line = parse_command_line(argc, argv);
    switch (line.request) {
    case vesk_request::usage:
        std::fputs(usage_text, stdout);
        std::fflush(stdout);
        return 1;
    case vesk_request::help:
        std::fputs(help_text().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case vesk_request::version:
        std::fputs(version_text().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case vesk_request::refused:
        std::fprintf(stderr, "vesk: %s\n", line.refusal.c_str());
        return 1;
    default:
        run_command(line);
    }
}
