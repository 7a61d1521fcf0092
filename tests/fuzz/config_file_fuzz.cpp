// Fuzz target: the configuration file as read_config reads it: the file
// layer (read_config_file: the size limit, DOS text with CR dropped and ^Z
// ending it, the closing NUL), then the version check, the line parser on
// the text up to its first NUL and the check of the required settings.
//
// Input: one option byte, then the file's bytes. Bits 0-1 of the option
// choose the file's length: 0 the bytes as they are; 1, 2, 3 the bytes
// repeated to CONFIG_READ_LIMIT bytes, one more, and twice as many, so that
// the limit is met whatever the fuzzer's input length.
//
// Beyond the sanitizers' faults it checks the text against the file: the
// first CONFIG_READ_LIMIT bytes up to the first ^Z, without CR, ended by a
// NUL inside the buffer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "fuzz_support.h"

namespace {

std::vector<std::uint8_t> file_bytes(std::uint8_t options, fuzz_bytes input) {
    std::vector<std::uint8_t> file(input.begin(), input.end());
    static constexpr std::size_t lengths[] = {0, CONFIG_READ_LIMIT, CONFIG_READ_LIMIT + 1, 2 * CONFIG_READ_LIMIT};
    const std::size_t length = lengths[options & 3];
    if (length == 0) return file;
    file.resize(length, ' ');
    for (std::size_t i = input.size(); !input.empty() && i < length; ++i) file[i] = input[i % input.size()];
    return file;
}

std::string dos_text_of(const std::vector<std::uint8_t>& file) {
    std::string text;
    for (std::size_t i = 0; i < file.size() && i < CONFIG_READ_LIMIT && file[i] != 0x1A; ++i)
        if (file[i] != '\r') text.push_back(static_cast<char>(file[i]));
    return text;
}

int probe_conference(const std::string& name) { return name.empty() ? -1 : static_cast<unsigned char>(name[0]) % 4; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const std::vector<std::uint8_t> file = file_bytes(options, fuzz_bytes(data, size));
    static const std::string name = sandbox_path("HUB1.cfg");
    if (!write_file(name, file)) fuzz_fault("the configuration file cannot be written");

    // Filled first, so that a NUL the reader did not write shows.
    std::unique_ptr<char[]> buffer(new char[CONFIG_TEXT_BUFFER]);
    std::fill(buffer.get(), buffer.get() + CONFIG_TEXT_BUFFER, 'x');
    const long got = read_config_file(name, buffer.get());
    if (got < 0) fuzz_fault("the configuration file cannot be read");
    const std::string expected = dos_text_of(file);
    if (static_cast<std::size_t>(got) != expected.size() || std::string_view(buffer.get(), expected.size()) != expected ||
        buffer[expected.size()] != '\0')
        fuzz_fault("read_config_file gave another text than the file's");

    const std::string_view whole(buffer.get(), static_cast<std::size_t>(got));
    (void)check_version(whole);
    config c;
    std::string maxdir;
    config_hooks hooks;
    hooks.rd_idx = probe_conference;
    hooks.notice = [](const std::string&) {};
    parse_config_text(std::string_view(buffer.get()), c, maxdir, hooks);
    std::string missing;
    (void)check_params(c, maxdir, missing);
    return 0;
}
