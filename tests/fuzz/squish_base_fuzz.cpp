// Fuzz target: a Squish base whose two files come from the input, opened,
// read message by message, appended to and opened again.
//
// Input: one option byte (bit 0: open it as an echo area; bit 1: delete one
// message, bits 2-7 its number, before the append), then two parts
// (fuzz_support.h): the .sqd and the .sqi file.
//
// Beyond the sanitizers' faults it checks the library's promise about bad
// bases: an append it reports as done leaves a base that opens again and
// whose highest message is the one appended.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "msgapi/msgapi.h"
#include "msgapi_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const api_for_input api;
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 2);
    const std::string dir = sandbox_path("squish");
    empty_dir(dir);
    const std::string base = dir + "/base";
    if (!write_file(base + ".sqd", parts[0]) || !write_file(base + ".sqi", parts[1])) std::abort();

    exercise_base(base, MSGTYPE_SQUISH, options);
    return 0;
}
