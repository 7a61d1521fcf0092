// Fuzz target: the pointers' anchors POINTERDIR\HUB1.PNA as a later run
// finds them, against real areas: read with the pointer file (read_lasts,
// which places each pointer at its area's conference number as AREA.DAT
// now has it), then checked against the area when it is opened
// (check_pointer), then saved again (write_lasts).
//
// Each input starts from two areas of eight messages, a Squish base at
// conference 0 and a *.MSG area at conference 1. A first run passes the
// pointer of each over its first messages as the export does (check_pointer,
// pointer_passes) and saves the pointers and their anchors. Then the sysop's
// maintenance: messages deleted, the *.MSG area renumbered 1..n, a new local
// post in each, AREA.DAT reordered, the *.MSG area's record pointed at
// another, empty area. Then the damage, and the next run reads and checks.
//
// Input: two option bytes, then three parts (fuzz_support.h): the messages
// deleted (first byte: of the Squish base, second: of the *.MSG area; bit i
// for the area's message i + 1 of the first run), the anchors' file or its damage, and a pointer file.
//   first option byte: bits 0-2 the messages the Squish pointer passes
//   (0-7), bits 3-5 those of the *.MSG pointer; bit 6 the *.MSG area is
//   renumbered; bit 7 a new post goes into each area
//   second: bit 0 AREA.DAT lists the areas the other way round; bit 1 the
//   *.MSG area's record names another, empty area; bit 2 the anchors' file
//   is the second part as it stands and the pointer file the third (bit 3:
//   there is one) (foreign files); otherwise the second part holds edits of
//   the file the first run saved (damage(), fuzz_support.h; bit 4: they
//   begin with a cut)
//
// Beyond the sanitizers' faults it checks what the next run relies on:
//   - a check never moves a pointer up (that would pass messages never
//     sent), and a pointer it moves stands at a message of the area;
//   - with only the anchors' file damaged, each pointer is read as the
//     pointer file has it, or held; and where the messages kept their
//     numbers (no renumbering, no new *.MSG post that may take a number
//     deleted), a pointer the check trusts passes no message never sent;
//   - with the saved files undamaged, a pointer the check trusts has
//     exactly the messages above it that were above it before the
//     maintenance, and the new posts: no local post is passed over, no
//     message sent goes again; it is held only when none of its anchors is
//     left, or when another area now stands at its number;
//   - what is saved after the check reads back the same, pointers and holds;
//   - no descriptor stays open, nothing is written outside the sandbox.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "exchange/pointer_anchors.h"
#include "exchange/pointers.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "msgapi/msgapi.h"

namespace {

namespace fs = std::filesystem;

constexpr int MESSAGES = 8;
constexpr fuzz_area SQUISH = {"areas/sq", MSGTYPE_SQUISH | MSGTYPE_ECHO};
constexpr fuzz_area SDM = {"areas/sdm", MSGTYPE_SDM | MSGTYPE_ECHO};
constexpr fuzz_area OTHER = {"areas/other", MSGTYPE_SDM | MSGTYPE_ECHO};

HAREA open_area(const fuzz_area& a) {
    HAREA h = MsgOpenArea(sandbox_path(a.dir).c_str(), MSGAREA_CRIFNEC, a.type);
    if (h == nullptr) fuzz_fault(std::string("the area ") + a.dir + " cannot be opened");
    return h;
}

void post(HAREA h, const std::string& subject, const std::string& text) {
    if (MsgLock(h) != 0) fuzz_fault("an area cannot be locked");
    XMSG x;
    std::strcpy(reinterpret_cast<char*>(x.from), "Local Poster");
    std::strcpy(reinterpret_cast<char*>(x.to), "All");
    std::snprintf(reinterpret_cast<char*>(x.subj), sizeof x.subj, "%s", subject.c_str());
    x.attr = MSGLOCAL;
    HMSG m = MsgOpenMsg(h, MOPEN_CREATE, 0);
    const auto len = static_cast<dword>(text.size());
    if (m == nullptr || MsgWriteMsg(m, 0, &x, reinterpret_cast<const byte*>(text.data()), len, len, 0, nullptr) != 0 ||
        MsgCloseMsg(m) != 0 || MsgUnlock(h) != 0)
        fuzz_fault("a message cannot be written");
}

// The message's place among the first posts (1..MESSAGES), or 100 for a
// post made after the first run.
int index_of(HAREA h, dword n) {
    HMSG m = MsgOpenMsg(h, MOPEN_READ, n);
    if (m == nullptr) return 0;
    XMSG x;
    byte text[1];
    const dword got = MsgReadMsg(m, &x, 0, sizeof text, text, 0, nullptr);
    MsgCloseMsg(m);
    if (got == 0xFFFFFFFFu) return 0;
    const char* s = reinterpret_cast<const char*>(x.subj);
    return std::strcmp(s, "new") == 0 ? 100 : std::atoi(s + 1);
}

// A *.MSG area renumbered in its order, as a sysop's tool does: from 2, as
// number 1 of an echo area is the tosser's high-water mark.
void renumber(const fuzz_area& a) {
    std::vector<std::pair<unsigned long, fs::path>> files;
    for (const auto& e : fs::directory_iterator(sandbox_path(a.dir))) {
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && (name.ends_with(".MSG") || name.ends_with(".msg")))
            files.emplace_back(std::stoul(name.substr(0, name.size() - 4)), e.path());
    }
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < files.size(); ++i)
        fs::rename(files[i].second, files[i].second.parent_path() / (std::to_string(i + 2) + ".MSG"));
}

