// The Import command after the unpacking (packet_unpack.cpp): the block loop.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/hub_files.h"
#include "exchange/pointers.h"
#include "exchange/reply_handover.h"
#include "import/area_hold.h"
#include "import/header_reader.h"
#include "import/import.h"
#include "import/make_header.h"
#include "import/message_in_hand.h"
#include "import/netmail_in.h"
#include "import/packet_damage.h"
#include "import/packet_reader.h"
#include "import/packet_rest.h"
#include "import/qwk_block.h"
#include "import/status_view.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_system.h"
#include "platform/run_end.h"
#include "screen/report.h"

namespace {

// The packet's files, open for the whole block loop: MESSAGES.DAT, and for
// a hub that speaks QWKE (QWKE=Y) its HEADERS.DAT when the packet has one,
// indexed once.
struct packet_files {
    int messages = -1;
    int headers = -1;
    headers_dat headers_index;
    std::int64_t size = 0;  // of MESSAGES.DAT
};
packet_files packet;

// How the loop goes on after a header block.
enum class loop_step {
    go_on,    // the next header block
    end,      // the packet's end (its filling)
    damaged,  // reported; the packet cannot be read on
};

void close_packet_files(bool read_to_end) {
    close_import_area();
    save_packet_rest(read_to_end);
    if (packet.messages >= 0) dos_close(packet.messages);
    packet.messages = -1;
    if (packet.headers >= 0) dos_close(packet.headers);
    packet.headers = -1;
    packet.headers_index = headers_dat{};
}

// A last block of NULs is filling, not a header: it hides no message.
bool is_padding(const message_in_hand& m) {
    return m.offset + static_cast<std::int64_t>(qwk::BLOCK_SIZE) == packet.size &&
           std::all_of(m.header, m.header + qwk::BLOCK_SIZE, [](std::uint8_t b) { return b == 0; });
}

// MESSAGES.DAT cannot be read on: what was stored stays and its pointers
// are saved, but the run must not pass for one that took the whole packet.
loop_step packet_damaged(packet_damage kind, std::int64_t message, std::int64_t offset) {
    report(packet_damage_text(kind, message, offset), REPORT_RUN_ENDS);
    run.exit_code = EXIT_DAMAGED_PACKET;
    return loop_step::damaged;
}

// The header's own block count n, whether its message is taken or passed
// over: without a sound one no later header can be found. A count that is no
// number of blocks, or a message running past the end of the file, is damage
// and ends the import there; a last block of NULs is filling, the end of the
// packet. An accepted header's area is opened all the same, so that an area
// that cannot be opened is still reported for it.
loop_step check_count(std::int32_t n, const message_in_hand& m, bool accepted) {
    if (n >= 1 && message_fits(m.offset, n, packet.size)) return loop_step::go_on;
    if (accepted && !area.mh) (void)openconf();
    close_import_area();
    if (is_padding(m)) return loop_step::end;
    return packet_damaged(n < 1 ? packet_damage::bad_count : packet_damage::cut_short, m.number, m.offset);
}

// One header block and the blocks of its message: the message stored, or
// passed over by its own block count.
loop_step take_message(packet_reader& blocks, message_in_hand& m) {
    const std::span<const std::uint8_t> block(m.header, qwk::BLOCK_SIZE);
    if (is_vote(block) || !rest_wanted(m.number)) {
        // A vote is the hub's voting record, not a message: no area is
        // opened for it (so its conference need not be configured),
        // nothing is shown, counted or logged. The same for a message that
        // an earlier import of this packet stored already.
        const std::int32_t n = header_block_count(block);
        if (const loop_step s = check_count(n, m, false); s != loop_step::go_on) return s;
        blocks.skip(n - 1);
        return loop_step::go_on;
    }
    // A hub that speaks QWKE may put the whole names in the first lines of
    // the text, and the name rules are to see them; a netmail from any hub
    // may start with the route it took. Only a message that lies within the
    // file is looked into; any other is damage, found below.
    const bool netmail = header_hub_conf(block) == NETMAIL_HUB_CONF;
    std::int32_t taken = 0;
    if (cfg.qwke || netmail) {
        const std::int32_t n = header_block_count(block);
        taken = take_kludge_blocks(m, blocks, message_fits(m.offset, n, packet.size) ? n : 0,
                                   packet.headers >= 0 ? &packet.headers_index : nullptr, cfg.qwke);
    }
    const bool accepted = readqblock(block, cfg.qwke ? &m.extended.names : nullptr) != 0;
    const std::int32_t n = parse_block_count(qhead.blocks);
    if (accepted && netmail && area.cur_conf == NO_CONFERENCE) {
        // Mail the hub has deleted once packed: never passed over.
        close_import_area();
        if (const loop_step s = check_count(n, m, false); s != loop_step::go_on) return s;
        netmail_without_area(m.number);
        blocks.skip(n - 1 - taken);
        return loop_step::go_on;
    }
    // An accepted message's area is opened when the message is stored
    // (store_message), unless the message before left it held for this one
    // (area_hold.h); any other header lets a held base go and opens its
    // area now, as it always did, so that its reports stay.
    if (!accepted) close_import_area();
    const bool found = accepted ? find_area_holding(area.cur_conf) == 1 : getconf(area.cur_conf) == 1;
    if (const loop_step s = check_count(n, m, found && accepted); s != loop_step::go_on) return s;
    // A conference that could not take a message of this packet is not
    // tried again: its messages wait for the next import.
    const bool given_up = found && accepted && conference_not_stored(area.cur_conf);
    if (given_up) message_not_stored(m.number, "");
    std::optional<netmail_route_in> route;
    if (found && accepted && !given_up && netmail) {
        route = route_of_netmail(m.section ? m.section->sender_net_addr : std::nullopt, m.via, m.via_cut,
                                 import_netmail_ids(), qhead.from);
        report_netmail_route(*route);
    }
    if (!found || !accepted || given_up || (route && route->loop)) {
        close_import_area();
        blocks.skip(n - 1 - taken);
        return loop_step::go_on;
    }
    make_header(qhead, cfg.msg_addr, clock_now(), run.xmsg);
    if (route) {
        run.xmsg.attr |= MSGPRIVATE;
        add_control_item(m.extended.control, route_control_item(route->stored));
    }
    for (std::int32_t left = n - 1 - taken; left > 0; --left) {
        const std::uint8_t* text = blocks.next();
        if (!text) {  // the file shrank while it was read
            close_import_area();
            return packet_damaged(packet_damage::cut_short, m.number, m.offset);
        }
        append_text_block(m, text);
    }
    (void)store_message(m);
    return loop_step::go_on;
}

}  // namespace

