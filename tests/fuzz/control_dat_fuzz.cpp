// Fuzz target: the CONTROL.DAT reader on a file of any bytes.
//
// Input: the file.
//
// Beyond the sanitizers' faults it checks what the import, the export and
// the check rely on: each conference number is listed once, every value and
// note is bounded and clean, and the BBS ID is at most 8 bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/control_dat.h"
#include "exchange/hub_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const control_dat d = parse_control_dat(fuzz_bytes(data, size));
    for (const auto* v : {&d.bbs_name, &d.city, &d.phone, &d.sysop, &d.serial, &d.date, &d.hello, &d.news, &d.goodbye})
        abort_unless_clean(*v, CONTROL_VALUE_ROOM);
    abort_unless_clean(d.bbs_id, CONTROL_BBS_ID_LEN);
    abort_unless_clean(d.user_name, CONTROL_USER_NAME_ROOM);
    std::vector<bool> seen(65536, false);
    for (const auto& k : d.conferences) {
        if (seen[k.number]) std::abort();
        seen[k.number] = true;
        abort_unless_clean(k.name, CONTROL_VALUE_ROOM);
    }
    if (d.notes.size() > HUB_NOTES_MAX) std::abort();
    for (const auto& n : d.notes) abort_unless_clean(n, 200);
    return 0;
}
