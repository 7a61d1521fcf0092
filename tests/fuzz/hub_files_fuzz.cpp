// Fuzz target: the hub's files kept beside the pointer file,
// POINTERDIR\HUB1.DID and HUB1.CTL: kept by an import from the packet's
// DOOR.ID and CONTROL.DAT (keep_hub_files), and read back by the export and
// the check when no packet is at hand (load_door_id, load_control_dat),
// also as something else left them.
//
// Input: one option byte, then four parts (fuzz_support.h): the packet's
// DOOR.ID and CONTROL.DAT, and the kept HUB1.DID and HUB1.CTL a run before
// left. Option bits:
//   bit 0  the packet holds its DOOR.ID; bit 1 its CONTROL.DAT
//   bit 2  HUB1.DID is there; bit 3 HUB1.CTL is there
//   bit 4  the packet's names are in lower case
//   bit 5  the packet's DOOR.ID is its part repeated past the size kept
//
// Beyond the sanitizers' faults it checks what the next run relies on:
//   - a file of the packet replaces the kept one with its first bytes, up
//     to the size kept; without it the kept file stays byte for byte; no
//     temporary is left;
//   - what the loaders read from a kept file is what the reader makes of
//     its bytes, and a missing file gives the defaults, not present;
//   - no descriptor stays open.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/run.h"
#include "exchange/control_dat.h"
#include "exchange/door_id.h"
#include "exchange/hub_files.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "platform/dos_file.h"

namespace {

bool same(const door_id& a, const door_id& b) {
    return a.present == b.present && a.door == b.door && a.version == b.version && a.system == b.system &&
           a.control_name == b.control_name && a.control_name_given == b.control_name_given &&
           a.control_types == b.control_types && a.receipt == b.receipt && a.mixed_case == b.mixed_case &&
           a.fido_tag == b.fido_tag && a.cut == b.cut;
}

bool same(const control_dat& a, const control_dat& b) {
    if (a.bbs_id != b.bbs_id || a.user_name != b.user_name || a.cut != b.cut ||
        a.conferences.size() != b.conferences.size())
        return false;
    for (std::size_t i = 0; i < a.conferences.size(); ++i)
        if (a.conferences[i].number != b.conferences[i].number || a.conferences[i].name != b.conferences[i].name)
            return false;
    return true;
}

// What a kept file must hold after the import: the packet's file cut to
// cap when the packet has one, else what was kept before, if anything.
void expect_kept(const std::string& name, bool in_packet, const std::vector<std::uint8_t>& from_packet,
                 bool was_kept, fuzz_bytes before, std::size_t cap) {
    const bool there = dos_exists(name);
    const std::vector<std::uint8_t> now = read_whole_file(name);
    if (in_packet) {
        const std::size_t n = std::min(from_packet.size(), cap);
        if (!there || now != std::vector<std::uint8_t>(from_packet.begin(), from_packet.begin() + static_cast<long>(n)))
            fuzz_fault(name + " does not hold the packet's file as far as it is kept");
    } else if (there != was_kept || (was_kept && now != std::vector<std::uint8_t>(before.begin(), before.end()))) {
        fuzz_fault(name + " changed though the packet had no such file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_state_dir();
    cfg.tempdir = sandbox_path("temp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 4);
    empty_dir(sandbox_path("pnt"));
    empty_dir(sandbox_path("temp"));

    std::vector<std::uint8_t> door(parts[0].begin(), parts[0].end());
    if ((options & 0x20) && !door.empty())
        while (door.size() <= DOOR_ID_MAX_BYTES) door.insert(door.end(), parts[0].begin(), parts[0].end());
    const std::vector<std::uint8_t> control(parts[1].begin(), parts[1].end());
    const bool lower = options & 0x10;
    if ((options & 1) && !write_file(cfg.tempdir + (lower ? "/door.id" : "/DOOR.ID"), door))
        fuzz_fault("DOOR.ID cannot be written");
    if ((options & 2) && !write_file(cfg.tempdir + (lower ? "/control.dat" : "/CONTROL.DAT"), control))
        fuzz_fault("CONTROL.DAT cannot be written");
    if ((options & 4) && !write_file(kept_door_id_name(), parts[2])) fuzz_fault("HUB1.DID cannot be written");
    if ((options & 8) && !write_file(kept_control_dat_name(), parts[3])) fuzz_fault("HUB1.CTL cannot be written");

    // What the export and the check find before any import.
    door_id d = load_door_id();
    door_id expected_d = options & 4 ? parse_door_id(parts[2].first(std::min(parts[2].size(), DOOR_ID_MAX_BYTES + 1)))
                                     : door_id{};
    expected_d.present = (options & 4) != 0;
    if (!same(d, expected_d)) fuzz_fault("the kept DOOR.ID reads otherwise than its bytes");

    keep_hub_files();
    expect_kept(kept_door_id_name(), options & 1, door, options & 4, parts[2], DOOR_ID_MAX_BYTES);
    expect_kept(kept_control_dat_name(), options & 2, control, options & 8, parts[3], CONTROL_DAT_MAX_BYTES);
    if (dos_exists(cfg.pointerdir + "HUB1.DI$") || dos_exists(cfg.pointerdir + "HUB1.CT$"))
        fuzz_fault("a kept file's temporary stays");

    const bool has_did = dos_exists(kept_door_id_name()), has_ctl = dos_exists(kept_control_dat_name());
    d = load_door_id();
    expected_d = has_did ? parse_door_id(read_whole_file(kept_door_id_name())) : door_id{};
    expected_d.present = has_did;
    if (!same(d, expected_d)) fuzz_fault("the kept DOOR.ID reads otherwise than its bytes");
    control_dat c = load_control_dat();
    control_dat expected_c = has_ctl ? parse_control_dat(read_whole_file(kept_control_dat_name())) : control_dat{};
    if (!same(c, expected_c) || c.present != has_ctl) fuzz_fault("the kept CONTROL.DAT reads otherwise than its bytes");
    return 0;
}