struct pointer_state {
    std::vector<std::uint32_t> pointers;
    std::vector<bool> held;
    bool operator==(const pointer_state&) const = default;
};

pointer_state state_now() {
    pointer_state s;
    s.pointers.assign(lasts, lasts + POINTER_COUNT);
    for (int k = 0; k < POINTER_COUNT; ++k) s.held.push_back(pointer_held(static_cast<std::uint16_t>(k)));
    return s;
}

void fresh_read() {
    for (auto& p : lasts) p = 0;
    forget_area_dat();
    read_lasts();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_state_dir();
    confdatafile = sandbox_path("max") + "/";
    for (auto& h : cfg.conf_hub) h = CONF_UNUSED;
    cfg.conf_hub[0] = 1;
    cfg.conf_hub[1] = 2;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    api_for_input api;
    const std::uint8_t first = take_options(data, size);
    const std::uint8_t second = take_options(data, size);
    const auto parts = split_parts(data, size, 3);
    for (const char* dir : {"pnt", "areas", "max"}) empty_dir(sandbox_path(dir));
    const fuzz_area start[] = {SQUISH, SDM};
    write_area_files(start);

    // The first run: the areas' messages, the pointers passed over the
    // first of them, saved.
    const int passed[] = {first & 7, (first >> 3) & 7};
    fresh_read();
    for (int a = 0; a < 2; ++a) {
        HAREA h = open_area(start[a]);
        for (int i = 1; i <= MESSAGES; ++i)
            post(h, "m" + std::to_string(i), "Message " + std::to_string(i) + " of area " + std::to_string(a) + ".\r");
        if (!check_pointer(static_cast<std::uint16_t>(a), h)) fuzz_fault("a new area is held");
        // A *.MSG area's numbers are its files' and have gaps.
        for (dword n = 1; n <= MsgGetHighMsg(h); ++n)
            if (const int i = index_of(h, n); i >= 1 && i <= passed[a])
                pointer_passes(static_cast<std::uint16_t>(a), MsgMsgnToUid(h, n), message_print_at(h, n));
        MsgCloseArea(h);
    }
    if (!write_lasts()) fuzz_fault("the first run's pointers cannot be saved");
    const UMSGID saved[] = {lasts[0], lasts[1]};

    // The sysop's maintenance.
    for (int a = 0; a < 2; ++a) {
        HAREA h = open_area(start[a]);
        const std::uint8_t mask = parts[0].size() > static_cast<std::size_t>(a) ? parts[0][a] : 0;
        if (MsgLock(h) != 0) fuzz_fault("an area cannot be locked");
        for (dword n = MsgGetHighMsg(h); n >= 1; --n) {
            const int i = index_of(h, n);
            if (i >= 1 && i <= MESSAGES && (mask & (1u << (i - 1))) && MsgKillMsg(h, n) != 0)
                fuzz_fault("a message cannot be deleted");
        }
        (void)MsgUnlock(h);
        MsgCloseArea(h);
    }
    if (first & 0x40) renumber(SDM);
    const fuzz_area second_area = (second & 2) ? OTHER : SDM;
    if (first & 0x80) {
        for (const fuzz_area* a : {&SQUISH, &second_area}) {
            HAREA h = open_area(*a);
            post(h, "new", "A local post made after the first run.\r");
            MsgCloseArea(h);
        }
    }
    const bool reordered = second & 1;
    const fuzz_area now[] = {reordered ? second_area : SQUISH, reordered ? SQUISH : second_area};
    write_area_files(now);

    // The damage.
    const bool foreign = second & 4;
    const std::string pna = anchor_file_name();
    if (foreign) {
        (void)std::remove(pointer_file_name().c_str());
        if ((second & 8) && !write_file(pointer_file_name(), parts[2])) fuzz_fault("the pointer file cannot be written");
        if (!write_file(pna, parts[1])) fuzz_fault("the anchors cannot be written");
    } else {
        std::vector<std::uint8_t> bytes = read_whole_file(pna);
        damage(bytes, parts[1], second & 0x10);
        if (!write_file(pna, bytes)) fuzz_fault("the anchors cannot be written");
    }
    const bool undamaged = !foreign && parts[1].size() < 3;
    // Only the anchors' file damaged, the areas at their numbers and their
    // messages at theirs: the pointer file still says where each pointer is.
    const bool in_place = !foreign && !(second & 3);
    const bool numbers_kept = in_place && !(first & 0x40);

    // The next run: read, each area checked as it is opened.
    fresh_read();
    const pointer_state read = state_now();
    for (int k = 0; in_place && k < 2; ++k)
        if (read.pointers[k] != saved[k] && !read.held[k])
            fuzz_fault("a damaged anchors' file moved a pointer away from the pointer file's");
    for (int k = 0; k < 2; ++k) {
        const auto conf = static_cast<std::uint16_t>(k);
        HAREA h = open_area(now[k]);
        const bool trusted = check_pointer(conf, h);
        const UMSGID at = lasts[k];
        if (trusted && at > read.pointers[k]) fuzz_fault("the check moved a pointer up past messages never sent");
        if (trusted && at != read.pointers[k] && MsgUidToMsgn(h, at, UID_EXACT) == 0)
            fuzz_fault("the check moved a pointer to no message of the area");
        const int a = now[k].dir == SDM.dir ? 1 : 0;
        // A new post in a *.MSG area may take the number of one deleted at
        // its top: only the anchors tell it from a message sent, and a
        // damaged entry has none.
        if (trusted && numbers_kept && !(a == 1 && (first & 0x80))) {
            for (dword n = 1; n <= MsgGetHighMsg(h); ++n)
                if (const int index = index_of(h, n); index > passed[a] && MsgMsgnToUid(h, n) <= at)
                    fuzz_fault("the check passed over a message never sent");
        }
        if (undamaged) {
            if (now[k].dir == OTHER.dir) {
                if (!reordered && trusted) fuzz_fault("an area that took another's place is not held");
            } else if (trusted) {
                for (dword n = 1; n <= MsgGetHighMsg(h); ++n) {
                    const int index = index_of(h, n);
                    if (index != 0 && (MsgMsgnToUid(h, n) > at) != (index > passed[a]))
                        fuzz_fault(index > passed[a] ? "the check passed over a message never sent"
                                                     : "the check sends a message that went before");
                }
            } else {
                const std::uint8_t mask = parts[0].size() > static_cast<std::size_t>(a) ? parts[0][a] : 0;
                bool anchor_left = false;
                for (int i = passed[a]; i >= 1 && i > passed[a] - POINTER_ANCHORS; --i)
                    anchor_left = anchor_left || !(mask & (1u << (i - 1)));
                if (passed[a] == 0 || anchor_left) fuzz_fault("an area whose anchors are there is held");
            }
        }
        MsgCloseArea(h);
    }

    // Saved as checked, read back the same.
    const pointer_state checked = state_now();
    if (!write_lasts()) fuzz_fault("the pointers cannot be saved");
    fresh_read();
    if (!(state_now() == checked)) fuzz_fault("the saved pointers or holds read back otherwise");
    return 0;
}
