// Fuzz target: the gateway's own files as a later run finds them, damaged or
// written by something else: the pointer file and the import record
// (read_lasts), the lock file's holder text (take_run_lock of a held lock),
// the old packet's HEADERS.DAT continued with APPEND (open_headers_file),
// and a file in REPDIR named like a leftover of zip (remove_compress_leftovers).
//
// Input: one option byte, then five parts (fuzz_support.h): the pointer
// file, the import record, the lock file, the old HEADERS.DAT and the
// leftover. Option bits: 0 the pointer file exists, 1 the import record
// exists, 2-3 the conference (0, 1, 999, 998) and 4-7 the UMSGID (above the
// pointer when odd) of the message the run then records as stored.
//
// Beyond the sanitizers' faults it checks what the next run relies on:
//   - each byte of the pointer file replaces the same byte of the pointers,
//     the rest stay; what write_lasts saves reads back the same, and the
//     import record it leaves holds only whole entries of known kinds and
//     is left as it is by the next save (nothing is lost or made up);
//   - a message recorded as stored counts as imported, and so it does after
//     the save when the pointer has not passed it;
//   - a held lock is busy whatever its file holds, and taken once let go;
//   - a section appended to an old HEADERS.DAT is found by the import's
//     reader, whole, unless the old file already named that offset;
//   - a leftover goes exactly when it begins with a ZIP member header
//     naming the reply message file, in any case.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "exchange/pointers.h"
#include "exchange/run_lock.h"
#include "export/compress_leftovers.h"
#include "export/headers_dat.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "import/headers_dat_reader.h"
#include "platform/dos_file.h"
#include "platform/dos_lock.h"

