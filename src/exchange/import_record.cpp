// The import record; see import_record.h.
#include "exchange/import_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "config/run.h"
#include "exchange/pointer_anchors.h"
#include "exchange/pointers.h"
#include "exchange/whole_file.h"
#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "platform/dos_file.h"
#include "screen/report.h"

namespace {

constexpr std::uint8_t SIGNATURE[4] = {'V', 'I', 'M', 'P'};
constexpr std::uint16_t VERSION = 2, VERSION_1 = 1;

struct entry {
    import_entry e;
    // An "about to store" entry whose message is accounted for: its "stored"
    // entry followed, an export matched it, or saw all and did not.
    bool settled = false;
    // A stored entry that an export matched in this run: it names that
    // message and no other.
    bool matched = false;
};

std::vector<entry> entries;
// The entries by conference and fingerprint, for the export's question
// about each message it visits.
std::unordered_multimap<std::uint64_t, std::size_t> by_print;

std::uint64_t key(std::uint16_t conf, std::uint32_t v) { return std::uint64_t{conf} << 32 | v; }

void index_entries() {
    by_print.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) by_print.emplace(key(entries[i].e.conf, entries[i].e.print), i);
}

// Every entry goes into the list through here.
void keep(const import_entry& e, bool settled = false) {
    entries.push_back(entry{e, settled, false});
    by_print.emplace(key(e.conf, e.print), entries.size() - 1);
}

int append_fd = -1;           // open from the first append on
long whole_length = 0;        // the file's length up to its last whole entry (0: no valid header)
bool version_1 = false;       // the file read is of version 1: rewritten before an append
// The "stored" entry of the message last stored, not yet in the file: it
// goes out in one write with the next entry, or when the file is closed
// (close_import_record at the end of the run). It only completes the
// "about to store" entry before it, which the export settles by the
// fingerprint all the same should the run stop first, so holding it back
// costs no guarantee and saves a write for every message.
std::uint8_t held_back[IMPORT_ENTRY_SIZE];
bool holding = false;

std::string temp_name() { return cfg.pointerdir + run.bbsid + ".IM$"; }

void header_bytes(std::span<std::uint8_t, IMPORT_HEADER_SIZE> out, std::uint16_t version = VERSION) {
    for (std::size_t i = 0; i < 4; ++i) out[i] = SIGNATURE[i];
    put_u16(out, 4, version);
    put_u16(out, 6, static_cast<std::uint16_t>(version == VERSION ? IMPORT_ENTRY_SIZE : IMPORT_ENTRY_SIZE_V1));
}

bool write_all(int h, const std::uint8_t* data, std::size_t n) {
    return dos_write(h, data, n) == static_cast<long>(n);
}

bool write_entries(const import_entry* e);

void close_append() {
    (void)write_entries(nullptr);  // a failure leaves the "about to store" entry to settle
    if (append_fd >= 0) dos_close(append_fd);
    append_fd = -1;
}

// The entries the file keeps: "about to store" ones not settled, and each
// stored message once, as one entry of its own; with passed, not those
// the saved pointers have passed. A pointer this run has not checked
// against its area passes nothing: its number may name a message the sysop
// deleted since, whose number a message from the hub has taken. A stored
// message is its number and its fingerprint: a hub message stored under the
// number of one the sysop deleted is another message, and its entry must
// stay beside the old one.
std::vector<import_entry> entries_to_keep(bool passed) {
    std::vector<import_entry> kept;
    std::set<std::tuple<std::uint16_t, std::uint32_t, std::uint32_t>> named;
    for (const auto& x : entries) {
        if (x.e.kind == IMPORT_AHEAD) {
            if (!x.settled) kept.push_back(x.e);
            continue;
        }
        if (passed && x.e.uid <= lasts[x.e.conf] && pointer_checked(x.e.conf)) continue;
        if (named.emplace(x.e.conf, x.e.uid, x.e.print).second) {
            import_entry k = x.e;
            k.kind = IMPORT_KEPT;
            kept.push_back(k);
        }
    }
    return kept;
}

