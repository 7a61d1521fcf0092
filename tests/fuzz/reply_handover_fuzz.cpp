// Fuzz target: what a stopped export leaves for the next run of the hub, as
// that run finds it: the pending pointers POINTERDIR\HUB1.PNP (read_pending,
// through read_lasts), settled by settle_handover() at the start of the run,
// with or without the packet's directory REPDIR\HUB1.RE$ and a packet in
// it, a packet waiting under REPDIR\HUB1.REP, the pending file's temporary
// and the control queue the pending pointers name commands of.
//
// Input: two option bytes, then three parts (fuzz_support.h): the pointer
// file, the pending file (or its damage), and the pointers and queue
// number of a pending file the program writes (4 bytes each, little-endian:
// first the number of the last command in the packet, then lasts[0],
// lasts[1], ...). Option bits:
//   bit 0  the pointer file exists (the first part)
//   bit 1  the pending file exists
//   bit 2  it is the second part as it stands (foreign); otherwise the
//          program writes the pending file of the third part, and the
//          second holds edits of it (damage(), fuzz_support.h; bit 7: they
//          begin with a cut), so that the damage lands on its fields
//   bit 3  REPDIR\HUB1.RE$ exists; bit 4: with the packet in it (it never
//          took its name)
//   bit 5  a packet waits as REPDIR\HUB1.REP
//   bit 6  the pending file's temporary HUB1.PP$ is left over
// The second: bits 0-1 a fault of the file services in the settling (0
// none, 1 a write, 2 a rename, 3 a create fails; dos_fault.h), bits 2-7 the
// operation of that kind that fails, from 1. After a fault the next run
// settles once more, without one.
// The control queue always holds five commands, numbers 1 to 5.
//
// Beyond the sanitizers' faults it checks what the next run relies on:
//   - settling ends the run by no failure but an injected one, and then
//     (the next run's at the latest) leaves no pending file, no temporary
//     and no packet directory;
//   - the waiting packet stays byte for byte, no packet takes its name and
//     no generation is made: settling never loses a packet nor makes one;
//   - the pointers are then those of the pointer file or, only when the
//     packet took its name, the whole table of the pending file, never a
//     mixture; pending pointers whose packet took its name and that are not
//     taken are reported as damaged (their replies go again); a run that
//     failed and the next one together keep all of this;
//   - the queue loses exactly the commands the taken pointers name, and is
//     left alone otherwise; no descriptor stays open.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/control_queue.h"
#include "exchange/pointer_anchors.h"
#include "exchange/pointers.h"
#include "exchange/reply_handover.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "platform/byte_order.h"
#include "platform/dos_fault.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "screen/report.h"

namespace {

using table = std::vector<std::uint32_t>;

std::uint32_t word_at(fuzz_bytes b, std::size_t i) {
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 4 && 4 * i + j < b.size(); ++j) v |= std::uint32_t{b[4 * i + j]} << (8 * j);
    return v;
}

// The pointer file as read_lasts() lays it over pointers of 0.
table table_of_file(fuzz_bytes pnt) {
    table t(POINTER_COUNT, 0);
    for (std::size_t i = 0; i < pnt.size() && i < POINTER_FILE_SIZE; ++i) t[i / 4] |= std::uint32_t{pnt[i]} << (8 * (i % 4));
    return t;
}

