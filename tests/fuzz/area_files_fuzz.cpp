// Fuzz target: the BBS's AREA.DAT and Area.Ndx, both from the input, read by
// the name lookup (rd_idx) and by opening conferences (getconf).
//
// Input: two option bytes, then three parts (fuzz_support.h): AREA.DAT,
// Area.Ndx and the area name to look up. The first byte and bits 1-7 of the
// second make a conference number (0-32767) to open besides the one the
// lookup finds; bit 0 of the second makes AREA.DAT the input's bytes over
// and over until it is longer than 4 MiB, the most the lookup keeps a copy
// of, so that the records are read from the file itself.
//
// getconf creates the message base a record names, so every path of the
// files must lead into the fuzzer's directory, whatever the input and
// whatever an input before it left:
//
//   - before AREA.DAT is written, the message path of every record a
//     conference number can reach is made relative and free of "..": a
//     leading separator and every "." become "_" (the path stays as long as
//     it was, NUL or not). Everything else of the files is left as the input
//     has it, the first record's identity and length too;
//   - the copy of AREA.DAT that getconf keeps is dropped at each input, so
//     that no earlier input's records can stand in for this one's (and the
//     target does the same on every run of an input);
//   - before an area is opened, its path as the file services would resolve
//     it is checked to lie inside the fuzzer's directory; one that does not
//     ends the process as a finding (regressions/area_files/ holds a pair of
//     inputs that left it through a kept copy).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/area_files.h"
#include "config/areas.h"
#include "config/config.h"
#include "fuzz_support.h"
#include "msgapi/msgapi.h"
#include "platform/dos_path.h"
#include "screen/status.h"

namespace fs = std::filesystem;

namespace {

std::string work_dir;
std::string inside;  // the fuzzer's directory, resolved, with a trailing "/"

// Keeps the message path of every record relative and free of "..". The
// records a conference number n (0-65535) reaches start at n times the
// first record's length; with a short length their paths overlap, so each
// byte is looked at once, from the first path that reaches it.
void keep_paths_inside(std::vector<std::uint8_t>& dat) {
    if (dat.size() < AREA_RECLEN_OFFSET + 2) return;
    const std::size_t length = dat[AREA_RECLEN_OFFSET] | dat[AREA_RECLEN_OFFSET + 1] << 8;
    if (length == 0) return;  // no record is read from such a file
    std::size_t done = 0;     // bytes before it are safe for every path that reaches them
    for (std::size_t n = 0; n <= 0xFFFF; ++n) {
        const std::size_t start = n * length + AREA_PATH_OFFSET;
        if (start >= dat.size()) break;
        if (dat[start] == '/' || dat[start] == '\\') dat[start] = '_';
        const std::size_t end = std::min(start + AREA_PATH_SIZE, dat.size());
        std::size_t i = std::max(start, done);
        for (; i < end && dat[i] != 0; ++i)
            if (dat[i] == '.') dat[i] = '_';
        done = std::max(done, i);
    }
}

// Ends the process when the area found would be made outside the fuzzer's
// directory.
void check_inside(const std::string& dos_path) {
    std::string host;
    if (!resolve_path(dos_path, host)) return;  // an unmapped drive: nothing is opened
    fs::path p(host);
    if (p.is_relative()) p = fs::current_path() / p;
    const std::string normal = p.lexically_normal().string();
    if (normal.compare(0, inside.size(), inside) != 0)
        fuzz_fault("an area path leads out of the fuzzer's directory: " + dos_path);
}

void open_and_close(std::uint16_t n) {
    area.mh = nullptr;
    if (findconf(n) == 1) {
        check_inside(area.area_path);
        if (openconf() == 1) {
            MsgUnlock(area.mh);
            MsgCloseArea(area.mh);
        }
    }
    area.mh = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Relative message paths are taken from the working directory, and a
    // drive letter must not lead anywhere.
    unsetenv("VESK_DRIVES");
    work_dir = sandbox_path("cwd");
    empty_dir(work_dir);
    if (chdir(work_dir.c_str()) != 0) std::abort();
    inside = fs::canonical(sandbox_dir()).string() + "/";
    confdatafile = sandbox_path("max") + "/";
    create_status_win();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const api_for_input api;
    const std::uint8_t low = take_options(data, size), high = take_options(data, size);
    const auto parts = split_parts(data, size, 3);
    std::vector<std::uint8_t> dat(parts[0].begin(), parts[0].end());
    constexpr std::size_t KEPT_MAX = 4 * 1024 * 1024;
    if ((high & 1) && !dat.empty())
        while (dat.size() <= KEPT_MAX) dat.insert(dat.end(), parts[0].begin(), parts[0].end());
    const std::string name(parts[2].begin(), parts[2].end());

    forget_area_dat();
    empty_dir(sandbox_path("max"));
    empty_dir(work_dir);
    keep_paths_inside(dat);
    if (!write_file(confdatafile + "AREA.DAT", dat) || !write_file(confdatafile + "Area.Ndx", parts[1])) std::abort();

    area.hub_conf = 1;
    const int found = rd_idx(name);
    if (found >= 0) open_and_close(static_cast<std::uint16_t>(found));
    open_and_close(static_cast<std::uint16_t>(low | (high >> 1) << 8));
    open_and_close(NO_CONFERENCE);
    return 0;
}
