#include "import/dupe_check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "import/crc.h"
#include "import/import.h"
#include "import/status_view.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/run_end.h"
#include "screen/report.h"

crc_table crcrecs;

namespace {

constexpr std::size_t REBUILD_TEXT_MAX = 15000;

bool write_from_start(int fd, const std::vector<std::uint8_t>& bytes) {
    return dos_write_at(fd, bytes.data(), bytes.size(), 0) == static_cast<long>(bytes.size());
}

// Replaces the file's contents by the table: written from the start, then
// cut to its new length. (Cutting to 0 first would leave an empty file for
// a moment and makes some file systems flush the file on every close.)
// known_size is the file's size before, when the caller knows it (-1: not
// known). false with errno on failure.
bool rewrite_file(int fd, const crc_entries& e, long known_size = -1) {
    static std::vector<std::uint8_t> bytes;  // up to CRC_FILE_MAX, kept for the run
    encode_crc_file(e, bytes);
    if (!write_from_start(fd, bytes)) return false;
    // A file no longer than the new contents is now exactly them.
    long size = known_size >= 0 ? known_size : dos_filelength(fd);
    if (size >= 0 && size <= static_cast<long>(bytes.size())) return true;
    return dos_chsize(fd, static_cast<long>(bytes.size())) == 0;
}

// Whether an entry has both CRCs. Every message is compared with up to
// 3000 entries, so they are taken a block at a time, without a branch the
// compiler cannot turn into vector compares.
bool has_entry(const crc_entries& e, std::uint32_t text_crc, std::uint32_t to_crc) {
    constexpr std::size_t BLOCK = 16;
    const std::uint32_t* text = e.text_crc.data();
    const std::uint32_t* to = e.to_crc.data();
    const std::size_t n = e.size();
    std::size_t i = 0;
    for (; i + BLOCK <= n; i += BLOCK) {
        bool hit = false;
        for (std::size_t j = 0; j < BLOCK; ++j) hit |= (text[i + j] == text_crc) & (to[i + j] == to_crc);
        if (hit) return true;
    }
    for (; i < n; ++i)
        if (text[i] == text_crc && to[i] == to_crc) return true;
    return false;
}

// The file a check kept open for its save is let go.
void drop_pending_fd(crc_table& table) {
    if (table.pending_fd >= 0) dos_close(table.pending_fd);
    table.pending_fd = -1;
}

// Reads the open file into e. Anything short of a good file says rebuild.
crc_file_status load_file(int fd, crc_entries& e) {
    long size = dos_filelength(fd);
    if (size < 0) return crc_file_status::damaged;
    std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(size), CRC_FILE_MAX);
    std::vector<std::uint8_t> bytes(want);
    if (dos_seek(fd, 0, SEEK_SET) < 0) return crc_file_status::damaged;
    long got = want ? dos_read(fd, bytes.data(), want) : 0;
    if (got < 0) return crc_file_status::damaged;
    bytes.resize(static_cast<std::size_t>(got));
    return decode_crc_file(bytes, size, e);
}

// The name a CRC file is parked under: its host path, so that two spellings
// of one file's DOS name (case, drive) meet in one table.
// The CRC file's identity: its host path. The resolution is kept for a
// name once the file exists (exists: the caller has it open), since the
// key is asked for once per message when conferences alternate; a name
// whose file is still to come is resolved every time, so that two spellings
// of one new file meet once it is there.
std::string crc_file_key(const std::string& file_name, bool exists) {
    static std::unordered_map<std::string, std::string> known;
    auto it = known.find(file_name);
    if (it != known.end()) return it->second;
    std::string host;
    if (!resolve_path(file_name, host)) return file_name;
    if (exists) {
        if (known.size() >= 1024) known.clear();
        known.emplace(file_name, host);
    }
    return host;
}

// Makes conf's table the one in hand: the table in hand is parked, and
// conf's own comes from the parked ones when its file (fd, -1 for a new
// file; size, its size) still has the size it had, else from the file. A
// file that cannot be used sets rebuild.
void switch_table(crc_table& table, int conf, const std::string& file_name, int fd, long size, bool& rebuild) {
    if (table.last_conf != NO_CRC_CONF) {
        if (table.parked.size() >= CRC_PARKED_MAX && !table.parked.count(table.file_key))
            table.parked.erase(table.parked.begin());
        table.parked[table.file_key] = parked_crc_table{std::move(table.entries), table.file_size};
    }
    table.entries.clear();
    table.last_conf = conf;
    table.file_key = crc_file_key(file_name, true);
    table.file_size = -1;
    auto it = table.parked.find(table.file_key);
    if (it != table.parked.end() && fd >= 0 && size == it->second.file_size) {
        table.entries = std::move(it->second.entries);
        table.file_size = size;
        table.parked.erase(it);
        return;
    }
    if (it != table.parked.end()) table.parked.erase(it);
    if (fd < 0) return;  // a new file is built below
    if (load_file(fd, table.entries) != crc_file_status::ok)
        rebuild = true;
    else
        table.file_size = size;
}

