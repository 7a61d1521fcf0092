// Fuzz target: a *.MSG directory whose message files come from the input,
// opened, read message by message, appended to and opened again.
//
// Input: one option byte (bit 0: open it as an echo area; bit 1: delete one
// message, bits 2-7 its number, before the append), then four parts
// (fuzz_support.h), one message file each. A part's first byte picks the
// file's name: 1-255 give "N.msg", 0 gives "1.MSG" (the other case of the
// extension); the rest of the part is the file.
//
// Beyond the sanitizers' faults it checks that an append the library reports
// as done is the area's highest message when it is opened again.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "msgapi/msgapi.h"
#include "msgapi_reading.h"

namespace {

// The library keeps a directory's list while the directory's modification
// time is unchanged; every input gets a time of its own, so that one input's
// files never stand in for the next one's.
void stamp(const std::string& dir) {
    static long runs = 0;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = 1000000000L + ++runs;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, dir.c_str(), times, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    open_api_or_abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 4);
    const std::string dir = sandbox_path("msg");
    empty_dir(dir);
    for (const fuzz_bytes& part : parts) {
        if (part.empty()) continue;
        const std::string name = part[0] == 0 ? "1.MSG" : std::to_string(part[0]) + ".msg";
        if (!write_file(dir + "/" + name, part.subspan(1))) std::abort();
    }
    stamp(dir);

    exercise_base(dir, MSGTYPE_SDM, options);
    return 0;
}