void import_unpacked() {
    (void)import_packet_unpacked();
    close_shop();
}

bool import_packet_unpacked() {
    get_bbsid();
    read_lasts();
    settle_handover();

    packet.messages = dos_open(cfg.tempdir + "\\messages.dat", DOS_RDONLY);
    if (packet.messages < 0) {
        report("Unknown error opening messages.dat", REPORT_RUN_ENDS);
        close_shop2();
    }

    // The packet's own first block is no message; a door's signature in it
    // marks every conference as networked.
    std::uint8_t first[qwk::BLOCK_SIZE];
    constexpr std::size_t sig_len = sizeof qwk::DOOR_SIGNATURE - 1;
    long got = dos_read(packet.messages, first, sizeof first);
    if (got >= static_cast<long>(sig_len) && std::memcmp(first, qwk::DOOR_SIGNATURE, sig_len) == 0) net.net_all = true;
    packet.size = dos_filelength(packet.messages);

    log_write("Processing packet for " + run.bbsid + "\n");
    read_packet_rest(packet.size);
    // Kept for the export and the check, whatever becomes of the messages.
    keep_hub_files();
    netmail_start();
    if (got >= 0 && got < static_cast<long>(qwk::BLOCK_SIZE)) {
        (void)packet_damaged(packet_damage::short_header, 0, 0);
        close_packet_files(false);
        return false;
    }

    packet.headers = cfg.qwke ? dos_open(cfg.tempdir + "\\headers.dat", DOS_RDONLY) : -1;
    if (packet.headers >= 0)
        packet.headers_index.index(packet.headers, packet.size > 0 ? static_cast<std::uint64_t>(packet.size) : 0);

    packet_reader blocks(packet.messages, run.readbuf, run.bufpos);
    if (run.writebuf.size() < WORK_BUFFER_SIZE) run.writebuf.resize(WORK_BUFFER_SIZE);
    std::int64_t number = 0;  // of the header in hand, counted in the packet (votes too)
    loop_step step = loop_step::go_on;
    while (step == loop_step::go_on) {
        const std::uint8_t* next = blocks.next();
        if (!next) {
            // No whole block is left; bytes after the last one are a block
            // cut short.
            const std::int64_t tail = packet.size % static_cast<std::int64_t>(qwk::BLOCK_SIZE);
            if (tail != 0) step = packet_damaged(packet_damage::cut_short, number + 1, packet.size - tail);
            break;
        }
        message_in_hand m;
        m.number = ++number;
        m.offset = blocks.offset();
        std::memcpy(m.header, next, sizeof m.header);
        run.writepos = 0;
        step = take_message(blocks, m);
    }
    close_packet_files(step != loop_step::damaged);
    return step != loop_step::damaged;
}