// The file made anew, whole, with the entries given (through the
// temporary); false with errno. No entries: no file.
bool rewrite(const std::vector<import_entry>& kept) {
    const std::string name = import_record_name();
    const std::string temp = temp_name();
    if (kept.empty()) {
        if (!dos_exists(name) || dos_unlink(name) == 0) {
            whole_length = 0;
            holding = false;
            return true;
        }
        return false;
    }
    std::vector<std::uint8_t> image(IMPORT_HEADER_SIZE + IMPORT_ENTRY_SIZE * kept.size());
    header_bytes(std::span<std::uint8_t, IMPORT_HEADER_SIZE>(image.data(), IMPORT_HEADER_SIZE));
    for (std::size_t i = 0; i < kept.size(); ++i)
        encode_import_entry(kept[i], std::span<std::uint8_t, IMPORT_ENTRY_SIZE>(
                                         image.data() + IMPORT_HEADER_SIZE + IMPORT_ENTRY_SIZE * i, IMPORT_ENTRY_SIZE));
    if (const int error = replace_file(name, temp, image); error != 0) {
        errno = error;
        return false;
    }
    whole_length = static_cast<long>(image.size());
    holding = false;  // the file now holds every entry
    return true;
}

// Opens the file for appending, its header in place and any cut entry gone.
bool open_for_append() {
    if (append_fd >= 0) return true;
    if (version_1) {
        // Entries of another size cannot follow the old ones.
        if (!rewrite(entries_to_keep(false))) return false;
        version_1 = false;
    }
    int h = dos_open(import_record_name(), DOS_RDWR | DOS_CREAT);
    if (h < 0) return false;
    bool ok;
    if (whole_length < static_cast<long>(IMPORT_HEADER_SIZE)) {
        std::uint8_t head[IMPORT_HEADER_SIZE];
        header_bytes(head);
        ok = dos_chsize(h, 0) == 0 && dos_seek(h, 0, SEEK_SET) == 0 && write_all(h, head, sizeof head);
        if (ok) whole_length = static_cast<long>(IMPORT_HEADER_SIZE);
    } else {
        ok = (dos_filelength(h) == whole_length || dos_chsize(h, whole_length) == 0) &&
             dos_seek(h, whole_length, SEEK_SET) == whole_length;
    }
    if (!ok) {
        int e = errno;
        dos_close(h);
        errno = e;
        return false;
    }
    append_fd = h;
    return true;
}

// Writes the entry held back, then e when given, in one write.
bool write_entries(const import_entry* e) {
    std::uint8_t bytes[2 * IMPORT_ENTRY_SIZE];
    std::size_t n = 0;
    if (holding) {
        std::copy(held_back, held_back + IMPORT_ENTRY_SIZE, bytes);
        n = IMPORT_ENTRY_SIZE;
    }
    if (e) {
        encode_import_entry(*e, std::span<std::uint8_t, IMPORT_ENTRY_SIZE>(bytes + n, IMPORT_ENTRY_SIZE));
        n += IMPORT_ENTRY_SIZE;
    }
    if (n == 0) return true;
    if (!open_for_append()) return false;
    if (!write_all(append_fd, bytes, n)) {
        // A part of the entries may be in the file: the next append starts
        // at the last whole one again, the held one still held.
        int err = errno;
        dos_close(append_fd);
        append_fd = -1;
        errno = err;
        return false;
    }
    whole_length += static_cast<long>(n);
    holding = false;
    return true;
}

bool append(const import_entry& e) {
    if (!write_entries(&e)) return false;
    keep(e);
    return true;
}

// A header field as a reader gets it back: up to its first NUL, at most its
// size less one, control bytes as blanks; then a NUL.
void print_field(std::uint32_t& crc, const byte* f, std::size_t size) {
    std::uint8_t buf[128];
    std::size_t n = 0;
    while (n + 1 < size && n < sizeof buf && f[n] != 0) {
        buf[n] = f[n] < 0x20 ? ' ' : f[n];
        ++n;
    }
    buf[n++] = 0;
    crc = crc32_update(crc, buf, n);
}

// Where the line from i on ends: at its CR or LF, or at end.
std::size_t next_line_end(const std::uint8_t* p, std::size_t i, std::size_t end) {
    const void* cr = std::memchr(p + i, '\r', end - i);
    const std::size_t at_cr = cr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - p) : end;
    const void* lf = std::memchr(p + i, '\n', at_cr - i);
    return lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p) : at_cr;
}

// Bytes for a CRC, gathered so that it takes them a few kilobytes at a
// time: called for every line, it would spend more on starting than on
// the line.
class print_gather {
public:
    explicit print_gather(std::uint32_t start) : crc(start) {}