long free_memory_bytes() {
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? pages * page : 0;
}

}  // namespace

bool crcrecs_alloc() {
    crcrecs = crc_table{};
    try {
        crcrecs.entries.text_crc.reserve(CRC_MAX_ENTRIES);
        crcrecs.entries.msg_number.reserve(CRC_MAX_ENTRIES);
        crcrecs.entries.to_crc.reserve(CRC_MAX_ENTRIES);
    } catch (const std::bad_alloc&) {
        crcrecs = crc_table{};
        return false;
    }
    return true;
}

void crcrecs_free() {
    drop_pending_fd(crcrecs);
    crcrecs = crc_table{};
}

std::uint32_t text_crc_of(std::uint8_t method, const std::uint8_t* text, std::size_t length) {
    std::size_t n = find_end(text, length);
    if (method == 1) return build_crc(static_cast<std::uint32_t>(n), text);
    if (method == 2) return build_crc32(static_cast<std::uint32_t>(n), text);
    return 0;
}

std::uint32_t to_crc_of(const byte (&to)[XMSG_TO_SIZE]) {
    std::size_t n = 0;
    while (n < XMSG_TO_SIZE && to[n] != 0) ++n;
    return build_crc(static_cast<std::uint32_t>(n), to);
}

void collect_area_entries(HAREA mh, std::uint8_t method, crc_entries& e) {
    e.clear();
    std::unique_ptr<std::uint8_t[]> text(new (std::nothrow) std::uint8_t[REBUILD_TEXT_MAX]);
    if (!text) {
        char line[80];
        std::snprintf(line, sizeof line, "Allocating memory. %li", free_memory_bytes());
        report(line, REPORT_RUN_ENDS);
        close_shop2();
    }
    // From the newest message down, so that an area of more than 3000
    // messages gives the newest 3000, as the check itself keeps them.
    crc_entries newest_first;
    dword high = MsgGetHighMsg(mh);
    for (dword n = high; n >= 1 && newest_first.size() < CRC_MAX_ENTRIES; --n) {
        HMSG h = MsgOpenMsg(mh, MOPEN_READ, n);
        if (!h) continue;
        XMSG x;
        std::memset(text.get(), 0, REBUILD_TEXT_MAX);
        dword got = MsgReadMsg(h, &x, 0, REBUILD_TEXT_MAX, text.get(), 0, nullptr);
        if (got == 0xFFFFFFFFu) {
            MsgCloseMsg(h);
            continue;
        }
        dword len = MsgGetTextLen(h);
        if (len == 0xFFFFFFFFu) len = got;
        len = std::min<dword>(len, REBUILD_TEXT_MAX);
        newest_first.push_back(text_crc_of(method, text.get(), len), n, to_crc_of(x.to));
        MsgCloseMsg(h);
    }
    for (std::size_t i = newest_first.size(); i-- > 0;)
        e.push_back(newest_first.text_crc[i], newest_first.msg_number[i], newest_first.to_crc[i]);
}

int rebuild_crc(std::uint8_t method, const std::string& path, HAREA mh, crc_table& table) {
    int fd = dos_open(path, DOS_RDWR | DOS_CREAT | DOS_TRUNC);
    if (fd < 0) return -1;
    collect_area_entries(mh, method, table.entries);
    if (!rewrite_file(fd, table.entries)) {
        int err = errno;
        dos_close(fd);
        errno = err;
        return -1;
    }
    dos_close(fd);
    return dos_open(path, DOS_RDWR);
}

namespace {

// A fault of the file itself: report, forget the table, keep the message.
int file_fault(const dupe_query& q, crc_table& table, dupe_reporter& reporter, int fd, int err) {
    if (fd >= 0 && fd != table.pending_fd) dos_close(fd);
    drop_pending_fd(table);
    table.last_conf = NO_CRC_CONF;
    table.parked.erase(crc_file_key(q.file_name, false));
    table.pending = false;
    reporter.file_fault(err);
    return 0;
}

}  // namespace