// The pending file the program writes for the third part.
std::vector<std::uint8_t> genuine_pending(fuzz_bytes state) {
    for (int k = 0; k < POINTER_COUNT; ++k) lasts[k] = word_at(state, 1 + static_cast<std::size_t>(k));
    note_control_sent(word_at(state, 0));
    const std::vector<std::uint8_t> image = pointer_state_image();
    note_control_sent(0);
    std::vector<std::uint8_t> bytes = {'V', 'P', 'N', 'P', 1, 0, 0, 0};
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

// What the pending file says by its layout (reply_handover.h, pointers.h,
// pointer_anchors.h): the table of its anchors' image, when it holds one,
// and the queue number after the image.
struct pending_says {
    std::optional<table> pointers;
    std::uint32_t through = 0;
};

pending_says read_layout(const std::vector<std::uint8_t>& b) {
    pending_says says;
    if (b.size() < 12) return says;
    const std::size_t n = get_u32(b, 8);
    if (n > b.size() - 12) return says;
    if (n >= ANCHOR_HEADER_SIZE + ANCHOR_TABLE_SIZE) {
        table t(POINTER_COUNT);
        for (int k = 0; k < POINTER_COUNT; ++k) t[k] = get_u32(b, 12 + ANCHOR_HEADER_SIZE + 4 * static_cast<std::size_t>(k));
        says.pointers = t;
    }
    if (b.size() - 12 - n >= 4) says.through = get_u32(b, 12 + n);
    return says;
}

table pointers_now() {
    for (auto& p : lasts) p = 0;
    read_lasts();
    return table(lasts, lasts + POINTER_COUNT);
}

bool log_holds(const std::string& what) {
    const std::vector<std::uint8_t> log = read_whole_file(sandbox_path("vesk.log"));
    return std::search(log.begin(), log.end(), what.begin(), what.end()) != log.end();
}

std::vector<std::uint8_t> queue_of_five() {
    control_queue q;
    for (std::uint16_t c = 1; c <= 5; ++c) (void)queue_command(q, control_command::add, c, false, 0);
    return encode_control_queue(q);
}

struct run_ended {};
[[noreturn]] void end_run() { throw run_ended{}; }

// One run's start: its log, the pointers, the settling, with the fault
// given armed once the log is open (faults & 3 none: none); whether the run
// went on.
bool settle_once(std::uint8_t faults) {
    if (!log_open(sandbox_path("vesk.log"))) fuzz_fault("the log cannot be opened");
    static constexpr dos_fault_op kinds[] = {DOS_FAULT_WRITE, DOS_FAULT_WRITE, DOS_FAULT_RENAME, DOS_FAULT_CREATE};
    if (faults & 3) dos_fault_arm(kinds[faults & 3], 1 + (faults >> 2), EIO);
    for (auto& p : lasts) p = 0;
    note_control_sent(0);
    bool went_on = true;
    try {
        read_lasts();
        settle_handover();
    } catch (const run_ended&) {
        went_on = false;
    }
    dos_fault_clear();
    note_control_sent(0);
    log_close();
    return went_on;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_state_dir();
    cfg.repdir = sandbox_path("rep") + "/";
    confdatafile = sandbox_path("max") + "/";  // no AREA.DAT: the pointers stay at their numbers
    set_run_end(end_run, end_run);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const std::uint8_t faults = take_options(data, size);
    const auto parts = split_parts(data, size, 3);
    for (const char* dir : {"pnt", "rep", "max"}) empty_dir(sandbox_path(dir));
    (void)dos_unlink(sandbox_path("vesk.log"));
    forget_area_dat();

    const bool has_pnt = options & 1, has_pnp = options & 2, packet_in_dir = (options & 0x18) == 0x18;
    if (has_pnt && !write_file(pointer_file_name(), parts[0])) fuzz_fault("the pointer file cannot be written");
    const table before = has_pnt ? table_of_file(parts[0]) : table(POINTER_COUNT, 0);
    std::vector<std::uint8_t> pnp;
    if (options & 4) {
        pnp.assign(parts[1].begin(), parts[1].end());
    } else {
        pnp = genuine_pending(parts[2]);
        damage(pnp, parts[1], options & 0x80);
    }
    if (has_pnp && !write_file(pending_file_name(), pnp)) fuzz_fault("the pending file cannot be written");
    if (options & 0x40 && !write_file(cfg.pointerdir + "HUB1.PP$", pnp)) fuzz_fault("the temporary cannot be written");
    static const std::uint8_t waiting[] = "PK\3\4 the packet that waits for the mailer";
    static const std::uint8_t built[] = "PK\3\4 the packet that never took its name";
    if (options & 0x20 && !write_file(reply_packet_name(), waiting)) fuzz_fault("the packet cannot be written");
    if (options & 8) {
        if (dos_mkdir(handover_dir_name()) != 0) fuzz_fault("the packet's directory cannot be made");
        if (packet_in_dir && !write_file(sandbox_path("rep/HUB1.RE$/HUB1.REP"), built))
            fuzz_fault("the packet cannot be written");
    }
    const std::vector<std::uint8_t> queue = queue_of_five();
    if (!write_file(control_queue_name(), queue)) fuzz_fault("the queue cannot be written");

    // The run, with the fault armed once its log is open; after a fault,
    // the next run.
    const bool faulted = faults & 3;
    if (!settle_once(faults) && !faulted) fuzz_fault("settling the handover ended the run");
    if (faulted && !settle_once(0)) fuzz_fault("the run after a failed one could not settle");

    if (dos_exists(pending_file_name()) || dos_exists(cfg.pointerdir + "HUB1.PP$") || dos_exists(handover_dir_name()))
        fuzz_fault("settling left pending pointers, their temporary or the packet's directory");
    const std::vector<std::uint8_t> rep = read_whole_file(reply_packet_name());
    if (options & 0x20 ? rep != std::vector<std::uint8_t>(waiting, waiting + sizeof waiting) : !rep.empty() ||
        dos_exists(reply_packet_name()))
        fuzz_fault("settling changed the packet that waits, or made one");
    if (dos_exists(cfg.repdir + "HUB1.RE1")) fuzz_fault("settling made a generation of the packet");

    const table after = pointers_now();
    const pending_says says = read_layout(pnp);
    const bool could_take = has_pnp && !packet_in_dir;
    const bool taken = could_take && says.pointers && after == *says.pointers;
    if (after != before && !taken) fuzz_fault("the pointers are neither the pointer file's nor the pending file's");
    if (could_take && after != says.pointers && !faulted && !log_holds("damaged"))
        fuzz_fault("pending pointers of a packet that took its name were passed over without a word");
    if (!(options & 4) && parts[1].size() < 3 && could_take && !taken)
        fuzz_fault("pending pointers the program wrote were not taken");

    control_queue q;
    if (read_control_queue(q) != control_queue_status::ok) fuzz_fault("the queue is not whole after settling");
    if (taken && after != before) {
        std::size_t left = 0;
        for (const control_entry& e : q.entries) left += e.number > says.through;
        if (left != q.entries.size() || q.entries.size() != (says.through >= 5 ? 0 : 5 - says.through))
            fuzz_fault("the queue lost a command the packet did not hold, or kept one it did");
    } else if (!taken && read_whole_file(control_queue_name()) != queue) {
        fuzz_fault("the queue changed though no pending pointers were taken");
    }
    return 0;
}
