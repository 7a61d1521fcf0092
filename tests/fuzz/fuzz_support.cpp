// The shared helpers of the fuzz targets; see fuzz_support.h.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string sandbox;

void remove_sandbox() {
    std::error_code ec;
    if (!sandbox.empty()) fs::remove_all(sandbox, ec);
}

std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<fuzz_bytes> split_parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<fuzz_bytes> parts;
    fuzz_bytes rest(data, size);
    while (parts.size() + 1 < count) {
        if (rest.size() < 4) {
            rest = {};
            parts.emplace_back();
            continue;
        }
        std::size_t len = get_u32(rest.data());
        rest = rest.subspan(4);
        if (len > rest.size()) len = rest.size();
        parts.push_back(rest.first(len));
        rest = rest.subspan(len);
    }
    parts.push_back(rest);
    return parts;
}

std::uint8_t take_options(const std::uint8_t*& data, std::size_t& size) {
    if (size == 0) return 0;
    std::uint8_t options = data[0];
    ++data;
    --size;
    return options;
}

const std::string& sandbox_dir() {
    if (sandbox.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vesk-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        sandbox = pattern;
        std::atexit(remove_sandbox);
    }
    return sandbox;
}

std::string sandbox_path(const std::string& rel) { return sandbox_dir() + "/" + rel; }

void empty_dir(const std::string& dir) {
    std::error_code ec;
    if (fs::exists(dir, ec)) {
        for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    } else {
        fs::create_directories(dir, ec);
    }
}

bool write_file(const std::string& path, fuzz_bytes bytes) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void abort_unless_clean(const std::string& v, std::size_t room) {
    if (v.size() > room) std::abort();
    for (char c : v)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
}

void open_api_or_abort(word def_zone) {
    _minf minf;
    minf.def_zone = def_zone;
    if (MsgOpenApi(&minf) != 0) std::abort();
}
