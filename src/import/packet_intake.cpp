// The Import command: the packet unpacked, then the block loop.
#include "import/extract_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "exchange/pointers.h"
#include "import/charset_cp437.h"
#include "import/dupe_check.h"
#include "import/header_reader.h"
#include "import/headers_dat_reader.h"
#include "import/host_tag.h"
#include "import/import.h"
#include "import/make_header.h"
#include "import/packet_damage.h"
#include "import/packet_reader.h"
#include "import/qwk_block.h"
#include "import/qwke_header.h"
#include "import/status_view.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_system.h"
#include "platform/run_end.h"
#include "screen/report.h"

namespace {

int messages_fd = -1;  // MESSAGES.DAT, open for the whole block loop

// A hub that speaks QWKE (QWKE=Y): its HEADERS.DAT, open for the whole block
// loop when the packet has one, and what it and the kludge lines say about
// the message in hand.
int headers_fd = -1;
headers_dat headers;
qwke_message extended;
std::size_t kludge_length = 0;  // bytes of kludge lines at the start of the text
// A UTF-8 text keeps the 0xE3 that starts a character (search_utf8_text), so
// its line ends are converted once the bytes after each 0xE3 are in; the
// text is converted up to utf8_done.
bool utf8_text = false;
std::size_t utf8_done = 0;

void close_area() {
    if (area.mh) MsgCloseArea(area.mh);
    area.mh = nullptr;
}

[[noreturn]] void end_import() {
    if (messages_fd >= 0) dos_close(messages_fd);
    messages_fd = -1;
    if (headers_fd >= 0) dos_close(headers_fd);
    headers_fd = -1;
    close_shop();
}

// A last block of NULs is filling, not a header: it hides no message.
bool is_padding(const std::uint8_t* block, std::int64_t offset, std::int64_t file_size) {
    return offset + static_cast<std::int64_t>(qwk::BLOCK_SIZE) == file_size &&
           std::all_of(block, block + qwk::BLOCK_SIZE, [](std::uint8_t b) { return b == 0; });
}

// MESSAGES.DAT cannot be read on: what was stored stays and its pointers
// are saved, but the run must not pass for one that took the whole packet.
[[noreturn]] void packet_damaged(packet_damage kind, std::int64_t message, std::int64_t offset) {
    report(packet_damage_text(kind, message, offset), REPORT_RUN_ENDS);
    run.exit_code = EXIT_DAMAGED_PACKET;
    end_import();
}

[[noreturn]] void write_failed() {
    report("Error writing message", REPORT_RUN_ENDS);
    close_shop2();
}

// Without its entry in the import record a stored message could go back to
// the hub: the run stops, as after a failed write, and says so to the script.
[[noreturn]] void record_failed() {
    const int e = errno;
    report("Error writing import record " + import_record_name() + ": " + dos_strerror(e), REPORT_RUN_ENDS);
    run.exit_code = EXIT_NOT_SAVED;
    close_shop2();
}

// Appends one text block to the message text, converted for the base. The
// text buffer grows as a long message needs it.
void append_text_block(const std::uint8_t* block) {
    if (run.writebuf.size() < run.writepos + qwk::BLOCK_SIZE)
        run.writebuf.resize(std::max(run.writebuf.size() * 2, run.writepos + qwk::BLOCK_SIZE));
    std::uint8_t* dest = run.writebuf.data() + run.writepos;
    std::memcpy(dest, block, qwk::BLOCK_SIZE);
    run.writepos += qwk::BLOCK_SIZE;
    if (utf8_text)
        utf8_done = search_utf8_text(std::span<std::uint8_t>(run.writebuf.data(), run.writepos), utf8_done, false);
    else
        search_block(std::span<std::uint8_t>(dest, qwk::BLOCK_SIZE));
}

// The text converted so far (all of it but for a UTF-8 text's last bytes).
std::size_t converted_length() { return utf8_text ? utf8_done : run.writepos; }

// Converts the rest of a UTF-8 text: no more blocks follow.
void finish_utf8_text() {
    if (!utf8_text) return;
    utf8_done = search_utf8_text(std::span<std::uint8_t>(run.writebuf.data(), run.writepos), utf8_done, true);
}

// A hub that speaks QWKE: takes the message's first text blocks into the
// text until its kludge lines are known (n is the message's block count, all
// of whose blocks are in the file), and works out its whole names and
// control information from them and from the HEADERS.DAT section of its
// header block at offset. Returns the text blocks taken.
std::int32_t take_kludge_blocks(packet_reader& blocks, std::int32_t n, std::uint64_t offset) {
    const std::optional<headers_dat_section> section = headers_fd >= 0 ? headers.section(offset) : std::nullopt;
    utf8_text = section && section->utf8;
    utf8_done = 0;
    std::int32_t taken = 0;
    bool line_ended = true;  // scanned only when a line can have ended, so
                             // that a long line is not scanned per block
    text_kludges k;
    for (;;) {
        const bool all = taken >= n - 1;
        if (all) finish_utf8_text();
        if (line_ended || all) {
            k = scan_text_kludges(std::span<const std::uint8_t>(run.writebuf.data(), converted_length()), all);
            if (k.complete) break;
        }
        const std::uint8_t* b = blocks.next();
        if (!b) {  // the file shrank while it was read: the loop reports it
            finish_utf8_text();
            k = scan_text_kludges(std::span<const std::uint8_t>(run.writebuf.data(), converted_length()), true);
            break;
        }
        const std::size_t before = converted_length();
        append_text_block(b);
        ++taken;
        const std::uint8_t* text = run.writebuf.data();
        line_ended = std::any_of(text + before, text + converted_length(),
                                 [](std::uint8_t c) { return c == '\r' || c == '\n'; });
    }
    kludge_length = k.length;
    extended = qwke_resolve(section, k);
    return taken;
}

// A hub that speaks QWKE: the kludge lines leave the text (with the empty
// line after them) and a UTF-8 text becomes CP437, before anything else
// looks at it.
void prepare_extended_text() {
    finish_utf8_text();
    const std::size_t cut = std::min(kludge_length, run.writepos);
    std::memmove(run.writebuf.data(), run.writebuf.data() + cut, run.writepos - cut);
    run.writepos -= cut;
    if (extended.utf8) run.writepos = utf8_to_cp437_in_place(run.writebuf, run.writepos);
}

// The message's text is complete: the additions, the duplicate check, the
// write, the pointer and the counts. The area is closed on every way out
// that lets the run go on.
void store_message() {
    if (cfg.qwke) prepare_extended_text();
    std::uint16_t cur = area.cur_conf;
    int slot = cur < CONF_TABLE ? cfg.conf_tag[cur] : -1;
    if (slot >= 0 && slot < TAG_SLOTS && !cfg.hosttag[slot].empty())
        add_hosttag(run.writebuf, run.writepos, cfg.hosttag[slot]);
    if (cfg.add_seenby) run.writepos = add_seenby(run.writebuf, run.writepos, cfg.seenby_line);

    // The area is opened only for a message that will be stored: the check
    // opens it when it needs it, a duplicate found in the table needs none.
    const bool checked = cur < CONF_TABLE && cfg.conf_crcmethod[cur] != 0;
    if (checked && check_CRC() != 0) {
        close_area();
        return;
    }
    if (!area.mh && openconf() != 1) return;
    if (checked) mark_CRC();

    // Named in the import record before it is stored, so that no stop of the
    // run lets it go back to the hub (exchange/import_record.h).
    const bool recorded = cur < MAX_CONFERENCES;
    const UMSGID top = MsgMsgnToUid(area.mh, MsgGetHighMsg(area.mh));
    const std::uint32_t print = message_print(run.xmsg, std::span<const std::uint8_t>(run.writebuf.data(), run.writepos));
    if (recorded && !record_store_ahead(cur, top, print)) record_failed();

    // The message is created only now that it is certain to be written, so
    // that a duplicate or a packet cut short leaves no empty message behind.
    run.msgh = MsgOpenMsg(area.mh, MOPEN_CREATE, 0);
    if (!run.msgh) write_failed();
    const auto len = static_cast<dword>(run.writepos);
    // The threading and character set kludges of a hub that speaks QWKE go
    // in as control information, the way tossers hand them over.
    const std::string& ctrl = extended.control;
    const auto clen = static_cast<dword>(cfg.qwke ? ctrl.size() : 0);
    const byte* ctxt = clen ? reinterpret_cast<const byte*>(ctrl.data()) : nullptr;
    if (MsgWriteMsg(run.msgh, 0, &run.xmsg, run.writebuf.data(), len, len, clen, ctxt) != 0) write_failed();
    MsgCloseMsg(run.msgh);
    run.msgh = nullptr;
    // Only now is the message in the base: its duplicate entry may follow.
    if (checked) store_CRC();

    dword high = MsgGetHighMsg(area.mh);
    const UMSGID uid = MsgMsgnToUid(area.mh, high);
    if (recorded && !record_stored(cur, uid, print)) record_failed();
    if (recorded && import_moves_pointer(cur, top)) lasts[cur] = uid;
    close_area();

    if (cur < MAX_CONFERENCES) ++run.mes[cur];
    ++run.total_msgs;
    show_status(STATUS_NUMBER, std::to_string(high));
    show_status(STATUS_COUNTS, std::to_string(run.dupes) + "/" + std::to_string(run.total_msgs));
}

// The header's own block count n, whether its message is taken or passed
// over: without a sound one no later header can be found. A count that is no
// number of blocks, or a message running past the end of the file, is damage
// and ends the import there; a last block of NULs is filling, the end of the
// packet. An accepted header's area is opened all the same, so that an area
// that cannot be opened is still reported for it.
void check_count(std::int32_t n, const std::uint8_t* header, std::int64_t message, std::int64_t at,
                 std::int64_t file_size, bool accepted) {
    if (n >= 1 && message_fits(at, n, file_size)) return;
    if (accepted && !area.mh) (void)openconf();
    close_area();
    if (is_padding(header, at, file_size)) end_import();
    packet_damaged(n < 1 ? packet_damage::bad_count : packet_damage::cut_short, message, at);
}

}  // namespace

