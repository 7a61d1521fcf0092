// Fuzz target: the configuration reader's line parser and the checks that
// follow it, on any text.
//
// The area index is stood in for by a lookup that gives every area name one
// of the conference numbers worth probing (none, the ends of the run's
// tables and of the parser's tables, the largest an index can give), picked
// from the name's bytes, so that CONFERENCE lines reach every table edge.
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"

namespace {

int probe_conference(const std::string& name) {
    static constexpr int numbers[] = {-1, 0, 1, 998, 999, 1000, 1499, 1500, 32767, 65535};
    unsigned sum = 0;
    for (unsigned char ch : name) sum += ch;
    return numbers[sum % (sizeof numbers / sizeof numbers[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    config c;
    std::string maxdir;
    std::size_t notices = 0;
    config_hooks hooks;
    hooks.rd_idx = probe_conference;
    hooks.notice = [&](const std::string&) { ++notices; };
    parse_config_text(text, c, maxdir, hooks);

    std::string message;
    (void)check_params(c, maxdir, message);
    (void)check_version(text);
    (void)with_dir_separator(maxdir);
    (void)with_dir_separator(c.qwkdir);

    // The helpers the reader applies to single values, on the whole text.
    fido_addr addr;
    fidoadr_split(text, addr);
    (void)read_long(text);
    (void)bbsid_from_name(std::string(text));
    return 0;
}
