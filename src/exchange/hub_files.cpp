// The hub's own files kept beside its pointer file.
#include "exchange/hub_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "config/config.h"
#include "config/run.h"
#include "exchange/whole_file.h"
#include "platform/dos_file.h"
#include "screen/report.h"

namespace {

// One of the two files: its name in the packet, where it is kept, its cap.
struct hub_file {
    const char* member;   // as the packet names it, found case-blind
    const char* suffix;   // of the kept file
    const char* temp;     // of its temporary
    std::size_t cap;
};
constexpr hub_file DOOR_ID_FILE{"DOOR.ID", ".DID", ".DI$", DOOR_ID_MAX_BYTES};
constexpr hub_file CONTROL_DAT_FILE{"CONTROL.DAT", ".CTL", ".CT$", CONTROL_DAT_MAX_BYTES};

std::string kept_name(const hub_file& f) { return cfg.pointerdir + run.bbsid + f.suffix; }

// Up to limit bytes of the file; 0, or the errno of the failure.
int read_up_to(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.clear();
    const int h = dos_open(path, DOS_RDONLY);
    if (h < 0) return errno != 0 ? errno : EIO;
    int error = 0;
    std::uint8_t chunk[8192];
    while (out.size() < limit) {
        const long n = dos_read(h, chunk, std::min(sizeof chunk, limit - out.size()));
        if (n < 0) error = errno != 0 ? errno : EIO;
        if (n <= 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    dos_close(h);
    return error;
}

// Copies the packet's file to its kept name; returns whether the packet had
// it and it could be read, with its first cap bytes in bytes.
bool keep_one(const hub_file& f, std::vector<std::uint8_t>& bytes) {
    const std::string source = cfg.tempdir + "\\" + f.member;
    if (int error = read_up_to(source, f.cap + 1, bytes); error != 0) {
        if (error != ENOENT && error != ENOTDIR)
            report(std::string("Error reading the packet's ") + f.member + ": " + dos_strerror(error));
        return false;
    }
    if (bytes.size() > f.cap) {
        bytes.resize(f.cap);
        log_write(std::string("The packet's ") + f.member + " is larger than " + std::to_string(f.cap) +
                  " bytes: only the first are kept\n");
    }
    const std::string name = kept_name(f);
    if (int error = replace_file(name, cfg.pointerdir + run.bbsid + f.temp, bytes); error != 0)
        report(std::string("Error keeping the packet's ") + f.member + " as " + name + ": " + dos_strerror(error));
    return true;
}

void log_notes(const hub_file& f, const std::vector<std::string>& notes) {
    for (const auto& note : notes) log_write(std::string("The packet's ") + f.member + ": " + note + "\n");
}

template <typename Record, Record (*parse)(std::span<const std::uint8_t>)>
Record read_file(const std::string& path, std::size_t cap) {
    std::vector<std::uint8_t> bytes;
    if (read_up_to(path, cap + 1, bytes) != 0) return Record{};
    return parse(bytes);
}

}  // namespace

std::string kept_door_id_name() { return kept_name(DOOR_ID_FILE); }
std::string kept_control_dat_name() { return kept_name(CONTROL_DAT_FILE); }

void keep_hub_files() {
    std::vector<std::uint8_t> bytes;
    if (keep_one(DOOR_ID_FILE, bytes)) log_notes(DOOR_ID_FILE, parse_door_id(bytes).notes);
    if (keep_one(CONTROL_DAT_FILE, bytes)) log_notes(CONTROL_DAT_FILE, parse_control_dat(bytes).notes);
}

door_id read_door_id_file(const std::string& path) {
    return read_file<door_id, parse_door_id>(path, DOOR_ID_MAX_BYTES);
}
control_dat read_control_dat_file(const std::string& path) {
    return read_file<control_dat, parse_control_dat>(path, CONTROL_DAT_MAX_BYTES);
}

door_id load_door_id() { return read_door_id_file(kept_door_id_name()); }
control_dat load_control_dat() { return read_control_dat_file(kept_control_dat_name()); }