int find_dupe(const dupe_query& q, crc_table& table, dupe_reporter& reporter) {
    auto fault = [&](int fd, int err) { return file_fault(q, table, reporter, fd, err); };
    table.pending = false;
    drop_pending_fd(table);

    bool fresh = false;
    long size = -1;
    int fd = table.open_files.take(q.file_name, size);
    if (fd < 0) {
        fd = dos_open(q.file_name, DOS_RDWR);
        if (fd >= 0) {
            size = dos_filelength(fd);
        } else {
            if (errno != ENOENT) return fault(-1, errno);
            fd = dos_open(q.file_name, DOS_RDWR | DOS_CREAT);
            if (fd < 0) return fault(-1, errno);
            fresh = true;
        }
    }

    bool rebuild = fresh;
    // The table in hand is taken again from the file when another run (a
    // second hub's import on the same areas) changed the file meanwhile:
    // a stale table would miss that run's messages and, rewritten, drop
    // its entries.
    const bool changed = !fresh && q.conf == table.last_conf && size != table.file_size;
    if (q.conf != table.last_conf || changed) switch_table(table, q.conf, q.file_name, fresh ? -1 : fd, size, rebuild);
    if (rebuild) {
        reporter.rebuild_started();
        dos_close(fd);
        fd = rebuild_crc(q.method, q.file_name, q.mh, table);
        reporter.rebuild_finished();
        if (fd < 0) return fault(-1, errno);
        table.last_conf = q.conf;
        table.file_size = static_cast<long>(crc_file_bytes(table.entries.size()));
    }

    std::uint32_t text_crc = text_crc_of(q.method, q.text, q.length);
    std::uint32_t to_crc = to_crc_of(q.xmsg->to);
    if (has_entry(table.entries, text_crc, to_crc)) {
        table.open_files.keep(q.file_name, fd);
        reporter.duplicate_found();
        return 1;
    }

    table.pending_fd = fd;
    table.pending = true;
    table.pending_text_crc = text_crc;
    table.pending_to_crc = to_crc;
    return 0;
}

void store_crc(const dupe_query& q, crc_table& table, dupe_reporter& reporter) {
    if (!table.pending || table.last_conf != q.conf) {
        drop_pending_fd(table);
        return;
    }
    table.pending = false;
    int fd = table.pending_fd;
    table.pending_fd = -1;
    const bool checked_file = fd >= 0;
    if (fd < 0) fd = dos_open(q.file_name, DOS_RDWR | DOS_CREAT);
    if (fd < 0) {
        file_fault(q, table, reporter, -1, errno);
        return;
    }
    table.entries.keep_newest(CRC_MAX_ENTRIES - 1);
    table.entries.push_back(table.pending_text_crc, 0, table.pending_to_crc);
    // The check has just compared the file's size with the table's (or
    // written the file itself), so that size holds unless the check opened
    // no file for this save.
    const long known_size = checked_file ? table.file_size : -1;
    if (!rewrite_file(fd, table.entries, known_size)) {
        file_fault(q, table, reporter, fd, errno);
        return;
    }
    table.file_size = static_cast<long>(crc_file_bytes(table.entries.size()));
    table.open_files.keep(q.file_name, fd);
}

int check_crc(const dupe_query& q, crc_table& table, dupe_reporter& reporter) {
    if (find_dupe(q, table, reporter) == 1) return 1;
    store_crc(q, table, reporter);
    return 0;
}

namespace {

// The import's reporter: the status window and the log.
class import_dupe_reporter final : public dupe_reporter {
public:
    void rebuild_started() override {
        show_status(STATUS_ACTION, "Rebuilding CRC file");
        log_write("Rebuilding CRC file - " + area.area_name + " Conference\n");
    }
    void rebuild_finished() override { show_status(STATUS_ACTION, "Importing"); }
    void duplicate_found() override {
        char line[256];
        // Both lines in one write: the log gets a duplicate's report whole.
        std::snprintf(line, sizeof line, "Duplicate message found\nConference %i, To: %.36s, Subject: %.72s\n",
                      static_cast<int>(area.cur_conf), reinterpret_cast<const char*>(run.xmsg.to),
                      reinterpret_cast<const char*>(run.xmsg.subj));
        log_write(line);
        ++run.dupes;
        std::snprintf(line, sizeof line, "%i/%i", static_cast<int>(run.dupes), static_cast<int>(run.total_msgs));
        show_status(STATUS_COUNTS, line);
    }
    void file_fault(int error) override { report(std::string("Error on CRC file: ") + dos_strerror(error)); }
};

}  // namespace

namespace {

dupe_query query_in_hand() {
    dupe_query q;
    q.conf = area.cur_conf;
    q.method = area.cur_conf < CONF_TABLE ? cfg.conf_crcmethod[area.cur_conf] : 0;
    q.file_name = crc_file_name(area.area_path, cfg.crcdir);
    q.mh = area.mh;
    q.text = run.writebuf.data();
    q.length = run.writepos;
    q.xmsg = &run.xmsg;
    return q;
}

}  // namespace

int check_CRC() {
    import_dupe_reporter reporter;
    return find_dupe(query_in_hand(), crcrecs, reporter);
}

void store_CRC() {
    import_dupe_reporter reporter;
    store_crc(query_in_hand(), crcrecs, reporter);
}
