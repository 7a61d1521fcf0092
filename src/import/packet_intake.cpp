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
#include "import/dupe_check.h"
#include "import/header_reader.h"
#include "import/host_tag.h"
#include "import/import.h"
#include "import/make_header.h"
#include "import/packet_reader.h"
#include "import/qwk_block.h"
#include "import/status_view.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_system.h"
#include "platform/run_end.h"
#include "screen/report.h"

namespace {

int messages_fd = -1;  // MESSAGES.DAT, open for the whole block loop

void close_area() {
    if (area.mh) MsgCloseArea(area.mh);
    area.mh = nullptr;
}

[[noreturn]] void end_import() {
    if (messages_fd >= 0) dos_close(messages_fd);
    messages_fd = -1;
    close_shop();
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
    search_block(std::span<std::uint8_t>(dest, qwk::BLOCK_SIZE));
    run.writepos += qwk::BLOCK_SIZE;
}

// The message's text is complete: the additions, the duplicate check, the
// write, the pointer and the counts. The area is closed on every way out
// that lets the run go on.
void store_message() {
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
    if (MsgWriteMsg(run.msgh, 0, &run.xmsg, run.writebuf.data(), len, len, 0, nullptr) != 0) write_failed();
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

// Passes over a message that is not taken, by its own block count n; a
// count of 0 ends the import as the end of the packet does.
void pass_over(packet_reader& blocks, std::int32_t n) {
    if (n == 0) end_import();
    blocks.skip(n - 1);
}

}  // namespace

void import() {
    const std::string packet = cfg.qwkdir + run.bbsid + ".QWK";

    show_status(STATUS_ACTION, "Uncompressing");
    int result = dos_system(extract_command_line(cfg.extract, packet, cfg.tempdir));
    int err = errno;
    show_status(STATUS_ACTION, "Importing");
    std::string failure = extract_failure_text(result, err, packet);
    if (!failure.empty()) {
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

    log_write("Processing packet for " + run.bbsid + "\n");

    packet_reader blocks(messages_fd, run.readbuf, run.bufpos);
    if (run.writebuf.size() < WORK_BUFFER_SIZE) run.writebuf.resize(WORK_BUFFER_SIZE);
    bool end_of_file = false;
    while (!end_of_file) {
        run.writepos = 0;
        std::int32_t count = 0;
        bool accepted = false;

        const std::uint8_t* header = blocks.next();
        if (!header) {
            end_of_file = true;
        } else if (is_vote(std::span<const std::uint8_t>(header, qwk::BLOCK_SIZE))) {
            // A vote is the hub's voting record, not a message: no area is
            // opened for it (so its conference need not be configured),
            // nothing is shown, counted or logged.
            pass_over(blocks, header_block_count(std::span<const std::uint8_t>(header, qwk::BLOCK_SIZE)));
        } else {
            count = readqblock(std::span<const std::uint8_t>(header, qwk::BLOCK_SIZE));
            // An accepted message's area is opened when the message is
            // stored (store_message); any other header opens it now, as it
            // always did, so that its reports stay.
            bool found = count != 0 ? findconf(area.cur_conf) == 1 : getconf(area.cur_conf) == 1;
            if (found && count != 0) {
                make_header(qhead, cfg.msg_addr, clock_now(), run.xmsg);
                accepted = true;
            } else {
                close_area();
                pass_over(blocks, parse_block_count(qhead.blocks));
                count = 0;
            }
        }

        while (count > 1) {
            const std::uint8_t* text = blocks.next();
            if (!text) {
                end_of_file = true;
                count = 0;
                break;
            }
            append_text_block(text);
            --count;
        }

        if (count == 1)
            store_message();
        else if (accepted && (area.mh || openconf() == 1))
            close_area();  // the file ended inside the message: it is not written
    }
    end_import();
}
