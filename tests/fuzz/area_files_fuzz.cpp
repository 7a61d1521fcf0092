// Fuzz target: the BBS's AREA.DAT and Area.Ndx, both from the input, read by
// the name lookup (rd_idx) and by opening conferences (getconf).
//
// Input: one option byte (a conference number 0-255 to open besides the one
// the lookup finds), then three parts (fuzz_support.h): AREA.DAT, Area.Ndx
// and the area name to look up.
//
// getconf creates the message base a record names, so before the files are
// written the message path of each record to be opened is kept inside the
// fuzzer's directory: a leading separator and every "." are replaced (the
// path stays as long as it was, NUL or not). Everything else of the files is
// left as the input has it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/area_files.h"
#include "config/areas.h"
#include "config/config.h"
#include "fuzz_support.h"
#include "msgapi/msgapi.h"
#include "screen/status.h"

namespace {

std::string work_dir;

// Keeps the message path of conference n's record relative and free of "..".
void keep_path_inside(std::vector<std::uint8_t>& dat, std::uint16_t n) {
    if (dat.size() < AREA_RECLEN_OFFSET + 2) return;
    const std::size_t length = dat[AREA_RECLEN_OFFSET] | dat[AREA_RECLEN_OFFSET + 1] << 8;
    const std::size_t start = static_cast<std::size_t>(n) * length + AREA_PATH_OFFSET;
    for (std::size_t i = start; i < start + AREA_PATH_SIZE && i < dat.size(); ++i) {
        if (dat[i] == 0) break;
        if (dat[i] == '.' || (i == start && (dat[i] == '/' || dat[i] == '\\'))) dat[i] = '_';
    }
}

void open_and_close(std::uint16_t n) {
    if (getconf(n) == 1) {
        MsgUnlock(area.mh);
        MsgCloseArea(area.mh);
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
    confdatafile = sandbox_path("max") + "/";
    create_status_win();
    open_api_or_abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 3);
    std::vector<std::uint8_t> dat(parts[0].begin(), parts[0].end());
    const std::string name(parts[2].begin(), parts[2].end());

    empty_dir(sandbox_path("max"));
    empty_dir(work_dir);
    if (!write_file(confdatafile + "AREA.DAT", dat) || !write_file(confdatafile + "Area.Ndx", parts[1])) std::abort();

    const int found = rd_idx(name);
    const auto other = static_cast<std::uint16_t>(options);
    if (found >= 0) keep_path_inside(dat, static_cast<std::uint16_t>(found));
    keep_path_inside(dat, other);
    if (!write_file(confdatafile + "AREA.DAT", dat)) std::abort();

    area.hub_conf = 1;
    if (found >= 0) open_and_close(static_cast<std::uint16_t>(found));
    open_and_close(other);
    open_and_close(NO_CONFERENCE);
    return 0;
}