void import() {
    const std::string packet = cfg.qwkdir + run.bbsid + ".QWK";

    show_status(STATUS_ACTION, "Uncompressing");
    int result =
        run_extract(extract_command_line(cfg.extract, packet, cfg.tempdir, cfg.qwke), cfg.tempdir, run.unpacked);
    int err = errno;
    show_status(STATUS_ACTION, "Importing");
    std::string failure = extract_failure_text(result, err, packet);
    if (!failure.empty()) {
        if (result == EXTRACT_DAMAGED) run.exit_code = EXIT_DAMAGED_PACKET;
        report(failure, REPORT_RUN_ENDS);
        close_shop2();
    }
    import_unpacked();
}

void import_unpacked() {
    get_bbsid();
    read_lasts();

    messages_fd = dos_open(cfg.tempdir + "\\messages.dat", DOS_RDONLY);
    if (messages_fd < 0) {
        report("Unknown error opening messages.dat", REPORT_RUN_ENDS);
        close_shop2();
    }

    // The packet's own first block is no message; a door's signature in it
    // marks every conference as networked.
    std::uint8_t first[qwk::BLOCK_SIZE];
    constexpr std::size_t sig_len = sizeof qwk::DOOR_SIGNATURE - 1;
    long got = dos_read(messages_fd, first, sizeof first);
    if (got >= static_cast<long>(sig_len) && std::memcmp(first, qwk::DOOR_SIGNATURE, sig_len) == 0) net.net_all = true;
    const std::int64_t file_size = dos_filelength(messages_fd);

    log_write("Processing packet for " + run.bbsid + "\n");
    if (got >= 0 && got < static_cast<long>(qwk::BLOCK_SIZE)) packet_damaged(packet_damage::short_header, 0, 0);

    headers_fd = cfg.qwke ? dos_open(cfg.tempdir + "\\headers.dat", DOS_RDONLY) : -1;
    if (headers_fd >= 0) headers.index(headers_fd, file_size > 0 ? static_cast<std::uint64_t>(file_size) : 0);

    packet_reader blocks(messages_fd, run.readbuf, run.bufpos);
    if (run.writebuf.size() < WORK_BUFFER_SIZE) run.writebuf.resize(WORK_BUFFER_SIZE);
    std::int64_t message = 0;  // the header in hand, counted in the packet (votes too)
    bool end_of_file = false;
    while (!end_of_file) {
        run.writepos = 0;
        std::int32_t count = 0;

        const std::uint8_t* next = blocks.next();
        if (!next) {
            // No whole block is left; bytes after the last one are a block
            // cut short.
            if (file_size % static_cast<std::int64_t>(qwk::BLOCK_SIZE) != 0)
                packet_damaged(packet_damage::cut_short, message + 1,
                               file_size - file_size % static_cast<std::int64_t>(qwk::BLOCK_SIZE));
            end_of_file = true;
        } else {
            ++message;
            const std::int64_t at = blocks.offset();
            // A copy: the blocks taken for kludge lines may reuse the buffer.
            std::uint8_t header[qwk::BLOCK_SIZE];
            std::memcpy(header, next, sizeof header);
            const std::span<const std::uint8_t> block(header, qwk::BLOCK_SIZE);
            if (is_vote(block)) {
                // A vote is the hub's voting record, not a message: no area
                // is opened for it (so its conference need not be
                // configured), nothing is shown, counted or logged.
                const std::int32_t n = header_block_count(block);
                check_count(n, header, message, at, file_size, false);
                blocks.skip(n - 1);
                continue;
            }
            // A hub that speaks QWKE may put the whole names in the first
            // lines of the text, and the name rules are to see them. Only a
            // message that lies within the file is looked into; any other is
            // damage, found below.
            std::int32_t taken = 0;
            if (cfg.qwke) {
                const std::int32_t n = header_block_count(block);
                taken = take_kludge_blocks(blocks, message_fits(at, n, file_size) ? n : 0,
                                           static_cast<std::uint64_t>(at));
            }
            count = readqblock(block, cfg.qwke ? &extended.names : nullptr);
            // An accepted message's area is opened when the message is
            // stored (store_message); any other header opens it now, as it
            // always did, so that its reports stay.
            bool found = count != 0 ? findconf(area.cur_conf) == 1 : getconf(area.cur_conf) == 1;
            const std::int32_t n = parse_block_count(qhead.blocks);
            check_count(n, header, message, at, file_size, found && count != 0);
            if (found && count != 0) {
                make_header(qhead, cfg.msg_addr, clock_now(), run.xmsg);
                count -= taken;
            } else {
                close_area();
                blocks.skip(n - 1 - taken);
                count = 0;
            }
            while (count > 1) {
                const std::uint8_t* text = blocks.next();
                if (!text) {  // the file shrank while it was read
                    close_area();
                    packet_damaged(packet_damage::cut_short, message, at);
                }
                append_text_block(text);
                --count;
            }
            if (count == 1) store_message();
        }
    }
    end_import();
}