    void add(const std::uint8_t* bytes, std::size_t len) {
        while (len > 0) {
            const std::size_t k = std::min(len, sizeof buf - n);
            std::memcpy(buf + n, bytes, k);
            n += k;
            bytes += k;
            len -= k;
            if (n == sizeof buf) {
                crc = crc32_update(crc, buf, n);
                n = 0;
            }
        }
    }
    std::uint32_t done() { return crc32_update(crc, buf, n); }

private:
    std::uint32_t crc;
    std::uint8_t buf[4096];
    std::size_t n = 0;
};

}  // namespace

std::string import_record_name() { return cfg.pointerdir + run.bbsid + ".IMP"; }

void encode_import_entry(const import_entry& e, std::span<std::uint8_t, IMPORT_ENTRY_SIZE> out) {
    put_u16(out, 0, e.conf);
    put_u16(out, 2, e.kind);
    put_u32(out, 4, e.uid);
    put_u32(out, 8, e.print);
    put_u32(out, 12, e.area);
}

import_entry decode_import_entry(std::span<const std::uint8_t, IMPORT_ENTRY_SIZE> in) {
    return import_entry{get_u16(in, 0), get_u16(in, 2), get_u32(in, 4), get_u32(in, 8), get_u32(in, 12)};
}

std::uint32_t message_print(const XMSG& x, std::span<const std::uint8_t> text) {
    std::uint32_t crc = 0;
    print_field(crc, x.from, sizeof x.from);
    print_field(crc, x.to, sizeof x.to);
    print_field(crc, x.subj, sizeof x.subj);
    // Line by line, as every stored message is printed: a line's first byte
    // says whether it is passed over (it starts with ^A, or is an "AREA:"
    // line in the block of such lines at the top, which a *.MSG base also
    // hands back as control information); the others are gathered but for
    // their 0x8D bytes, and the CRC takes them in large pieces. Empty lines
    // count as nothing and end no block.
    print_gather gather(crc);
    const std::uint8_t* p = text.data();
    const void* nul = text.empty() ? nullptr : std::memchr(p, 0, text.size());
    const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : text.size();
    static constexpr char AREA[] = "AREA:";
    bool top_block = true;
    for (std::size_t i = 0; i < end;) {
        const std::size_t line_end = next_line_end(p, i, end);
        if (line_end > i) {
            const bool area_line = top_block && text.size() - i >= 5 && std::equal(AREA, AREA + 5, p + i);
            const bool passed_over = p[i] == 0x01 || area_line;
            top_block = top_block && passed_over;
            for (std::size_t at = i; !passed_over && at < line_end;) {
                const void* soft = std::memchr(p + at, 0x8D, line_end - at);
                const std::size_t stop =
                    soft ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(soft) - p) : line_end;
                gather.add(p + at, stop - at);
                at = stop + 1;
            }
        }
        i = line_end + 1;
    }
    return gather.done();
}

std::uint32_t message_print_at(HAREA mh, dword n) {
    HMSG h = MsgOpenMsg(mh, MOPEN_READ, n);
    if (h == nullptr) return 0;
    XMSG x;
    const dword len = MsgGetTextLen(h);
    std::vector<std::uint8_t> text(len == 0xFFFFFFFFu ? 1 : std::size_t{len} + 1, 0);
    const dword got = len == 0xFFFFFFFFu ? len : MsgReadMsg(h, &x, 0, len, text.data(), 0, nullptr);
    MsgCloseMsg(h);
    if (got == 0xFFFFFFFFu) return 0;
    return message_print(x, std::span<const std::uint8_t>(text.data(), std::min<std::size_t>(got, len)));
}

