#include "import/dupe_check.h"

#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <new>
#include <thread>
#include <vector>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "import/area_hold.h"
#include "import/crc.h"
#include "import/import.h"
#include "import/status_view.h"
#include "platform/dos_file.h"
#include "platform/dos_lock.h"
#include "platform/dos_path.h"
#include "platform/one_line.h"
#include "platform/run_end.h"
#include "screen/report.h"

crc_table crcrecs;

namespace {

// The conferences whose area has opened in this run. A duplicate found in a
// table needs no area, but the first message of each conference still opens
// it: an area that cannot be opened is reported for its messages, whether or
// not they are duplicates.
std::bitset<CONF_TABLE> opened_areas;

// An import of several packets saves its CRC files after each; one that
// could not be written keeps the whole run short of done.
bool save_failed = false;

// Marks the file as being changed: a size of 4 + 12k cut by one byte is
// never 4 + 12j, and any other size is not valid already. Cutting needs no
// room on the disk. false with errno on failure.
bool mark_file(held_crc_file& f) {
    if (f.marked) return true;
    if (crc_file_size_valid(f.size)) {
        if (dos_chsize(f.fd, f.size - 1) != 0) return false;
        --f.size;
    }
    f.marked = true;
    return true;
}

// Replaces the file's contents by the table: marked first, then written from
// the start, then cut to its new length. Over a marked file the count at the
// start names more entries than the file holds until the last byte is in,
// or the size stays the marked one: a write stopped half way (killed, disk
// full) leaves a file that the next run rebuilds. false with errno on
// failure.
bool rewrite_file(held_crc_file& f) {
    static crc_entries columns;               // kept for the run
    static std::vector<std::uint8_t> bytes;   // up to CRC_FILE_MAX, kept for the run
    if (!mark_file(f)) return false;
    f.entries.entries(columns);
    encode_crc_file(columns, bytes);
    const long n = static_cast<long>(bytes.size());
    if (dos_write_at(f.fd, bytes.data(), bytes.size(), 0) != n) return false;
    if (f.size > n && dos_chsize(f.fd, n) != 0) return false;
    f.size = n;
    return true;
}

// Reads the open file of size bytes into e. Anything short of a good file
// says rebuild.
crc_file_status load_file(int fd, long size, crc_entries& e) {
    if (size < 0) return crc_file_status::damaged;
    std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(size), CRC_FILE_MAX);
    std::vector<std::uint8_t> bytes(want);
    if (dos_seek(fd, 0, SEEK_SET) < 0) return crc_file_status::damaged;
    long got = want ? dos_read(fd, bytes.data(), want) : 0;
    if (got < 0) return crc_file_status::damaged;
    bytes.resize(static_cast<std::size_t>(got));
    return decode_crc_file(bytes, size, e);
}

// Writes the file when its table changed (or it was marked), then lets it
// go. false with errno when the write failed; the file then stays marked.
bool let_go(held_crc_file& f) {
    bool ok = true;
    int err = 0;
    if (f.changed || f.marked) {
        ok = rewrite_file(f);
        err = errno;
    }
    dos_close(f.fd);  // the lock goes with it
    f.fd = -1;
    errno = err;
    return ok;
}

// Lets go of every held file; false when one could not be written (each
// such fault is reported).
bool let_go_all(crc_table& table, dupe_reporter& reporter) {
    bool ok = true;
    for (auto& [key, f] : table.held)
        if (!let_go(f)) {
            reporter.file_fault(errno);
            ok = false;
        }
    table.held.clear();
    table.pending = false;
    return ok;
}

// Takes the lock of the open file, waiting when another run holds it: first
// every other file this run holds is let go, and the area too, so that no
// two runs ever wait for each other (the other run may need this area's
// lock before it lets go of the file); then it tries again until lock_wait
// has passed.
bool lock_file(crc_table& table, int fd, dupe_reporter& reporter) {
    if (dos_try_lock(fd) == 0) return true;
    if (errno != EWOULDBLOCK) return true;  // a file system without locks: the check goes on unlocked
    (void)let_go_all(table, reporter);
    reporter.let_go_area();
    const auto until = std::chrono::steady_clock::now() + table.lock_wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (dos_try_lock(fd) == 0) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(50)) pause *= 2;
    }
}

