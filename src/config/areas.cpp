// The BBS's area files: name lookup, conference routing and opening an area.
#include "config/areas.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/area_files.h"
#include "config/config.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "screen/report.h"
#include "screen/status.h"

area_state area;

namespace {

// Reads up to n bytes, going on after short reads; the count read.
std::size_t read_fully(int handle, std::uint8_t* buffer, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        long r = dos_read(handle, buffer + got, n - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

std::string formatted(const char* format, long value) {
    char text[160];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return text;
}

constexpr const char* BAD_ID_TEXT = "Invlaid ID in AREA.DAT!";

// AREA.DAT as last read, with the stamp the file had just before: getconf
// runs for every imported message, while the file changes only when the
// sysop edits the areas. A file of another stamp is read again. Within
// AREA_DAT_LOOK_EVERY of the last look the copy is used without one: an
// import takes thousands of messages a second, and an edit made while it
// runs meets some message in the stream whether or not it is looked for
// at each one; it counts from at most that long after it is made.
struct area_dat_copy {
    std::string path;
    dos_file_stamp stamp;
    std::chrono::steady_clock::time_point looked;
    std::vector<std::uint8_t> bytes;
    // Records decoded from bytes, by offset: the count of bytes there and
    // the record. Dropped with the bytes.
    std::unordered_map<std::uint32_t, std::pair<std::size_t, area_record>> decoded;
};
area_dat_copy area_dat;

// Larger files are read piece by piece as needed rather than kept.
constexpr long AREA_DAT_KEEP_MAX = 4L * 1024 * 1024;
constexpr auto AREA_DAT_LOOK_EVERY = std::chrono::milliseconds(100);

// Up to AREA_READ_SIZE bytes of the file at offset at into out, which is
// zero-filled first; the count copied.
std::size_t piece_of(const std::vector<std::uint8_t>& file, std::uint32_t at, std::vector<std::uint8_t>& out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    if (at >= file.size()) return 0;
    std::size_t n = std::min<std::size_t>(out.size(), file.size() - at);
    std::copy_n(file.begin() + at, n, out.begin());
    return n;
}

// The whole of AREA.DAT when it may be kept: from the copy while its stamp
// holds (or was last seen to hold less than AREA_DAT_LOOK_EVERY ago), else
// read now. Null when the file is not one to keep (the caller
// reads it itself and reports what fails).
const std::vector<std::uint8_t>* area_dat_bytes(const std::string& path) {
    const auto at = std::chrono::steady_clock::now();
    if (area_dat.path == path && at - area_dat.looked < AREA_DAT_LOOK_EVERY) return &area_dat.bytes;
    dos_file_stamp now;
    if (!dos_stat(path, now) || now.is_dir || now.size < 0 || now.size > AREA_DAT_KEEP_MAX) return nullptr;
    if (area_dat.path == path && area_dat.stamp == now) {
        area_dat.looked = at;
        return &area_dat.bytes;
    }
    area_dat.path.clear();
    int dat = dos_open(path, DOS_RDONLY);
    if (dat < 0) return nullptr;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(now.size));
    bytes.resize(read_fully(dat, bytes.data(), bytes.size()));
    dos_close(dat);
    // Grown since the stamp was taken: not a copy to trust.
    if (bytes.size() != static_cast<std::size_t>(now.size)) return nullptr;
    area_dat.bytes = std::move(bytes);
    area_dat.decoded.clear();
    area_dat.stamp = now;
    area_dat.looked = at;
    area_dat.path = path;
    return &area_dat.bytes;
}

// The record at offset at of the kept copy (see piece_of), decoded once.
const std::pair<std::size_t, area_record>& kept_record(std::uint32_t at) {
    auto it = area_dat.decoded.find(at);
    if (it != area_dat.decoded.end()) return it->second;
    if (area_dat.decoded.size() >= 4096) area_dat.decoded.clear();  // bounded, whatever is asked
    std::vector<std::uint8_t> piece(AREA_READ_SIZE, 0);
    std::size_t got = piece_of(area_dat.bytes, at, piece);
    return area_dat.decoded.emplace(at, std::pair{got, decode_area_record({piece.data(), got})}).first->second;
}

}  // namespace

bool read_area_index(const std::string& maxdir, area_index& out) {
    out = area_index{};
    std::string index_path = maxdir + "Area.Ndx";
    int ndx = dos_open(index_path, DOS_RDONLY);
    int ndx_error = errno;
    // The data file sits beside the index: the same name with ".DAT" for its
    // last four characters.
    std::string data_path = index_path.substr(0, index_path.size() - 4) + ".DAT";
    int dat = dos_open(data_path, DOS_RDONLY);
    if (ndx < 0 || dat < 0) {
        int error = ndx < 0 ? ndx_error : errno;
        if (ndx >= 0) dos_close(ndx);
        if (dat >= 0) dos_close(dat);
        errno = error;
        return false;
    }

    std::vector<std::uint8_t> first(AREA_READ_SIZE, 0);
    std::size_t first_bytes = read_fully(dat, first.data(), first.size());
    dos_close(dat);
    out.record_length = decode_area_record({first.data(), first_bytes}).record_length;

    std::vector<std::uint8_t> entries;
    long size = dos_filelength(ndx);
    if (size > 0) {
        entries.resize(static_cast<std::size_t>(size));
        entries.resize(read_fully(ndx, entries.data(), entries.size()));
    }
    dos_close(ndx);
    out.ndx_bytes = entries.size();
    const std::size_t count = entries.size() / NDX_ENTRY_SIZE;  // a partial entry at the end is ignored
    out.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.entries.push_back(decode_ndx_entry({entries.data() + i * NDX_ENTRY_SIZE, NDX_ENTRY_SIZE}));
    return true;
}

int find_area(const area_index& index, const std::string& name) {
    if (index.record_length == 0) return -1;
    for (std::size_t i = index.entries.size(); i-- > 0;)
        if (ndx_name_matches(index.entries[i], name))
            return static_cast<std::uint16_t>(index.entries[i].offset / index.record_length);
    return -1;
}

int rd_idx(const std::string& name) {
    area_index index;
    if (!read_area_index(confdatafile, index)) {
        report("Error Opening Area.Dat or Area.Idx", REPORT_NO_LOG | REPORT_RUN_ENDS);
        close_shop2();
    }
    if (index.record_length == 0) {
        // No record can be found in a file whose records have no length:
        // every name stays unresolved, and the sysop is told why.
        report(BAD_ID_TEXT, REPORT_NO_LOG);
        return -1;
    }
    return find_area(index, name);
}

std::uint16_t route_conf(std::uint16_t hub_conf) {
    if (hub_conf == CONF_UNUSED) return NO_CONFERENCE;
    for (int n = 0; n < MAX_CONFERENCES; ++n)
        if (cfg.conf_hub[n] == hub_conf) return static_cast<std::uint16_t>(n);
    return NO_CONFERENCE;
}

int getconf(std::uint16_t n) { return findconf(n) == 1 ? openconf() : 0; }

area_lookup read_conference_record(std::uint16_t n, area_record& record) {
    const std::string dat_path = confdatafile + "AREA.DAT";
    const std::vector<std::uint8_t>* kept = area_dat_bytes(dat_path);
    int dat = -1;
    if (kept == nullptr) {
        dat = dos_open(dat_path, DOS_RDONLY);
        if (dat < 0) return area_lookup::cannot_open;
    }
    std::vector<std::uint8_t> bytes;
    std::size_t got = 0;
    area_record first;
    if (kept) {
        std::tie(got, first) = kept_record(0);
    } else {
        bytes.assign(AREA_READ_SIZE, 0);
        got = read_fully(dat, bytes.data(), bytes.size());
        first = decode_area_record({bytes.data(), got});
    }
    bool identity = got >= AREA_ID_SIZE;
    for (std::size_t i = 0; identity && i < AREA_ID_SIZE; ++i) identity = first.id[i] == AREA_ID[i];
    // A record length of 0 would put every conference on record 0: such a
    // file is as invalid as one without its identity.
    if (!identity || first.record_length == 0) {
        if (dat >= 0) dos_close(dat);
        return area_lookup::bad_id;
    }

    const std::uint32_t at = static_cast<std::uint32_t>(n) * first.record_length;
    got = 0;
    if (kept) {
        std::tie(got, record) = kept_record(at);
    } else {
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
        if (dos_seek(dat, static_cast<long>(at), SEEK_SET) == static_cast<long>(at))
            got = read_fully(dat, bytes.data(), bytes.size());
        dos_close(dat);
        if (got > 0) record = decode_area_record({bytes.data(), got});
    }
    return got == 0 ? area_lookup::too_high : area_lookup::found;
}

void forget_area_dat() { area_dat = area_dat_copy{}; }

int findconf(std::uint16_t n) {
    // The caller has closed the previous area; whatever fails below leaves
    // no area in hand.
    area.mh = nullptr;
    if (n == NO_CONFERENCE) {
        report(formatted("You received messages that are not in your configuration! Hub conference:%i", area.hub_conf),
               REPORT_WARNING);
        return 0;
    }
    area_record record;
    switch (read_conference_record(n, record)) {
    case area_lookup::cannot_open:
        report("Error opening AREA.DAT file!");
        return 0;
    case area_lookup::bad_id:
        report(BAD_ID_TEXT);
        return 0;
    case area_lookup::too_high:
        report(formatted("Conference selected is too high. Hub Conference:%i", area.hub_conf), REPORT_WARNING);
        return 0;
    case area_lookup::found:
        break;
    }
    area.area_path = record.path;
    area.area_name = record.name;
    area.area_type = record.type;

    put_win(status, std::to_string(n), 2, 0);
    put_win(status, area.area_name, 1, 0);
    return 1;
}

std::string area_failure_reason(int e) {
    if (e != 0) return dos_strerror(e);
    switch (msgapierr) {
    case MERR_EACCES:
        return dos_strerror(EACCES);
    case MERR_NODS:
        return dos_strerror(ENOSPC);
    case MERR_NOMEM:
        return dos_strerror(ENOMEM);
    case MERR_NOENT:
        return dos_strerror(ENOENT);
    case MERR_BADF:
    case MERR_BADA:
    case MERR_BADMSG:
        return "the base is damaged";
    case MERR_LIMIT:
        return "the base holds as many messages as its format allows";
    default:
        return "Unknown error";
    }
}

int openconf() {
    errno = 0;
    area.mh = MsgOpenAreaLocked(area.area_path.c_str(), MSGAREA_CRIFNEC, area.area_type);
    if (area.mh == nullptr) {
        area.open_error = errno;
        report("Could not open area " + area.area_path);
        return 0;
    }
    return 1;
}
