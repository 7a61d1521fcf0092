// The Import command: every waiting packet of the hub, one after the other.
//
// Each packet goes through the whole of what one packet's import always
// was: unpacked into TEMPDIR, read, its messages stored; then its CRC files
// written, the pointers saved and its counts logged, as the end of a run
// does, and its files taken out of TEMPDIR for the next. So each packet is
// reported on its own and, once done, kept done, whatever stops a later
// one. A packet that cannot be unpacked, is damaged or not stored whole
// stops the run there, through the shutdowns as for a single packet: its
// exit code is the run's, and the packets after it wait for the next run.
// With a single packet (or none) the run is what it always was, byte for
// byte of the log.
#include <cerrno>
#include <string>

#include "config/config.h"
#include "config/run.h"
#include "exchange/pointers.h"
#include "exchange/reply_handover.h"
#include "import/import.h"
#include "import/packet_rest.h"
#include "import/packet_unpack.h"
#include "import/sysop_files.h"
#include "import/waiting_packets.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "platform/work_files.h"
#include "screen/report.h"

namespace {

// The packet in hand, for imported_packet_done().
struct packet_in_hand {
    waiting_packet packet;
    bool several = false;  // the run takes more than one
    bool known = false;
};
packet_in_hand in_hand;

// TEMPDIR emptied of what the packet left, as the shutdowns empty it.
void clean_work_dir() {
    delete_work_files(cfg.tempdir, {run.bbsid + ".PTR", "netflags.dat", "messages.dat", "door.id", "headers.dat",
                                    "control.dat"});
    remove_unpacked(cfg.tempdir, run.unpacked);
    run.unpacked.clear();
}

// A packet read to its end, with more to come: kept done, as the end of a
// run keeps it, or the run stops here.
void finish_packet() {
    // A CRC file that could not be written, or a packet not stored whole,
    // is a run short of done: it ends as such a run ends.
    if (!crcrecs_save() || !packet_stored_whole() || run.exit_code != 0) close_shop();
    if (!write_lasts()) {
        run.exit_code = EXIT_NOT_SAVED;
        imported_packet_done(true, false);  // stored whole all the same
        close_shop2();
    }
    log_run_counts();
    clear_run_counts();
    imported_packet_done(true, true);
    // A packet that could not be moved aside stops the run: its work is
    // kept, and the packets after it wait, as after any failure.
    if (run.exit_code != 0) close_shop2();
    clean_work_dir();
}

}  // namespace

void imported_packet_done(bool done, bool run_ok) {
    if (!done || !in_hand.known || (!in_hand.several && run_ok)) return;
    const waiting_packet& p = in_hand.packet;
    if (p.qwk) {
        log_write("Packet " + p.name + " imported whole\n");
        return;
    }
    const std::string aside = done_name(cfg.qwkdir, p.name);
    if (dos_rename(p.path, cfg.qwkdir + aside) == 0) {
        log_write("Packet " + p.name + " imported whole, moved to " + aside + "\n");
        return;
    }
    // Left under its name, the next import takes it again: the run did not
    // keep all its work.
    report("Error moving packet " + p.path + " to " + aside + ": " + dos_strerror(errno) +
           "; the next import takes it again");
    if (run.exit_code == 0) run.exit_code = EXIT_NOT_SAVED;
}

void import() {
    // What a stopped export left is settled by every run of the hub, also one
    // that finds no packet or cannot unpack it; otherwise the packet's run
    // settles it after reading the pointers.
    if (handover_left_over()) {
        get_bbsid();
        read_lasts();
        settle_handover();
    }
    const waiting_list waiting = waiting_packets(cfg.qwkdir, run.bbsid);
    packet_rest_for_later(false);  // a run in the same process before may have left it set
    // An empty file beside packets is a transfer broken off or going on: it
    // waits. Without a packet the .QWK is taken as it always was (an empty
    // one is a damaged packet, a missing one no mail).
    for (const std::string& name : waiting.empty)
        if (!waiting.packets.empty() || !is_qwk_name(name, run.bbsid))
            report("Passing over the empty file " + name, REPORT_INFO);
    if (waiting.packets.empty() || (waiting.packets.size() == 1 && waiting.packets.front().qwk)) {
        const std::string packet =
            waiting.packets.empty() ? cfg.qwkdir + run.bbsid + ".QWK" : waiting.packets.front().path;
        if (!waiting.packets.empty()) in_hand = {waiting.packets.front(), false, true};
        if (unpack_packet(packet) != unpack_result::unpacked) close_shop2();
        take_sysop_files(packet);
        import_unpacked();
    }
    const std::size_t count = waiting.packets.size();
    for (std::size_t i = 0; i < count; ++i) {
        const waiting_packet& p = waiting.packets[i];
        const bool last = i + 1 == count;
        in_hand = {p, true, true};
        packet_rest_for_later(!last);
        log_write("Importing packet " + std::to_string(i + 1) + " of " + std::to_string(count) + ": " + p.name + "\n");
        const unpack_result unpacked = unpack_packet(p.path);
        if (unpacked == unpack_result::missing && !last) {
            // Gone since it was found (moved by hand): the next one.
            in_hand.known = false;
            clean_work_dir();
            continue;
        }
        if (unpacked != unpack_result::unpacked) close_shop2();
        take_sysop_files(p.path);
        const bool read = import_packet_unpacked();
        if (last || !read) close_shop();
        finish_packet();
    }
    close_shop();  // every packet gone before it was unpacked
}
