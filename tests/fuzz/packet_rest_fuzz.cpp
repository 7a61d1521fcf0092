// Fuzz target: the rest of a packet POINTERDIR\HUB1.RST as the next import
// of the hub finds it (read_packet_rest, rest_wanted, save_packet_rest),
// through the whole import of a packet into real Squish and *.MSG areas.
//
// Each input imports its packet twice into empty areas: once without a
// record, which gives what the packet stores whole, and once with the
// record of the input beside it.
//
// Input: one option byte, then three parts (fuzz_support.h): the record or
// its damage, the numbers of a record the program writes (each byte the
// step from the number before, from 0), and last the packet's MESSAGES.DAT.
// Option bits:
//   bit 0     the record is the first part as it stands (foreign); otherwise
//             the program writes the record of the second part for this very
//             packet, and the first part holds edits of it (damage(),
//             fuzz_support.h; bit 1: they begin with a cut)
//   bits 2-3  CRC method of conference 0 (Squish); bits 4-5 of conference 1
//             (*.MSG)
//
// Conferences as in import_packet: 0 (Squish, hub 1), 1 (*.MSG, hub 2), 2
// (Squish, hub 1023). Beyond the sanitizers' faults it checks what the next
// import relies on:
//   - a record that is not whole, or names another packet, changes nothing:
//     the whole packet is stored, and the log says so (but for the record of
//     another packet that names no message);
//   - a record of this packet stores only messages the whole packet stores,
//     each as often at most, and no more messages than it lists: it never
//     makes up a message nor stores one twice; the record the program wrote
//     for every message of the packet stores it whole;
//   - an import that stored everything it should leaves no record behind,
//     unless its packet is damaged: then its own record;
//   - no descriptor stays open after a normal end.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "import/packet_rest.h"
#include "msgapi/msgapi.h"
#include "platform/dos_file.h"
#include "screen/report.h"

namespace {

constexpr fuzz_area areas[] = {
    {"areas/general", MSGTYPE_SQUISH | MSGTYPE_ECHO},
    {"areas/netmail", MSGTYPE_SDM | MSGTYPE_ECHO},
    {"areas/edge", MSGTYPE_SQUISH | MSGTYPE_ECHO},
};
constexpr std::uint16_t hub_of[] = {1, 2, 1023};

// The messages stored: how many of each fingerprint in each area.
using stored = std::map<std::pair<std::size_t, std::uint32_t>, int>;

stored stored_messages() {
    stored s;
    open_api_or_abort();
    for (std::size_t i = 0; i < std::size(areas); ++i) {
        HAREA h = MsgOpenArea(sandbox_path(areas[i].dir).c_str(), MSGAREA_NORMAL, areas[i].type);
        if (h == nullptr) continue;
        // A *.MSG area's numbers have gaps (1 is kept free in an echo area).
        for (dword n = 1; n <= MsgGetHighMsg(h); ++n) {
            HMSG m = MsgOpenMsg(h, MOPEN_READ, n);
            if (m == nullptr) continue;
            MsgCloseMsg(m);
            ++s[{i, message_print_at(h, n)}];
        }
        MsgCloseArea(h);
    }
    MsgCloseApi();
    return s;
}

std::size_t count_of(const stored& s) {
    std::size_t n = 0;
    for (const auto& [key, count] : s) n += static_cast<std::size_t>(count);
    return n;
}

bool log_holds(const std::string& what) {
    const std::vector<std::uint8_t> log = read_whole_file(sandbox_path("vesk.log"));
    return std::search(log.begin(), log.end(), what.begin(), what.end()) != log.end();
}

// One import of the packet into empty areas, with the record when given;
// whether it ended normally.
bool import_once(const descriptor_guard& guard, fuzz_bytes messages, const std::vector<std::uint8_t>* record) {
    for (const char* dir : {"areas", "temp", "pnt", "cwd"}) empty_dir(sandbox_path(dir));
    (void)dos_unlink(sandbox_path("vesk.log"));
    if (!write_file(cfg.tempdir + "/messages.dat", messages)) fuzz_fault("cannot write MESSAGES.DAT");
    if (record != nullptr && !write_file(packet_rest_name(), *record)) fuzz_fault("cannot write the record");
    fresh_run_state();
    if (!log_open(sandbox_path("vesk.log"))) fuzz_fault("the log cannot be opened");
    return run_import(guard);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_bbs(areas);
    cfg.sysopname = "LOCAL SYSOP";
    cfg.hostsysop = "HUB SYSOP";
    for (std::size_t n = 0; n < std::size(hub_of); ++n) cfg.conf_hub[n] = hub_of[n];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 3);
    const fuzz_bytes messages = parts[2];
    cfg.conf_crcmethod[0] = (options >> 2) & 3;
    cfg.conf_crcmethod[1] = (options >> 4) & 3;

    packet_identity packet;
    packet.size = messages.size();
    packet.crc = static_cast<std::uint32_t>(
        messages.empty() ? crc32(0L, Z_NULL, 0)
                         : crc32(crc32(0L, Z_NULL, 0), messages.data(), static_cast<uInt>(messages.size())));
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t at = 0; std::uint8_t step : parts[1]) {
        if (step == 0) continue;
        numbers.push_back(at += step);
    }
    std::vector<std::uint8_t> record;
    if (options & 1) {
        record.assign(parts[0].begin(), parts[0].end());
    } else {
        record = encode_packet_rest(packet, numbers);
        damage(record, parts[0], options & 2);
    }
    packet_identity theirs;
    std::vector<std::uint32_t> listed;
    const bool whole = decode_packet_rest(record, theirs, listed);
    const bool resuming = whole && theirs == packet;
    if (!(options & 1) && parts[0].size() < 3 && (!resuming || listed != numbers))
        fuzz_fault("the record the program wrote reads otherwise");

    if (!import_once(descriptors, messages, nullptr)) return 0;
    const stored full = stored_messages();

    if (!import_once(descriptors, messages, &record)) fuzz_fault("the record broke off an import the packet alone ends");
    const stored rest = stored_messages();
    if (!resuming) {
        if (rest != full) fuzz_fault("a record of no use to this packet changed what it stores");
        if (!whole && !log_holds("is damaged")) fuzz_fault("a damaged record was passed over without a word");
        if (whole && !listed.empty() && !log_holds("another packet"))
            fuzz_fault("the record of another packet was passed over without a word");
    } else {
        for (const auto& [key, count] : rest) {
            const auto it = full.find(key);
            if (it == full.end() || it->second < count) fuzz_fault("the rest of the packet stored a message twice or made one up");
        }
        if (count_of(rest) > listed.size()) fuzz_fault("the rest stored more messages than the record lists");
        // No packet has more messages than blocks.
        bool every = true;
        for (std::uint32_t n = 1; every && n <= messages.size() / 128; ++n)
            every = std::binary_search(listed.begin(), listed.end(), n);
        if (every && rest != full) fuzz_fault("a record listing every message did not store the packet whole");
    }
    if (packet_stored_whole() && dos_exists(packet_rest_name())) {
        // Only a damaged packet keeps a record then: its own, naming what
        // is still missing of it.
        packet_identity left;
        std::vector<std::uint32_t> missing;
        if (!log_holds("Damaged packet") || !decode_packet_rest(read_whole_file(packet_rest_name()), left, missing) ||
            left != packet)
            fuzz_fault("an import that stored everything left a record");
    }
    return 0;
}