// Makes room for one more held file: the least used one is let go.
void make_room(crc_table& table, dupe_reporter& reporter) {
    if (table.held.size() < crc_files_held_max(table) || table.held.empty()) return;
    auto oldest = table.held.begin();
    for (auto it = table.held.begin(); it != table.held.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
    if (!let_go(oldest->second)) reporter.file_fault(errno);
    if (table.pending && table.pending_key == oldest->first) table.pending = false;
    table.held.erase(oldest);
}

long free_memory_bytes() {
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? pages * page : 0;
}

// The host path of a CRC file that exists, kept for the name.
std::string file_key(crc_table& table, const std::string& name) {
    auto it = table.keys.find(name);
    if (it != table.keys.end()) return it->second;
    std::string host;
    if (!resolve_path(name, host)) host = name;
    if (table.keys.size() >= 1024) table.keys.clear();
    table.keys.emplace(name, host);
    return host;
}

// How taking a file for a check went.
enum class take { held, fault, no_area, busy };

// Opens, locks and reads the named file (rebuilding its table from the area
// when it is missing or unusable) and holds it under its key.
take take_file(const dupe_query& q, crc_table& table, dupe_reporter& reporter, held_crc_file*& out, int& err) {
    int fd = dos_open(q.file_name, DOS_RDWR);
    bool missing = false;
    if (fd < 0) {
        if (errno != ENOENT) {
            err = errno;
            return take::fault;
        }
        // A new file is built from the area: the area first, so that an
        // area that cannot be opened leaves no file behind.
        if (!reporter.area()) return take::no_area;
        fd = dos_open(q.file_name, DOS_RDWR | DOS_CREAT);
        if (fd < 0) {
            err = errno;
            return take::fault;
        }
        missing = true;
    }
    const std::string key = file_key(table, q.file_name);
    if (auto it = table.held.find(key); it != table.held.end()) {
        // Another spelling of a file already held.
        dos_close(fd);
        out = &it->second;
        return take::held;
    }
    if (!lock_file(table, fd, reporter)) {
        dos_close(fd);
        return take::busy;
    }
    make_room(table, reporter);
    held_crc_file f;
    f.fd = fd;
    f.size = dos_filelength(fd);
    f.entries = crc_window(table.keep);
    crc_entries read;
    bool rebuild = missing || load_file(fd, f.size, read) != crc_file_status::ok;
    if (!rebuild) f.entries.assign(read);
    if (rebuild) {
        HAREA mh = reporter.area();
        if (!mh) {
            dos_close(fd);
            return take::no_area;
        }
        reporter.rebuild_started();
        collect_area_entries(mh, q.method, table.keep, read);
        f.entries.assign(read);
        reporter.rebuild_finished();
        f.changed = true;  // the file gets the rebuilt table when let go
    }
    out = &table.held.emplace(key, std::move(f)).first->second;
    return take::held;
}

}  // namespace

bool crcrecs_alloc() {
    crcrecs = crc_table{};
    crcrecs.keep = cfg.crckeep;
    opened_areas.reset();
    save_failed = false;
    return true;
}

