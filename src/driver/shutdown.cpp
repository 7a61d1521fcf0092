// The two ways a run ends.
//
// Both may be reached at any point of the run, also before the log is open,
// before the work memory exists or before the message-base library was
// opened; each step does nothing when its part was never set up. Whatever is
// half done (an open area, an open message) is not closed one by one:
// closing the library and ending the process release it.
#include "driver/shutdown.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "driver/dates.h"
#include "platform/work_files.h"
#include "exchange/import_record.h"
#include "exchange/pointers.h"
#include "exchange/run_lock.h"
#include "import/import.h"
#include "import/packet_rest.h"
#include "msgapi/msgapi.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "platform/video.h"
#include "screen/report.h"
#include "screen/status.h"
#include "screen/window.h"

namespace {

void close_api() {
    if (!run.api_open) return;
    MsgCloseApi();
    run.api_open = false;
}

void write_closing_line() {
    if (!log_is_open()) return;
    char date[9], time[6];
    strdate(date);
    strtime(time);
    log_write(std::string("Log closed on ") + date + " at " + time + "\n");
}

void release_work_memory() {
    run.writebuf = {};
    run.readbuf = {};
    crcrecs_free();
    run.buffers_allocated = false;
}

// The work directory to clean. An empty TEMPDIR stands for "$temp$", but the
// configuration reader puts that default in only once the whole file is
// read; a run ended while a CONFERENCE line is being read may still hold the
// empty value, which would name the work files in the root directory.
const std::string& work_dir() {
    static const std::string default_dir = "$temp$";
    return cfg.tempdir.empty() ? default_dir : cfg.tempdir;
}

// The work files and whatever EXTRACT unpacked, then TEMPDIR itself; not
// while another run of the hub works there.
void clean_work_dir(std::initializer_list<std::string> names) {
    if (run.temp_dir_in_use) return;
    delete_work_files(work_dir(), names);
    remove_unpacked(work_dir(), run.unpacked);
    (void)dos_rmdir(work_dir());
}

// What is left once the run's work is done, all but the process's end.
void leave() {
    log_close();
    // Last: until here another run of the hub must keep out of our files.
    release_run_lock();
    cursor_below_windows();
    video_flush();
}

void finish_steps() {
    // A CRC file that could not be written leaves the run short of done (the
    // next run rebuilds that file): the pointers of what was stored are saved
    // all the same, but the counts are shown and not logged, as for a broken
    // run, so that a script does not take it for a success.
    // So does a packet of which some messages could not be stored: the log
    // says what is missing instead.
    const bool read_to_end = run.exit_code == 0;  // not damaged, nothing missing
    const bool completed = crcrecs_save() && packet_stored_whole();
    close_api();
    close_import_record();
    if (!write_lasts()) run.exit_code = EXIT_NOT_SAVED;
    if (!packet_stored_whole()) log_packet_rest();
    if (run.run_mode != 0 && !completed) put_totals(std::to_string(run.total_msgs) + " messages processed");
    if (run.run_mode != 0 && completed) log_run_counts();
    // An import that took several packets moves the last one aside as it did
    // the others. A packet stored whole is done also when the run could not
    // keep its work afterwards: imported again, it would be stored twice.
    if (run.run_mode == 1)
        imported_packet_done(read_to_end && packet_stored_whole(), completed && run.exit_code == 0);
    clean_work_dir({run.bbsid + ".PTR", "netflags.dat", "messages.dat", "door.id", run.bbsid + ".msg", "headers.dat",
                    "control.dat", "todoor.ext"});
    write_closing_line();
    release_work_memory();
    leave();
}

void abandon_steps() {
    // The tables hold only entries of messages that are in the bases: they
    // are saved by a broken run too.
    crcrecs_save();
    close_api();
    close_import_record();
    if (!packet_stored_whole()) log_packet_rest();
    // The count of a broken run is shown but not logged: the log records
    // counts only for runs that completed.
    if (run.run_mode != 0) put_totals(std::to_string(run.total_msgs) + " messages processed");
    clean_work_dir({run.bbsid + ".ptr", "messages.dat", "door.id", run.bbsid + ".msg", "netflags.dat", "headers.dat",
                    "control.dat", "todoor.ext"});
    write_closing_line();
    release_work_memory();
    leave();
}

[[noreturn]] void finish_run() { std::exit(shut_down(true)); }
[[noreturn]] void abandon_run() { std::exit(shut_down(false)); }

}  // namespace

int shut_down(bool normal) {
    if (normal)
        finish_steps();
    else
        abandon_steps();
    return run.exit_code;
}

void install_shutdowns() { set_run_end(finish_run, abandon_run); }