void read_import_record() {
    close_append();
    holding = false;
    entries.clear();
    by_print.clear();
    whole_length = 0;
    version_1 = false;
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(import_record_name(), bytes) || bytes.empty()) return;

    std::uint8_t head[IMPORT_HEADER_SIZE], head_1[IMPORT_HEADER_SIZE];
    header_bytes(head);
    header_bytes(head_1, VERSION_1);
    // A header cut short is a run stopped while it made the file: no entry
    // can follow one.
    if (bytes.size() < IMPORT_HEADER_SIZE && std::equal(bytes.begin(), bytes.end(), head)) return;
    version_1 = bytes.size() >= IMPORT_HEADER_SIZE && std::equal(head_1, head_1 + IMPORT_HEADER_SIZE, bytes.begin());
    if (!version_1 && (bytes.size() < IMPORT_HEADER_SIZE || !std::equal(head, head + IMPORT_HEADER_SIZE, bytes.begin()))) {
        // Not a record this program wrote: the next append starts it anew.
        log_write("Import record " + import_record_name() + " is damaged; started anew\n", log_level::warning);
        return;
    }
    const std::size_t size = version_1 ? IMPORT_ENTRY_SIZE_V1 : IMPORT_ENTRY_SIZE;
    whole_length = static_cast<long>(IMPORT_HEADER_SIZE);
    for (std::size_t at = IMPORT_HEADER_SIZE; at + size <= bytes.size(); at += size) {
        std::uint8_t whole[IMPORT_ENTRY_SIZE] = {};  // a version 1 entry: area 0
        std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size), whole);
        import_entry e = decode_import_entry(whole);
        whole_length += static_cast<long>(size);
        if (e.conf >= POINTER_COUNT || e.kind < IMPORT_AHEAD || e.kind > IMPORT_KEPT) continue;
        if (e.kind == IMPORT_STORED && !entries.empty()) {
            entry& before = entries.back();
            if (before.e.kind == IMPORT_AHEAD && before.e.conf == e.conf && !before.settled) before.settled = true;
        }
        keep(e);
    }
}

void place_import_entries(std::span<const std::uint32_t> area_now) {
    std::erase_if(entries, [&](entry& x) {
        if (x.e.area == 0 || (x.e.conf < area_now.size() && area_now[x.e.conf] == x.e.area)) return false;
        const auto at = std::find(area_now.begin(), area_now.end(), x.e.area);
        if (at == area_now.end()) return true;
        x.e.conf = static_cast<std::uint16_t>(at - area_now.begin());
        return false;
    });
    index_entries();
}

bool record_store_ahead(std::uint16_t conf, UMSGID top, std::uint32_t print) {
    return append(import_entry{conf, IMPORT_AHEAD, top, print, conference_area(conf)});
}

bool record_stored(std::uint16_t conf, UMSGID uid, std::uint32_t print) {
    // Two "stored" entries in a row do not happen; should they, the first
    // is not held back over the second.
    if (holding && !write_entries(nullptr)) return false;
    const import_entry e{conf, IMPORT_STORED, uid, print, conference_area(conf)};
    encode_import_entry(e, held_back);
    holding = true;
    const std::size_t before = entries.size();
    keep(e);
    if (before > 0 && entries[before - 1].e.kind == IMPORT_AHEAD && entries[before - 1].e.conf == conf)
        entries[before - 1].settled = true;
    return true;
}

void close_import_record() { close_append(); }

bool import_moves_pointer(std::uint16_t conf, UMSGID top) {
    return conf < POINTER_COUNT && !pointer_held(conf) && (cfg.conf_readonly[conf] != 0 || lasts[conf] >= top);
}

bool was_imported(std::uint16_t conf, UMSGID uid, std::uint32_t print) {
    const auto [first, last] = by_print.equal_range(key(conf, print));
    entry* stored = nullptr;  // one that names this message, or may
    entry* ahead = nullptr;
    for (auto it = first; it != last; ++it) {
        entry& x = entries[it->second];
        if (x.e.kind == IMPORT_AHEAD) {
            if (!x.settled && ahead == nullptr) ahead = &x;
            continue;
        }
        if (x.e.uid == uid) {
            stored = &x;
            break;
        }
        if (!x.matched && stored == nullptr) stored = &x;
    }
    if (stored != nullptr) {
        stored->e.uid = uid;
        stored->matched = true;
        return true;
    }
    if (ahead == nullptr) return false;
    // What a stopped run was storing: it is this message.
    ahead->settled = true;
    import_entry k = ahead->e;
    k.kind = IMPORT_KEPT;
    k.uid = uid;
    keep(k);
    entries.back().matched = true;
    return true;
}

bool import_record_holds(std::uint16_t conf, std::uint32_t print) { return by_print.contains(key(conf, print)); }

void export_saw_all(std::uint16_t conf) {
    for (auto& x : entries)
        if (x.e.kind == IMPORT_AHEAD && x.e.conf == conf) x.settled = true;
}

void forget_imports(std::uint16_t conf) {
    std::erase_if(entries, [&](const entry& x) { return x.e.conf == conf; });
    index_entries();
}

bool compact_import_record() {
    close_append();
    // A replacement left by a run stopped before its rename is no record:
    // only this run of the hub (under its lock) writes one.
    if (dos_exists(temp_name())) (void)dos_unlink(temp_name());
    if (!rewrite(entries_to_keep(true))) return false;
    version_1 = false;
    return true;
}
