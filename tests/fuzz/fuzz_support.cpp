// The shared helpers of the fuzz targets; see fuzz_support.h.
#include "fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/dos_file.h"

namespace fs = std::filesystem;

namespace {

// Empty until the first sandbox_dir() call; both the creation and the removal test for that.
std::string sandbox;

void remove_sandbox() {
    // With an error code a failed removal is ignored instead of throwing during the process's end.
    std::error_code ec;
    if (!sandbox.empty()) fs::remove_all(sandbox, ec);
}

// What the descriptor guards saw, for the report at the process's end.
struct descriptor_counts {
    // Counts guards made. A last well above first means descriptors pile up from input to input.
    long inputs = 0;
    std::size_t first = 0, last = 0;
};
descriptor_counts counts;

void report_descriptors() {
    std::fprintf(stderr, "fuzz descriptors: %ld inputs, %zu open before the first, %zu before the last\n",
                 counts.inputs, counts.first, counts.last);
}

// Lowest byte first: 2C 01 00 00 gives 300. Each byte is widened before its shift, as a byte of 80
// or more shifted by 24 would not fit an int.
std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// Each part but the last has a 4-byte length before it; the last takes what remains. With count 2,
// the bytes 02 00 00 00 a b c give "ab" and "c". The parts are views, so data must outlive them.
std::vector<fuzz_bytes> split_parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<fuzz_bytes> parts;
    fuzz_bytes rest(data, size);
    while (parts.size() + 1 < count) {
        if (rest.size() < 4) {
            // Too short for a length: the leftover bytes are dropped, and this part and those
            // after it are empty.
            rest = {};
            parts.emplace_back();
            continue;
        }
        std::size_t len = get_u32(rest.data());
        rest = rest.subspan(4);
        // An overlong length is cut to what is there, so any input splits into the full count of
        // parts.
        if (len > rest.size()) len = rest.size();
        parts.push_back(rest.first(len));
        rest = rest.subspan(len);
    }
    parts.push_back(rest);
    return parts;
}

// Moves the caller's pointer and size past the byte. Empty input gives 0 and leaves both alone.
std::uint8_t take_options(const std::uint8_t*& data, std::size_t& size) {
    if (size == 0) return 0;
    std::uint8_t options = data[0];
    ++data;
    --size;
    return options;
}

// An edit is 3 bytes: a 16-bit offset, low byte first, and a mask. 05 01 80 flips the top bit of
// byte 261. One or two bytes left at the end are ignored.
void damage(std::vector<std::uint8_t>& bytes, fuzz_bytes edits, bool cut) {
    for (std::size_t at = 0; at + 3 <= edits.size(); at += 3) {
        const std::size_t offset = edits[at] | std::size_t{edits[at + 1]} << 8;
        if (cut && at == 0) {
            // The first edit's offset becomes the new length and its mask is unused. An offset
            // past the end lengthens the data with zeros.
            bytes.resize(offset, 0);
        } else if (offset < bytes.size()) {
            // By exclusive or, a nonzero mask is sure to change the byte, but the same edit given
            // twice cancels itself.
            bytes[offset] ^= edits[at + 2];
        }
    }
}

const std::string& sandbox_dir() {
    if (sandbox.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vesk-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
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

// An existing directory stays and only its entries go; a missing one is made with its parents.
// Errors are not reported.
void empty_dir(const std::string& dir) {
    std::error_code ec;
    if (fs::exists(dir, ec)) {
        for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    } else {
        fs::create_directories(dir, ec);
    }
}

// A file that cannot be opened gives the same empty result as an empty file, and a read error ends
// the data early.
std::vector<std::uint8_t> read_whole_file(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    const int h = dos_open(path, DOS_RDONLY);
    if (h < 0) return bytes;
    std::uint8_t chunk[16384];
    for (long n; (n = dos_read(h, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    dos_close(h);
    return bytes;
}

bool write_file(const std::string& path, fuzz_bytes bytes) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // An empty span may have a null pointer, so fwrite is skipped for it.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a failed write; it also reports data that
    // could not be flushed.
    return std::fclose(f) == 0 && ok;
}

void abort_unless_clean(const std::string& v, std::size_t room) {
    if (v.size() > room) std::abort();
    for (char c : v)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
}

void fuzz_fault(const std::string& what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
    // The end by abort skips the removal at exit; the input that led here
    // is what tells the fault, not the files it left.
    remove_sandbox();
    std::abort();
}

std::vector<int> open_descriptors() {
    std::vector<int> fds;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) fuzz_fault("/proc/self/fd cannot be listed");
    const int own = dirfd(d);
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        // The listing's own descriptor shows up in it and is closed below.
        if (fd != own) fds.push_back(fd);
    }
    closedir(d);
    // opened_since() uses set_difference, which needs both lists sorted.
    std::sort(fds.begin(), fds.end());
    return fds;
}

descriptor_guard::descriptor_guard() : before_(open_descriptors()) {
    // Only the first guard of the process records the starting count and registers the report.
    if (counts.inputs++ == 0) {
        counts.first = before_.size();
        std::atexit(report_descriptors);
    }
    counts.last = before_.size();
}

std::string descriptor_names(const std::vector<int>& fds) {
    std::string names;
    for (int fd : fds) {
        // readlink writes no closing NUL; the zero fill and the byte held back supply it.
        char target[512] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (readlink(link.c_str(), target, sizeof target - 1) < 0) target[0] = '?';
        names += " " + std::to_string(fd) + " (" + target + ")";
    }
    return names;
}

// Declared first in a target, the guard is destroyed last, after the other locals have closed
// their files.
descriptor_guard::~descriptor_guard() {
    const std::vector<int> left = opened_since();
    if (!left.empty()) fuzz_fault("the input left descriptors open:" + descriptor_names(left));
}

// Compares numbers alone: a descriptor closed and opened again under its old number does not show.
std::vector<int> descriptor_guard::opened_since() const {
    const std::vector<int> now = open_descriptors();
    std::vector<int> added;
    std::set_difference(now.begin(), now.end(), before_.begin(), before_.end(), std::back_inserter(added));
    return added;
}

void open_api_or_abort(word def_zone) {
    _minf minf;
    minf.def_zone = def_zone;
    if (MsgOpenApi(&minf) != 0) std::abort();
}
