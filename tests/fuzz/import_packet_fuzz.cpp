// Fuzz target: the Import command's block loop on a MESSAGES.DAT from the
// input, writing into real Squish and *.MSG areas.
//
// The packet's files are put into TEMPDIR as the archiver would leave them,
// and import_unpacked() runs: net status, pointers, every header and text
// block, the duplicate check, the writes. The run ends through close_shop or
// close_shop2, whose handlers this program registers itself in place of the
// driver's: they do all the driver's shutdowns do (shut_down: the CRC files
// written and let go, the pointers and the import record saved after a
// normal end, the work directory cleaned) but end the process, and return
// here by an exception of this file's own, so that one process can run
// input after input. Each input starts from empty areas and directories and
// a fresh run state; a normal end must leave no descriptor open that the
// input opened. What the process's end would release after a run broken off
// (MESSAGES.DAT, HEADERS.DAT, the import record, held open for the run) is
// closed here in its stead.
//
// Input: one option byte, then the MESSAGES.DAT bytes.
//   bits 0-1  CRC method of conference 0 (Squish); bits 2-3 of conference 1
//             (*.MSG)
//   bit 4     ADD_SEENBY set
//   bit 5     conference 0 has a host tag line
//   bit 6     the packet holds a NETFLAGS.DAT
//   bit 7     CRC files go to CRCDIR instead of beside the areas
//
// The packet's own first block, which the import reads only for the door
// signature, also switches QWKE on when its last byte is 'Q'; its other 127
// bytes are then the packet's HEADERS.DAT, so that the kludge lines, the
// sections and UTF-8 texts go through the whole loop too.
//
// Conferences: 0 (Squish, hub 1), 1 (*.MSG, hub 2), 2 (Squish, hub 1023),
// 3 (hub 3, past the end of AREA.DAT); any other hub conference is not
// carried. Beyond the sanitizers' faults it checks what the sysop relies
// on: after a run that ended normally, the areas hold exactly as many
// messages as the run counted written, and every one of them reads.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/area_files.h"
#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "driver/shutdown.h"
#include "exchange/pointers.h"
#include "fuzz_support.h"
#include "import/dupe_check.h"
#include "import/header_reader.h"
#include "import/import.h"
#include "import/net_status.h"
#include "import/qwk_block.h"
#include "msgapi/msgapi.h"
#include "msgapi_reading.h"
#include "platform/run_end.h"
#include "screen/status.h"

