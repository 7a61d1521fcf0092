// Fuzz target: the Import command's block loop on a MESSAGES.DAT from the
// input, writing into real Squish and *.MSG areas.
//
// The packet's files are put into TEMPDIR as the archiver would leave them,
// and import_unpacked() runs: net status, pointers, every header and text
// block, the duplicate check, the writes, and the run's end through the
// driver's own shutdowns, short of the process's end (fuzz_run.h). Each
// input starts from empty areas and directories and a fresh run state.
//
// Input: one option byte, then seven parts (fuzz_support.h): the packet's
// HEADERS.DAT, the pointer file and the import record the run starts from,
// the packet's NETFLAGS.DAT, DOOR.ID and CONTROL.DAT, and last its
// MESSAGES.DAT. A part that is empty is no file, but for NETFLAGS.DAT, which
// option bit 6 puts in the packet whatever it holds.
//   bits 0-1  CRC method of conference 0 (Squish); bits 2-3 of conference 1
//             (*.MSG)
//   bit 4     ADD_SEENBY set
//   bit 5     conference 0 has a host tag line
//   bit 6     the packet holds a NETFLAGS.DAT
//   bit 7     CRC files go to CRCDIR instead of beside the areas
//
// The packet's own first block, which the import reads only for the door
// signature, also switches QWKE on when its last byte is 'Q' (the packet's
// HEADERS.DAT is then read), so that the kludge lines, the sections and
// UTF-8 texts go through the whole loop too.
//
// Conferences: 0 (Squish, hub 1), 1 (*.MSG, hub 2), 2 (Squish, hub 1023),
// 3 (hub 3, past the end of AREA.DAT); any other hub conference is not
// carried. Beyond the sanitizers' faults it checks what the sysop relies
// on: after a run that ended normally, the areas hold exactly as many
// messages as the run counted written, every one of them reads, and the
// pointer file holds the run's pointers; and when the same packet is
// imported once more (as after a run whose end the hub never learnt of),
// an area with a duplicate check by CRC-16 or CRC-32 gets nothing twice.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/pointers.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "import/qwk_block.h"
#include "msgapi/msgapi.h"
#include "msgapi_reading.h"
#include "platform/byte_order.h"

namespace {

constexpr fuzz_area areas[] = {
    {"areas/general", MSGTYPE_SQUISH | MSGTYPE_ECHO},
    {"areas/netmail", MSGTYPE_SDM | MSGTYPE_ECHO},
    {"areas/edge", MSGTYPE_SQUISH | MSGTYPE_ECHO},
};
constexpr std::uint16_t hub_of[] = {1, 2, 1023, 3};

void set_options(std::uint8_t options) {
    cfg.conf_crcmethod[0] = options & 3;
    cfg.conf_crcmethod[1] = (options >> 2) & 3;
    cfg.add_seenby = (options & 0x10) != 0;
    cfg.conf_tag[0] = (options & 0x20) ? 0 : -1;
    cfg.crcdir = (options & 0x80) ? sandbox_path("crc") + "/" : "";
}

// The messages of each area, every one of them read.
struct area_counts {
    dword of[std::size(areas)] = {};
    dword total() const { return of[0] + of[1] + of[2]; }
};

area_counts count_and_read_all() {
    area_counts counts;
    open_api_or_abort();
    for (std::size_t i = 0; i < std::size(areas); ++i) {
        HAREA h = MsgOpenArea(sandbox_path(areas[i].dir).c_str(), MSGAREA_NORMAL, areas[i].type);
        if (h == nullptr) continue;  // never created: nothing went there
        counts.of[i] = MsgGetNumMsg(h);
        read_every_message(h);
        MsgCloseArea(h);
    }
    MsgCloseApi();
    return counts;
}

// A duplicate check by the text's CRC-16 or CRC-32.
bool checked(std::uint8_t method) { return method == 1 || method == 2; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_bbs(areas);
    cfg.sysopname = "LOCAL SYSOP";
    cfg.hostsysop = "HUB SYSOP";
    cfg.alias_local = {"LOCAL NAME"};
    cfg.alias_net = {"HUB NAME"};
    cfg.tcan_names = {"UNWANTED"};
    cfg.hosttag[0] = "The hub's own tag line";
    cfg.seenby_line = "SEEN-BY: 1/2 3/4\r";
    for (std::size_t n = 0; n < std::size(hub_of); ++n) cfg.conf_hub[n] = hub_of[n];
    return 0;
}

// The packet's files in TEMPDIR, as EXTRACT would leave them.
void put_packet(std::uint8_t options, const std::vector<fuzz_bytes>& parts) {
    const fuzz_bytes messages = parts[6];
    const auto put = [](const std::string& path, fuzz_bytes bytes, bool always) {
        if ((always || !bytes.empty()) && !write_file(path, bytes)) fuzz_fault("cannot write " + path);
    };
    put(cfg.tempdir + "/messages.dat", messages, true);
    cfg.qwke = messages.size() >= qwk::BLOCK_SIZE && messages[qwk::BLOCK_SIZE - 1] == 'Q';
    if (cfg.qwke) put(cfg.tempdir + "/headers.dat", parts[0], false);
    if (options & 0x40) put(cfg.tempdir + "/netflags.dat", parts[3], true);
    put(cfg.tempdir + "/door.id", parts[4], false);
    put(cfg.tempdir + "/control.dat", parts[5], false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 7);
    for (const char* dir : {"areas", "temp", "pnt", "crc", "cwd"}) empty_dir(sandbox_path(dir));
    put_packet(options, parts);
    if (!parts[1].empty() && !write_file(cfg.pointerdir + "HUB1.PNT", parts[1])) fuzz_fault("cannot write HUB1.PNT");
    if (!parts[2].empty() && !write_file(cfg.pointerdir + "HUB1.IMP", parts[2])) fuzz_fault("cannot write HUB1.IMP");
    set_options(options);
    fresh_run_state();

    if (!run_import(descriptors)) return 0;
    const area_counts first = count_and_read_all();
    if (first.total() != run.total_msgs) fuzz_fault("the areas hold another count of messages than the run wrote");
    if (run.exit_code != EXIT_NOT_SAVED) {
        const std::vector<std::uint8_t> saved = read_whole_file(pointer_file_name());
        bool same = saved.size() == POINTER_FILE_SIZE;
        for (int i = 0; same && i < POINTER_COUNT; ++i)
            same = get_u32(saved, 4 * static_cast<std::size_t>(i)) == lasts[i];
        if (!same) fuzz_fault("the pointer file does not hold the run's pointers");
    }

    // The same packet once more, as after a run whose end the hub never
    // learnt of: an area with a duplicate check stores nothing twice.
    const bool checks[] = {checked(cfg.conf_crcmethod[0]), checked(cfg.conf_crcmethod[1])};
    if (first.total() == 0 || (!checks[0] && !checks[1])) return 0;
    put_packet(options, parts);
    fresh_run_state();
    if (!run_import(descriptors)) return 0;
    const area_counts again = count_and_read_all();
    for (std::size_t i = 0; i < std::size(checks); ++i)
        if (checks[i] && again.of[i] != first.of[i]) fuzz_fault("a second import of the packet stored a message twice");
    return 0;
}
