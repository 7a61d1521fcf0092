// Fuzz target: the DOOR.ID reader on a file of any bytes.
//
// Input: the file.
//
// Beyond the sanitizers' faults it checks what the export relies on: the
// control name is 1 to 8 bytes without a control byte, whatever the file
// said, and every other value and note is bounded and clean.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/door_id.h"
#include "exchange/hub_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const door_id d = parse_door_id(fuzz_bytes(data, size));
    if (d.control_name.empty()) std::abort();
    abort_unless_clean(d.control_name, CONTROL_NAME_LEN);
    if (d.control_name_given && !d.control_name_refused.empty()) std::abort();
    for (const auto* v : {&d.door, &d.version, &d.system}) abort_unless_clean(*v, DOOR_VALUE_ROOM);
    if (d.control_types.size() > CONTROL_TYPES_MAX) std::abort();
    for (const auto& t : d.control_types) abort_unless_clean(t, CONTROL_TYPE_LEN);
    if (d.notes.size() > HUB_NOTES_MAX) std::abort();
    for (const auto& n : d.notes) abort_unless_clean(n, 200);
    return 0;
}