namespace {

struct run_ended {
    bool normally;
};

[[noreturn]] void end_run(bool normally) {
    (void)shut_down(normally);
    throw run_ended{normally};
}

struct test_area {
    const char* dir;
    word type;
};
constexpr test_area areas[] = {
    {"areas/general", MSGTYPE_SQUISH | MSGTYPE_ECHO},
    {"areas/netmail", MSGTYPE_SDM | MSGTYPE_ECHO},
    {"areas/edge", MSGTYPE_SQUISH | MSGTYPE_ECHO},
};
constexpr std::uint16_t hub_of[] = {1, 2, 1023, 3};
constexpr std::size_t RECORD = 600;

void write_area_files() {
    std::vector<std::uint8_t> dat(RECORD * std::size(areas), 0);
    std::vector<std::uint8_t> ndx(NDX_ENTRY_SIZE * std::size(areas), 0);
    for (std::size_t i = 0; i < std::size(areas); ++i) {
        area_record r;
        r.id[0] = 'A', r.id[1] = 'D', r.id[2] = 'A', r.id[3] = 'T';
        r.record_length = RECORD;
        r.type = areas[i].type;
        r.path = sandbox_path(areas[i].dir);
        r.name = "Area " + std::to_string(i);
        encode_area_record(r, std::span<std::uint8_t>(dat.data() + i * RECORD, RECORD));
        ndx_entry e;
        e.offset = static_cast<std::uint32_t>(i * RECORD);
        e.name = ndx_name(r.name);
        encode_ndx_entry(e, std::span<std::uint8_t>(ndx.data() + i * NDX_ENTRY_SIZE, NDX_ENTRY_SIZE));
    }
    if (!write_file(confdatafile + "AREA.DAT", dat) || !write_file(confdatafile + "Area.Ndx", ndx)) std::abort();
}

void set_options(std::uint8_t options) {
    cfg.conf_crcmethod[0] = options & 3;
    cfg.conf_crcmethod[1] = (options >> 2) & 3;
    cfg.add_seenby = (options & 0x10) != 0;
    cfg.conf_tag[0] = (options & 0x20) ? 0 : -1;
    cfg.crcdir = (options & 0x80) ? sandbox_path("crc") + "/" : "";
}

// The run as the driver's start-up leaves it.
void fresh_run_state() {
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
    if (!crcrecs_alloc()) std::abort();
    open_api_or_abort(cfg.msg_addr.zone);
    run.api_open = true;
}

dword count_and_read_all() {
    dword total = 0;
    open_api_or_abort();
    for (const test_area& a : areas) {
        HAREA h = MsgOpenArea(sandbox_path(a.dir).c_str(), MSGAREA_NORMAL, a.type);
        if (h == nullptr) continue;  // never created: nothing went there
        total += MsgGetNumMsg(h);
        read_every_message(h);
        MsgCloseArea(h);
    }
    MsgCloseApi();
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_run_end([] { end_run(true); }, [] { end_run(false); });
    unsetenv("VESK_DRIVES");
    empty_dir(sandbox_path("cwd"));
    if (chdir(sandbox_path("cwd").c_str()) != 0) std::abort();
    confdatafile = sandbox_path("max") + "/";
    empty_dir(sandbox_path("max"));
    write_area_files();

    cfg.tempdir = sandbox_path("temp");
    cfg.pointerdir = sandbox_path("pnt") + "/";
    cfg.sysopname = "LOCAL SYSOP";
    cfg.hostsysop = "HUB SYSOP";
    cfg.alias_local = {"LOCAL NAME"};
    cfg.alias_net = {"HUB NAME"};
    cfg.tcan_names = {"UNWANTED"};
    cfg.hosttag[0] = "The hub's own tag line";
    cfg.seenby_line = "SEEN-BY: 1/2 3/4\r";
    cfg.msg_addr = fido_addr{1, 2, 3, 0};
    for (std::size_t n = 0; n < std::size(hub_of); ++n) cfg.conf_hub[n] = hub_of[n];
    put_title();
    create_status_win();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    for (const char* dir : {"areas", "temp", "pnt", "crc", "cwd"}) empty_dir(sandbox_path(dir));
    if (!write_file(cfg.tempdir + "/messages.dat", fuzz_bytes(data, size))) std::abort();
    if ((options & 0x40) && !write_file(cfg.tempdir + "/netflags.dat", {})) std::abort();
    cfg.qwke = size >= qwk::BLOCK_SIZE && data[qwk::BLOCK_SIZE - 1] == 'Q';
    if (cfg.qwke && !write_file(cfg.tempdir + "/headers.dat", fuzz_bytes(data, qwk::BLOCK_SIZE - 1))) std::abort();
    set_options(options);
    fresh_run_state();

    bool normally = false;
    try {
        import_unpacked();
    } catch (const run_ended& e) {
        normally = e.normally;
    }
    const std::vector<int> left = descriptors.opened_since();
    if (normally && !left.empty()) fuzz_fault("a normal end left descriptors open:" + descriptor_names(left));
    // The process's end in a run broken off. The set of descriptors open at
    // the start of an input is the same for every input (the guard holds it),
    // so a module that still names one of these closes, at the next run's
    // start, a number that is free.
    for (int fd : left) close(fd);

    const dword stored = count_and_read_all();
    if (normally && stored != run.total_msgs) fuzz_fault("the areas hold another count of messages than the run wrote");
    return 0;
}