namespace {

std::uint32_t pattern(int i) { return 0xA5C30000u + static_cast<std::uint32_t>(i); }

void pointers_and_record(std::uint8_t options, fuzz_bytes pnt, fuzz_bytes imp) {
    if ((options & 1) && !write_file(pointer_file_name(), pnt)) fuzz_fault("the pointer file cannot be written");
    if ((options & 2) && !write_file(import_record_name(), imp)) fuzz_fault("the import record cannot be written");
    for (int i = 0; i < POINTER_COUNT; ++i) lasts[i] = pattern(i);
    read_lasts();
    for (int i = 0; i < POINTER_FILE_SIZE; ++i) {
        const std::uint8_t now = static_cast<std::uint8_t>(lasts[i / 4] >> (8 * (i % 4)));
        const std::uint8_t was = static_cast<std::uint8_t>(pattern(i / 4) >> (8 * (i % 4)));
        const bool from_file = (options & 1) && static_cast<std::size_t>(i) < pnt.size();
        if (now != (from_file ? pnt[i] : was)) fuzz_fault("a pointer is not what the pointer file said");
    }

    static constexpr std::uint16_t confs[] = {0, 1, 999, 998};
    const std::uint16_t conf = confs[(options >> 2) & 3];
    const std::uint32_t step = options >> 4;
    const UMSGID uid = (step & 1) ? lasts[conf] + 1 + step : lasts[conf] - step;
    const std::uint32_t print = 0x12345678u ^ uid;
    if (!record_store_ahead(conf, uid - 1, print) || !record_stored(conf, uid, print))
        fuzz_fault("the import record cannot be appended to");
    if (!was_imported(conf, uid, print)) fuzz_fault("a message recorded as stored is not counted as imported");

    std::uint32_t saved[POINTER_COUNT];
    std::memcpy(saved, lasts, sizeof saved);
    if (!write_lasts()) fuzz_fault("the pointers cannot be saved");
    const std::vector<std::uint8_t> record = read_whole_file(import_record_name());
    if (!record.empty()) {
        if (record.size() < IMPORT_HEADER_SIZE || (record.size() - IMPORT_HEADER_SIZE) % IMPORT_ENTRY_SIZE != 0)
            fuzz_fault("the saved import record is not whole entries");
        for (std::size_t at = IMPORT_HEADER_SIZE; at < record.size(); at += IMPORT_ENTRY_SIZE) {
            const import_entry e = decode_import_entry(
                std::span<const std::uint8_t, IMPORT_ENTRY_SIZE>(record.data() + at, IMPORT_ENTRY_SIZE));
            if (e.conf >= POINTER_COUNT || e.kind < IMPORT_AHEAD || e.kind > IMPORT_KEPT)
                fuzz_fault("the saved import record holds an entry of no known kind");
        }
    }

    for (int i = 0; i < POINTER_COUNT; ++i) lasts[i] = ~pattern(i);
    read_lasts();
    if (std::memcmp(saved, lasts, sizeof saved) != 0) fuzz_fault("the saved pointers read back otherwise");
    if (uid > lasts[conf] && !was_imported(conf, uid, print)) fuzz_fault("the save lost a message recorded as stored");
    if (!write_lasts()) fuzz_fault("the pointers cannot be saved again");
    if (read_whole_file(import_record_name()) != record) fuzz_fault("a second save changed the import record");
}

void held_lock(fuzz_bytes text) {
    const std::string name = run_lock_name();
    if (!write_file(name, text)) fuzz_fault("the lock file cannot be written");
    const int other = dos_open(name, DOS_RDWR);
    if (other < 0 || dos_try_lock(other) != 0) fuzz_fault("the lock file cannot be locked");
    long holder = -1;
    if (take_run_lock(0, nullptr, holder) != run_lock_result::busy) fuzz_fault("a held lock was taken");
    dos_close(other);
    if (take_run_lock(0, nullptr, holder) != run_lock_result::taken) fuzz_fault("a free lock was not taken");
    release_run_lock();
    if (dos_exists(name)) fuzz_fault("the lock file stays after the run");
}

void continued_headers(fuzz_bytes old) {
    const std::string name = sandbox_path("rep/HEADERS.DAT");
    constexpr std::uint32_t OFFSET = 0x100000;  // a reply after every one the old file can name here
    constexpr std::uint64_t LIMIT = std::uint64_t{1} << 40;
    if (!write_file(name, old)) fuzz_fault("HEADERS.DAT cannot be written");
    bool named_before = false;
    if (const int fd = dos_open(name, DOS_RDONLY); fd >= 0) {
        headers_dat before;
        before.index(fd, LIMIT);
        named_before = before.section(OFFSET).has_value();
        dos_close(fd);
    }

    XMSG x;
    std::strcpy(reinterpret_cast<char*>(x.from), "A sender whose name is long");
    std::strcpy(reinterpret_cast<char*>(x.to), "All");
    std::strcpy(reinterpret_cast<char*>(x.subj), "The reply appended to an old packet");
    static const std::uint8_t ctrl[] = "\x01MSGID: 1:2/3 4567abcd\x01TZUTC: 0100";
    const int h = open_headers_file(name, true);
    if (h < 0) fuzz_fault("HEADERS.DAT cannot be continued");
    if (!write_headers_section(h, headers_section(OFFSET, x, ctrl))) fuzz_fault("a section cannot be appended");
    dos_close(h);

    const int fd = dos_open(name, DOS_RDONLY);
    if (fd < 0) fuzz_fault("HEADERS.DAT cannot be read back");
    headers_dat after;
    after.index(fd, LIMIT);
    const auto s = after.section(OFFSET);
    dos_close(fd);
    if (named_before) return;
    if (!s || s->sender != reinterpret_cast<const char*>(x.from) || s->to != "All" ||
        s->subject != reinterpret_cast<const char*>(x.subj) ||
        (s->message_id ? s->message_id : s->ftn_msgid) != "1:2/3 4567abcd")
        fuzz_fault("the appended section is not read back whole");
}

void leftover(fuzz_bytes bytes) {
    const std::string dir = sandbox_path("rep") + "/";
    const std::string member = run.bbsid + ".MSG";
    if (!write_file(dir + "zi4A7b0Q", bytes) || !write_file(dir + "zi4A7b0_", bytes))
        fuzz_fault("the leftovers cannot be written");
    bool ours = bytes.size() >= 30 + member.size() && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 &&
                bytes[3] == 4 && bytes[26] == member.size() && bytes[27] == 0;
    for (std::size_t i = 0; ours && i < member.size(); ++i) {
        const char c = static_cast<char>(bytes[30 + i]);
        ours = (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) == member[i];
    }
    if (remove_compress_leftovers(dir, member) != (ours ? 1 : 0) || dos_exists(dir + "zi4A7b0Q") == ours ||
        !dos_exists(dir + "zi4A7b0_"))
        fuzz_fault("a leftover was taken for another than it is");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_state_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 5);
    empty_dir(sandbox_path("pnt"));
    empty_dir(sandbox_path("rep"));

    pointers_and_record(options, parts[0], parts[1]);
    held_lock(parts[2]);
    continued_headers(parts[3]);
    leftover(parts[4]);
    return 0;
}
