// Fuzz target: a *.MSG directory whose message files come from the input,
// opened, read message by message, appended to and opened again.
//
// Input: one option byte (bit 0: open it as an echo area; bit 1: delete one
// message, bits 2-7 its number, before the append), then four parts
// (fuzz_support.h), one message file each. A part's first byte picks the
// file's name: 1-255 give "N.msg"; 0 is followed by the name itself, up to
// a NUL or NAME_ROOM bytes ("1.MSG", "007.msg", "4294967296.msg", "msg",
// ...; a "/" in it becomes "_", and "." and ".." are "_", so that it stays
// a name in the area's directory). The rest of the part is the file.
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

constexpr std::size_t NAME_ROOM = 40;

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const api_for_input api;
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 4);
    const std::string dir = sandbox_path("msg");
    empty_dir(dir);
    for (const fuzz_bytes& part : parts) {
        if (part.empty()) continue;
        std::string name = std::to_string(part[0]) + ".msg";
        fuzz_bytes file = part.subspan(1);
        if (part[0] == 0) {
            name.clear();
            while (!file.empty() && file[0] != 0 && name.size() < NAME_ROOM) {
                name.push_back(file[0] == '/' ? '_' : static_cast<char>(file[0]));
                file = file.subspan(1);
            }
            if (!file.empty() && file[0] == 0) file = file.subspan(1);
            if (name.empty() || name == "." || name == "..") name.assign(1, '_');
        }
        if (!write_file(dir + "/" + name, file)) fuzz_fault("cannot write the message file " + name);
    }
    stamp(dir);

    exercise_base(dir, MSGTYPE_SDM, options);
    return 0;
}
