// Fuzz target: a message's control information as the export reads it
// (control_item, tzutc_minutes), on the bytes of the input and on what a
// message base hands back after the bytes were stored in it.
//
// Input: one option byte (bit 0: a *.MSG area, else Squish), then the
// control information, stored with a short text.
//
// Beyond the sanitizers' faults it checks what the reply relies on: an
// item's value is not empty, has no blank at either end and nothing that
// would end it (^A, NUL, CR, LF); a TZUTC value read as minutes is within a
// day and reads the same when written back as hhmm; and for control
// information made of items alone (each ^A and a keyword, no line ends), as
// a message reader writes it, the base gives back the same MSGID, REPLY and
// TZUTC as the bytes stored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "export/control_info.h"
#include "fuzz_support.h"
#include "msgapi/msgapi.h"

namespace {

constexpr const char* KEYS[] = {"MSGID", "REPLY", "TZUTC"};

void check_value(const std::optional<std::string>& v) {
    if (!v) return;
    if (v->empty() || v->front() == ' ' || v->back() == ' ') fuzz_fault("an item's value is empty or not trimmed");
    for (char c : *v)
        if (c == 0x01 || c == 0 || c == '\r' || c == '\n') fuzz_fault("an item's value holds a byte that ends it");
}

void check_tzutc(const std::optional<std::string>& v) {
    if (!v) return;
    const std::optional<int> m = tzutc_minutes(*v);
    if (!m) return;
    if (*m < -(23 * 60 + 59) || *m > 23 * 60 + 59) fuzz_fault("a TZUTC offset beyond a day");
    char again[16];
    std::snprintf(again, sizeof again, "%s%02d%02d", *m < 0 ? "-" : "", std::abs(*m) / 60, std::abs(*m) % 60);
    if (tzutc_minutes(again) != m) fuzz_fault("a TZUTC offset reads otherwise when written back");
}

// The items the export looks for, as it finds them in ctrl.
struct items {
    std::optional<std::string> values[std::size(KEYS)];
};

items read_items(fuzz_bytes ctrl) {
    items r;
    for (std::size_t k = 0; k < std::size(KEYS); ++k) {
        r.values[k] = control_item(ctrl, KEYS[k]);
        check_value(r.values[k]);
    }
    check_tzutc(r.values[2]);
    return r;
}

// Items alone: each starts with ^A and a keyword character, none holds a
// line end or a NUL.
bool items_alone(fuzz_bytes ctrl) {
    if (ctrl.empty() || ctrl[0] != 0x01) return false;
    for (std::size_t i = 0; i < ctrl.size(); ++i) {
        const std::uint8_t c = ctrl[i];
        if (c == 0 || c == '\r' || c == '\n') return false;
        if (c == 0x01 && (i + 1 >= ctrl.size() || ctrl[i + 1] <= ' ' || ctrl[i + 1] == 0x01)) return false;
    }
    return true;
}

// Stores a message with ctrl in a fresh area and reads its control
// information back as the export does; nothing when the base refused.
std::optional<std::vector<std::uint8_t>> through_base(fuzz_bytes ctrl, word type) {
    static const std::uint8_t nothing[1] = {};  // the buffer of empty control information
    if (ctrl.empty()) ctrl = fuzz_bytes(nothing, 0);
    static long areas = 0;
    const std::string path = sandbox_path("areas/" + std::to_string(++areas));
    HAREA a = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, type);
    if (a == nullptr) fuzz_fault("a new area cannot be made");
    std::optional<std::vector<std::uint8_t>> back;
    XMSG x;
    std::strcpy(reinterpret_cast<char*>(x.from), "Sysop");
    std::strcpy(reinterpret_cast<char*>(x.to), "All");
    std::strcpy(reinterpret_cast<char*>(x.subj), "Control information");
    static const char text[] = "A text.\r";
    if (MsgLock(a) == 0) {
        if (HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0)) {
            const sword w = MsgWriteMsg(m, 0, &x, reinterpret_cast<const byte*>(text), sizeof text - 1,
                                        sizeof text - 1, static_cast<dword>(ctrl.size()), ctrl.data());
            MsgCloseMsg(m);
            if (w == 0) {
                if (HMSG r = MsgOpenMsg(a, MOPEN_READ, MsgGetHighMsg(a))) {
                    const dword clen = MsgGetCtrlLen(r);
                    if (clen != 0xFFFFFFFFu) {
                        std::vector<std::uint8_t> c(std::size_t{clen} + 1, 0);
                        XMSG got;
                        if (MsgReadMsg(r, &got, 0, 0, nullptr, clen, clen != 0 ? c.data() : nullptr) != 0xFFFFFFFFu)
                            back = std::move(c);
                    }
                    MsgCloseMsg(r);
                }
            }
        }
        MsgUnlock(a);
    }
    MsgCloseArea(a);
    return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const api_for_input api;
    const std::uint8_t options = take_options(data, size);
    const fuzz_bytes ctrl(data, size);
    empty_dir(sandbox_path("areas"));

    const items given = read_items(ctrl);
    const auto back = through_base(ctrl, (options & 1) ? MSGTYPE_SDM : MSGTYPE_SQUISH);
    if (!back) return 0;
    const items stored = read_items(*back);
    if (items_alone(ctrl)) {
        for (std::size_t k = 0; k < std::size(KEYS); ++k)
            if (given.values[k] != stored.values[k])
                fuzz_fault(std::string("the base gave back another ") + KEYS[k] + " than was stored");
    }
    return 0;
}
