// The import record; see import_record.h.
#include "exchange/import_record.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "config/config.h"
#include "config/run.h"
#include "exchange/pointers.h"
#include "platform/byte_order.h"
#include "platform/dos_file.h"
#include "screen/report.h"

namespace {

constexpr std::uint8_t SIGNATURE[4] = {'V', 'I', 'M', 'P'};
constexpr std::uint16_t VERSION = 1;

struct entry {
    import_entry e;
    // An "about to store" entry whose message is accounted for: its "stored"
    // entry followed, or export looked at the area.
    bool settled = false;
};

std::vector<entry> entries;
// The messages the entries name as stored from the hub, by conference and
// UMSGID, for the export's question about each message it visits.
std::unordered_set<std::uint64_t> imported;

std::uint64_t key(std::uint16_t conf, UMSGID uid) { return std::uint64_t{conf} << 32 | uid; }

// Every entry goes into the list through here.
void keep(const import_entry& e) {
    entries.push_back(entry{e, false});
    if (e.kind != IMPORT_AHEAD) imported.insert(key(e.conf, e.uid));
}
int append_fd = -1;           // open from the first append on
long whole_length = 0;        // the file's length up to its last whole entry (0: no valid header)

std::string temp_name() { return cfg.pointerdir + run.bbsid + ".IM$"; }

void header_bytes(std::span<std::uint8_t, IMPORT_HEADER_SIZE> out) {
    for (std::size_t i = 0; i < 4; ++i) out[i] = SIGNATURE[i];
    put_u16(out, 4, VERSION);
    put_u16(out, 6, static_cast<std::uint16_t>(IMPORT_ENTRY_SIZE));
}

bool write_all(int h, const std::uint8_t* data, std::size_t n) {
    return dos_write(h, data, n) == static_cast<long>(n);
}

// Opens the file for appending, its header in place and any cut entry gone.
bool open_for_append() {
    if (append_fd >= 0) return true;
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

bool append(const import_entry& e) {
    if (!open_for_append()) return false;
    std::uint8_t bytes[IMPORT_ENTRY_SIZE];
    encode_import_entry(e, bytes);
    if (!write_all(append_fd, bytes, sizeof bytes)) {
        // A part of the entry may be in the file: the next append starts at
        // the last whole one again.
        int err = errno;
        dos_close(append_fd);
        append_fd = -1;
        errno = err;
        return false;
    }
    whole_length += static_cast<long>(IMPORT_ENTRY_SIZE);
    keep(e);
    return true;
}

void close_append() {
    if (append_fd >= 0) dos_close(append_fd);
    append_fd = -1;
}

// A header field as a reader gets it back: up to its first NUL, at most its
// size less one, control bytes as blanks; then a NUL.
void print_field(uLong& crc, const byte* f, std::size_t size) {
    std::uint8_t buf[128];
    std::size_t n = 0;
    while (n + 1 < size && n < sizeof buf && f[n] != 0) {
        buf[n] = f[n] < 0x20 ? ' ' : f[n];
        ++n;
    }
    buf[n++] = 0;
    crc = crc32(crc, buf, static_cast<uInt>(n));
}

constexpr int RESOLVE_CANDIDATES = 16;

// The fingerprint of message n of the open area; 0 when it cannot be read
// (no fingerprint is taken for 0 then: a match is only a bonus).
std::uint32_t print_of(HAREA mh, dword n) {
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

}  // namespace

std::string import_record_name() { return cfg.pointerdir + run.bbsid + ".IMP"; }

void encode_import_entry(const import_entry& e, std::span<std::uint8_t, IMPORT_ENTRY_SIZE> out) {
    put_u16(out, 0, e.conf);
    put_u16(out, 2, e.kind);
    put_u32(out, 4, e.uid);
    put_u32(out, 8, e.print);
}

import_entry decode_import_entry(std::span<const std::uint8_t, IMPORT_ENTRY_SIZE> in) {
    return import_entry{get_u16(in, 0), get_u16(in, 2), get_u32(in, 4), get_u32(in, 8)};
}

std::uint32_t message_print(const XMSG& x, std::span<const std::uint8_t> text) {
    uLong crc = crc32(0L, Z_NULL, 0);
    print_field(crc, x.from, sizeof x.from);
    print_field(crc, x.to, sizeof x.to);
    print_field(crc, x.subj, sizeof x.subj);
    std::uint8_t buf[512];
    std::size_t n = 0;
    // Lines passed over: those that start with ^A, and "AREA:" lines in the
    // block at the top, which a *.MSG base also hands back as control
    // information.
    bool line_start = true, in_kludge = false, top_block = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t c = text[i];
        if (c == 0) break;
        if (c == '\r' || c == '\n') {
            line_start = true;
            in_kludge = false;
            continue;
        }
        if (line_start) {
            static constexpr char AREA[] = "AREA:";
            const bool area_line = top_block && text.size() - i >= 5 && std::equal(AREA, AREA + 5, text.begin() + i);
            in_kludge = c == 0x01 || area_line;
            top_block = top_block && in_kludge;
        }
        line_start = false;
        if (in_kludge || c == 0x8D) continue;
        buf[n++] = c;
        if (n == sizeof buf) {
            crc = crc32(crc, buf, static_cast<uInt>(n));
            n = 0;
        }
    }
    crc = crc32(crc, buf, static_cast<uInt>(n));
    return static_cast<std::uint32_t>(crc);
}

void read_import_record() {
    close_append();
    entries.clear();
    imported.clear();
    whole_length = 0;
    int h = dos_open(import_record_name(), DOS_RDONLY);
    if (h < 0) return;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (long n; (n = dos_read(h, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    dos_close(h);
    if (bytes.empty()) return;

    std::uint8_t head[IMPORT_HEADER_SIZE];
    header_bytes(head);
    // A header cut short is a run stopped while it made the file: no entry
    // can follow one.
    if (bytes.size() < IMPORT_HEADER_SIZE && std::equal(bytes.begin(), bytes.end(), head)) return;
    if (bytes.size() < IMPORT_HEADER_SIZE || !std::equal(head, head + IMPORT_HEADER_SIZE, bytes.begin())) {
        // Not a record this program wrote: the next append starts it anew.
        log_write("Import record " + import_record_name() + " is damaged; started anew\n", log_level::warning);
        return;
    }
    whole_length = static_cast<long>(IMPORT_HEADER_SIZE);
    for (std::size_t at = IMPORT_HEADER_SIZE; at + IMPORT_ENTRY_SIZE <= bytes.size(); at += IMPORT_ENTRY_SIZE) {
        import_entry e = decode_import_entry(std::span<const std::uint8_t, IMPORT_ENTRY_SIZE>(bytes.data() + at, IMPORT_ENTRY_SIZE));
        whole_length += static_cast<long>(IMPORT_ENTRY_SIZE);
        if (e.conf >= POINTER_COUNT || e.kind < IMPORT_AHEAD || e.kind > IMPORT_KEPT) continue;
        if (e.kind == IMPORT_STORED && !entries.empty()) {
            entry& before = entries.back();
            if (before.e.kind == IMPORT_AHEAD && before.e.conf == e.conf && !before.settled) before.settled = true;
        }
        keep(e);
    }
}

bool record_store_ahead(std::uint16_t conf, UMSGID top, std::uint32_t print) {
    return append(import_entry{conf, IMPORT_AHEAD, top, print});
}

bool record_stored(std::uint16_t conf, UMSGID uid, std::uint32_t print) {
    const std::size_t before = entries.size();
    if (!append(import_entry{conf, IMPORT_STORED, uid, print})) return false;
    if (before > 0 && entries[before - 1].e.kind == IMPORT_AHEAD && entries[before - 1].e.conf == conf)
        entries[before - 1].settled = true;
    return true;
}

bool import_moves_pointer(std::uint16_t conf, UMSGID top) {
    return conf < POINTER_COUNT && (cfg.conf_readonly[conf] != 0 || lasts[conf] >= top);
}

void resolve_store_ahead(std::uint16_t conf, HAREA mh) {
    // Entries found settled here are added behind the loop's end.
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].e.kind != IMPORT_AHEAD || entries[i].e.conf != conf || entries[i].settled) continue;
        entries[i].settled = true;
        const import_entry ahead = entries[i].e;
        // Under the area's lock the message took the next UMSGID; a *.MSG
        // area has no lock, and a run of another hub may have stored first,
        // so the first few above are looked at.
        UMSGID from = ahead.uid;
        for (int k = 0; k < RESOLVE_CANDIDATES; ++k) {
            const dword n = MsgUidToMsgn(mh, from + 1, UID_NEXT);
            if (n == 0) break;  // nothing (more) above: the store never completed
            const UMSGID uid = MsgMsgnToUid(mh, n);
            if (uid <= from) break;
            from = uid;
            if (was_imported(conf, uid) || print_of(mh, n) != ahead.print) continue;
            keep(import_entry{conf, IMPORT_KEPT, uid, ahead.print});
            break;
        }
    }
}

bool was_imported(std::uint16_t conf, UMSGID uid) {
    return imported.contains(key(conf, uid));
}

void forget_imports(std::uint16_t conf) {
    std::erase_if(entries, [&](const entry& x) { return x.e.conf == conf; });
    std::erase_if(imported, [&](std::uint64_t k) { return k >> 32 == conf; });
}

bool compact_import_record() {
    close_append();
    const std::string temp = temp_name();
    // A replacement left by a run stopped before its rename is no record:
    // only this run of the hub (under its lock) writes one.
    if (dos_exists(temp)) (void)dos_unlink(temp);
    std::vector<import_entry> kept;
    std::unordered_set<std::uint64_t> named;
    for (const auto& x : entries) {
        if (x.e.kind == IMPORT_AHEAD) {
            if (!x.settled) kept.push_back(x.e);
            continue;
        }
        if (x.e.uid <= lasts[x.e.conf]) continue;
        if (named.insert(key(x.e.conf, x.e.uid)).second)
            kept.push_back(import_entry{x.e.conf, IMPORT_KEPT, x.e.uid, x.e.print});
    }
    const std::string name = import_record_name();
    if (kept.empty()) return !dos_exists(name) || dos_unlink(name) == 0;
    std::vector<std::uint8_t> image(IMPORT_HEADER_SIZE + IMPORT_ENTRY_SIZE * kept.size());
    header_bytes(std::span<std::uint8_t, IMPORT_HEADER_SIZE>(image.data(), IMPORT_HEADER_SIZE));
    for (std::size_t i = 0; i < kept.size(); ++i)
        encode_import_entry(kept[i], std::span<std::uint8_t, IMPORT_ENTRY_SIZE>(
                                         image.data() + IMPORT_HEADER_SIZE + IMPORT_ENTRY_SIZE * i, IMPORT_ENTRY_SIZE));
    int h = dos_open(temp, DOS_RDWR | DOS_CREAT | DOS_TRUNC);
    if (h < 0) return false;
    int error = write_all(h, image.data(), image.size()) && dos_commit(h) == 0 ? 0 : errno;
    if (dos_close(h) != 0 && error == 0) error = errno;
    if (error == 0 && dos_rename(temp, name) == 0) return true;
    if (error == 0) error = errno;
    (void)dos_unlink(temp);
    errno = error != 0 ? error : EIO;
    return false;
}
