// The shared run of the command-driving fuzz targets; see fuzz_run.h.
#include "fuzz_run.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "config/area_files.h"
#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "driver/shutdown.h"
#include "exchange/pointers.h"
#include "import/header_reader.h"
#include "import/import.h"
#include "import/net_status.h"
#include "platform/run_end.h"
#include "screen/status.h"

namespace {

// Carries the way a run ended from end_run() up to run_import(), the one place that catches it. An
// exception of another type passes through run_import() uncaught.
struct run_ended {
    bool normally;
};

// The shutdown comes before the throw, so it works while the command's frames still stand.
// Unwinding then destroys their locals.
[[noreturn]] void end_run(bool normally) {
    (void)shut_down(normally);
    throw run_ended{normally};
}

// Also the step between records: area 2 starts at byte 1200.
constexpr std::size_t RECORD = 600;

}  // namespace

void install_run_ends() {
    set_run_end([] { end_run(true); }, [] { end_run(false); });
}

void write_area_files(std::span<const fuzz_area> areas) {
    std::vector<std::uint8_t> dat(RECORD * areas.size(), 0);
    std::vector<std::uint8_t> ndx(NDX_ENTRY_SIZE * areas.size(), 0);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        area_record r;
        r.id[0] = 'A', r.id[1] = 'D', r.id[2] = 'A', r.id[3] = 'T';
        r.record_length = RECORD;
        r.type = areas[i].type;
        r.path = sandbox_path(areas[i].dir);
        r.name = "Area " + std::to_string(i);
        // Encoded straight into the record's slot of a zero-filled buffer, so bytes the encoder
        // does not touch stay 0.
        encode_area_record(r, std::span<std::uint8_t>(dat.data() + i * RECORD, RECORD));
        ndx_entry e;
        e.offset = static_cast<std::uint32_t>(i * RECORD);
        e.name = ndx_name(r.name);
        encode_ndx_entry(e, std::span<std::uint8_t>(ndx.data() + i * NDX_ENTRY_SIZE, NDX_ENTRY_SIZE));
    }
    if (!write_file(confdatafile + "AREA.DAT", dat) || !write_file(confdatafile + "Area.Ndx", ndx))
        fuzz_fault("the area files cannot be written");
    forget_area_dat();
}

void set_up_bbs(std::span<const fuzz_area> areas) {
    install_run_ends();
    unsetenv("VESK_DRIVES");
    empty_dir(sandbox_path("cwd"));
    if (chdir(sandbox_path("cwd").c_str()) != 0) fuzz_fault("the working directory cannot be entered");
    // Must be set before write_area_files(), which appends the file names directly; hence the
    // closing slash.
    confdatafile = sandbox_path("max") + "/";
    empty_dir(sandbox_path("max"));
    write_area_files(areas);
    cfg.tempdir = sandbox_path("temp");
    cfg.pointerdir = sandbox_path("pnt") + "/";
    cfg.msg_addr = fido_addr{1, 2, 3, 0};
    put_title();
    create_status_win();
}

void set_up_state_dir() {
    // Only the path is set. The directory is left to the caller, as the control queue target makes
    // it with empty_dir() for each input.
    cfg.pointerdir = sandbox_path("pnt") + "/";
    run.bbsid = "HUB1";
    create_status_win();
}

void fresh_run_state() {
    // Whole records are replaced, so no field survives from the last input; the settings below
    // must follow. cfg is not reset and has to be set up already, since its zone is used to open
    // the library.
    run = run_state{};
    run.bbsid = "hub1";
    run.run_mode = 1;
    run.readbuf.assign(WORK_BUFFER_SIZE, 0);
    run.writebuf.assign(WORK_BUFFER_SIZE, 0);
    run.buffers_allocated = true;
    for (auto& p : lasts) p = 0;
    area = area_state{};
    net = net_state{};
    qhead = qwk_header{};
    if (!crcrecs_alloc()) fuzz_fault("the duplicate tables cannot be set up");
    open_api_or_abort(cfg.msg_addr.zone);
    run.api_open = true;
}

bool run_import(const descriptor_guard& guard) {
    // Stays false if import_unpacked() simply returns, so such a run is treated as broken off.
    bool normally = false;
    try {
        import_unpacked();
    } catch (const run_ended& e) {
        normally = e.normally;
    }
    // Taken after the catch, when unwinding has already destroyed the command's locals, so what
    // they closed is not counted.
    const std::vector<int> left = guard.opened_since();
    if (normally && !left.empty()) fuzz_fault("a normal end left descriptors open:" + descriptor_names(left));
    // The process's end in a run broken off. The set of descriptors open at
    // the start of an input is the same for every input (the guard holds it),
    // so a module that still names one of these closes, at the next run's
    // start, a number that is free.
    for (int fd : left) close(fd);
    return normally;
}