void crcrecs_free() {
    for (auto& [key, f] : crcrecs.held)
        if (f.fd >= 0) dos_close(f.fd);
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

void collect_area_entries(HAREA mh, std::uint8_t method, std::size_t keep, crc_entries& e) {
    e.clear();
    // The whole text of each message, as the import hashed it: the buffer
    // grows to the longest one and is kept for the run.
    static std::unique_ptr<std::uint8_t[]> text;
    static std::size_t room = 0;
    // From the newest message down, so that an area of more than keep
    // messages gives the newest keep, as the check itself keeps them.
    crc_entries newest_first;
    dword high = MsgGetHighMsg(mh);
    for (dword n = high; n >= 1 && newest_first.size() < keep; --n) {
        HMSG h = MsgOpenMsg(mh, MOPEN_READ, n);
        if (!h) continue;
        const dword len = MsgGetTextLen(h);
        if (len == 0xFFFFFFFFu) {
            MsgCloseMsg(h);
            continue;
        }
        if (room < std::max<std::size_t>(len, 1)) {
            const std::size_t want = std::max<std::size_t>({len, 1, room * 2});
            text.reset(new (std::nothrow) std::uint8_t[want]);
            room = text ? want : 0;
            if (!text) {
                char line[80];
                std::snprintf(line, sizeof line, "Allocating memory. %li", free_memory_bytes());
                report(line, REPORT_RUN_ENDS);
                close_shop2();
            }
        }
        XMSG x;
        const dword got = MsgReadMsg(h, &x, 0, len, text.get(), 0, nullptr);
        MsgCloseMsg(h);
        if (got == 0xFFFFFFFFu) continue;
        newest_first.push_back(text_crc_of(method, text.get(), std::min(got, len)), n, to_crc_of(x.to));
    }
    for (std::size_t i = newest_first.size(); i-- > 0;)
        e.push_back(newest_first.text_crc[i], newest_first.msg_number[i], newest_first.to_crc[i]);
}

dupe_result find_dupe(const dupe_query& q, crc_table& table, dupe_reporter& reporter) {
    table.pending = false;
    held_crc_file* f = nullptr;
    auto key = table.keys.find(q.file_name);
    if (key != table.keys.end()) {
        auto it = table.held.find(key->second);
        if (it != table.held.end()) f = &it->second;
    }
    if (!f) {
        int err = 0;
        switch (take_file(q, table, reporter, f, err)) {
        case take::held:
            break;
        case take::no_area:
            return dupe_result::no_area;
        case take::busy:
            return dupe_result::busy;
        case take::fault:
            // The message is stored unchecked, so its area comes first.
            if (!reporter.area()) return dupe_result::no_area;
            reporter.file_fault(err);
            return dupe_result::fresh;
        }
    }
    f->used = ++table.uses;

    std::uint32_t text_crc = text_crc_of(q.method, q.text, q.length);
    std::uint32_t to_crc = to_crc_of(q.xmsg->to);
    if (f->entries.contains(text_crc, to_crc) ||
        (q.whole_text != nullptr && f->entries.contains(text_crc_of(q.method, q.whole_text, q.whole_length), to_crc))) {
        reporter.duplicate_found();
        return dupe_result::duplicate;
    }
    table.pending = true;
    table.pending_key = table.keys.at(q.file_name);
    table.pending_text_crc = text_crc;
    table.pending_to_crc = to_crc;
    return dupe_result::fresh;
}

void mark_crc(crc_table& table, dupe_reporter& reporter) {
    if (!table.pending) return;
    auto it = table.held.find(table.pending_key);
    if (it == table.held.end()) {
        table.pending = false;
        return;
    }
    held_crc_file& f = it->second;
    if (!mark_file(f)) {
        // The message is written all the same; the file, which cannot take
        // its entry, is let go unwritten.
        const int err = errno;
        dos_close(f.fd);
        table.held.erase(it);
        table.pending = false;
        reporter.file_fault(err);
    }
}

void store_crc(crc_table& table) {
    if (!table.pending) return;
    table.pending = false;
    auto it = table.held.find(table.pending_key);
    if (it == table.held.end() || !it->second.marked) return;
    held_crc_file& f = it->second;
    f.entries.push(table.pending_text_crc, 0, table.pending_to_crc);
    f.changed = true;
}

std::size_t crc_files_held_max(const crc_table& table) {
    const std::size_t by_memory = CRC_HELD_ENTRIES / std::max<std::size_t>(table.keep, 1);
    return std::min(table.hold_max, std::max(by_memory, CRC_HELD_MIN));
}

bool save_crc_files(crc_table& table, dupe_reporter& reporter) { return let_go_all(table, reporter); }

namespace {

// The import's reporter: the status window and the log; the area is opened
// when the check needs it.
class import_dupe_reporter final : public dupe_reporter {
public:
    HAREA area() override { return ::area.mh || openconf() == 1 ? ::area.mh : nullptr; }
    void let_go_area() override { close_import_area(); }
    void rebuild_started() override {
        show_status(STATUS_ACTION, "Rebuilding CRC file");
        log_write("Rebuilding CRC file - " + ::area.area_name + " Conference\n");
    }
    void rebuild_finished() override { show_status(STATUS_ACTION, "Importing"); }
    void duplicate_found() override {
        // Both lines in one write: the log gets a duplicate's report whole.
        // Put together by hand, as a packet of duplicates makes one for
        // every message. The hub's fields make no line of their own.
        // Room for the texts, the conference and both fields shown at
        // their longest (ONE_LINE_GROWTH bytes a byte).
        char line[64 + ONE_LINE_GROWTH * (36 + 72)];
        std::size_t n = 0;
        const auto put = [&](std::string_view text) {
            text.copy(line + n, text.size());
            n += text.size();
        };
        put("Duplicate message found\nConference ");
        n = static_cast<std::size_t>(std::to_chars(line + n, line + sizeof line, static_cast<int>(::area.cur_conf)).ptr - line);
        put(", To: ");
        n += one_line_into(field_view(run.xmsg.to, 36), line + n);
        put(", Subject: ");
        n += one_line_into(field_view(run.xmsg.subj, 72), line + n);
        put("\n");
        log_write_soon(std::string_view(line, n));
        ++run.dupes;
        show_status(STATUS_COUNTS, std::to_string(run.dupes) + "/" + std::to_string(run.total_msgs));
    }
    void file_fault(int error) override { report(std::string("Error on CRC file: ") + dos_strerror(error)); }

private:
    // A header field up to its NUL, at most max bytes of it (max <= N).
    template <std::size_t N>
    static std::string_view field_view(const byte (&field)[N], std::size_t max) {
        const char* text = reinterpret_cast<const char*>(field);
        return {text, ::strnlen(text, std::min(max, N))};
    }
};

// The message in hand, hashed as its area will give it back: a rebuild
// reads it from there and must get the entry this check makes. The whole
// text goes beside it when the two differ: CRC files of earlier versions
// hold its entry.
dupe_query query_in_hand(std::span<const std::uint8_t> control) {
    dupe_query q;
    q.method = area.cur_conf < CONF_TABLE ? cfg.conf_crcmethod[area.cur_conf] : 0;
    q.file_name = crc_file_name(area.area_path, cfg.crcdir);
    const auto len = static_cast<dword>(run.writepos);
    const dword start = MsgTextReadBack(area.area_type, &run.xmsg, control.data(), static_cast<dword>(control.size()),
                                        run.writebuf.data(), len);
    q.text = run.writebuf.data() + start;
    q.length = run.writepos - start;
    if (start != 0) {
        q.whole_text = run.writebuf.data();
        q.whole_length = run.writepos;
    }
    q.xmsg = &run.xmsg;
    return q;
}

}  // namespace

int check_CRC(std::span<const std::uint8_t> control) {
    import_dupe_reporter reporter;
    if (!opened_areas[area.cur_conf]) {
        if (!reporter.area()) return CRC_NO_AREA;
        opened_areas[area.cur_conf] = true;
    }
    const dupe_query q = query_in_hand(control);
    switch (find_dupe(q, crcrecs, reporter)) {
    case dupe_result::fresh:
        return CRC_NEW;
    case dupe_result::duplicate:
        return CRC_DUPLICATE;
    case dupe_result::no_area:
        return CRC_NO_AREA;
    case dupe_result::busy:
        break;
    }
    // Neither stored unchecked (the other run may hold this very message)
    // nor dropped: it is not stored, and the packet is imported again later.
    report("CRC file in use by another run: " + q.file_name);
    return CRC_BUSY;
}

void mark_CRC() {
    import_dupe_reporter reporter;
    mark_crc(crcrecs, reporter);
}

void store_CRC() { store_crc(crcrecs); }

bool crcrecs_save() {
    import_dupe_reporter reporter;
    if (!save_crc_files(crcrecs, reporter)) save_failed = true;
    return !save_failed;
}
