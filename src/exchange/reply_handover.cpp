// Handing the reply packet to the mailer; see reply_handover.h.
#include "exchange/reply_handover.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "config/config.h"
#include "config/run.h"
#include "exchange/generations.h"
#include "exchange/pointers.h"
#include "exchange/whole_file.h"
#include "platform/byte_order.h"
#include "platform/dos_file.h"
#include "platform/host_entries.h"
#include "platform/run_end.h"
#include "screen/report.h"

namespace {

constexpr std::uint8_t SIGNATURE[4] = {'V', 'P', 'N', 'P'};
constexpr std::uint16_t VERSION = 1;
constexpr std::size_t HEADER_SIZE = 8;

// The handover in hand: with APPEND (no generation is made), and whether
// it adds to the packet that was waiting, which the mailer must not have
// taken meanwhile.
bool appending = false;
bool added_to_waiting = false;

std::string pending_temp_name() { return cfg.pointerdir + run.bbsid + ".PP$"; }
std::string handover_dir_entry() { return run.bbsid + ".RE$"; }

void remove_handover_dir() {
    if (dos_exists(handover_dir_name())) (void)host_remove_entry(cfg.repdir, handover_dir_entry());
}

// The pending file written whole under its name, or not at all. 0 or errno.
int write_pending(const std::vector<std::uint8_t>& state) {
    std::vector<std::uint8_t> bytes(HEADER_SIZE + state.size());
    std::copy(SIGNATURE, SIGNATURE + 4, bytes.begin());
    put_u16(bytes, 4, VERSION);
    put_u16(bytes, 6, 0);
    std::copy(state.begin(), state.end(), bytes.begin() + HEADER_SIZE);
    return replace_file(pending_file_name(), pending_temp_name(), bytes);
}

// Takes a commit back before the packet has its name: the pending file
// first; while it cannot go, the packet stays in its directory, where the
// next run finds it and knows it never took its name.
void take_back(bool rotated) {
    if (!forget_pending()) return;
    if (rotated) undo_ren_rep(reply_packet_name());
    handover_abandon();
}

[[noreturn]] void cannot_settle(const std::string& what, int error) {
    report(what + ": " + dos_strerror(error), REPORT_RUN_ENDS);
    run.exit_code = EXIT_NOT_SAVED;
    close_shop2();
}

}  // namespace

std::string reply_packet_name() { return cfg.repdir + run.bbsid + ".REP"; }
std::string handover_dir_name() { return cfg.repdir + handover_dir_entry(); }
std::string handover_packet_name() {
    // The separator REPDIR itself ends in, so that a POSIX REPDIR gives a
    // POSIX name.
    const char separator = !cfg.repdir.empty() && cfg.repdir.back() == '/' ? '/' : '\\';
    return handover_dir_name() + separator + run.bbsid + ".REP";
}
std::string pending_file_name() { return cfg.pointerdir + run.bbsid + ".PNP"; }

pending_state read_pending(std::vector<std::uint8_t>& image) {
    image.clear();
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(pending_file_name(), bytes)) return pending_state::none;
    if (dos_exists(handover_packet_name())) return pending_state::never_delivered;
    if (bytes.size() < HEADER_SIZE || !std::equal(SIGNATURE, SIGNATURE + 4, bytes.begin()) ||
        get_u16(bytes, 4) != VERSION)
        return pending_state::damaged;
    // Pointers that are not whole cannot be saved as the pointers, nor can
    // the control queue's number in them be trusted: the replies and the
    // commands of the packet go again, the lesser harm.
    const std::span<const std::uint8_t> state(bytes.data() + HEADER_SIZE, bytes.size() - HEADER_SIZE);
    if (!pointer_state_whole(state)) return pending_state::damaged;
    image.assign(state.begin(), state.end());
    return pending_state::delivered;
}

bool handover_left_over() {
    return dos_exists(pending_file_name()) || dos_exists(pending_temp_name()) || dos_exists(handover_dir_name());
}

void settle_handover() {
    // A temporary of a stopped run: only a run of this hub writes it.
    if (dos_exists(pending_temp_name())) (void)dos_unlink(pending_temp_name());
    std::vector<std::uint8_t> image;
    switch (read_pending(image)) {
    case pending_state::none:
        break;
    case pending_state::damaged:
        // Its packet may have gone to the hub: its replies go again, which
        // is the lesser harm than losing them.
        log_write("Pending pointers " + pending_file_name() + " are damaged; the replies they pass go again\n");
        [[fallthrough]];
    case pending_state::never_delivered:
        if (!forget_pending()) cannot_settle("Error removing pending pointers " + pending_file_name(), errno);
        break;
    case pending_state::delivered:
        // read_lasts() took them: saved, they are the pointers.
        if (!write_lasts()) {
            run.exit_code = EXIT_NOT_SAVED;
            close_shop2();
        }
        break;
    }
    remove_handover_dir();
}

bool handover_begin(bool append, bool continues_waiting) {
    appending = append;
    // Gone already, the packet went with the replies the file continues:
    // handover_commit() takes the new one back.
    added_to_waiting = append && continues_waiting;
    remove_handover_dir();
    if (dos_mkdir(handover_dir_name()) != 0) return false;
    if (added_to_waiting && dos_exists(reply_packet_name())) {
        if (!copy_file(reply_packet_name(), handover_packet_name())) {
            const int e = errno;
            remove_handover_dir();
            errno = e;
            return false;
        }
    }
    return true;
}

void handover_abandon() { remove_handover_dir(); }

handover_result handover_commit(const std::vector<std::uint8_t>& state) {
    if (const int error = write_pending(state); error != 0) {
        handover_abandon();
        errno = error;
        return handover_result::pointers_unsaved;
    }
    const std::string packet = reply_packet_name();
    // The mailer took the packet this one adds to while the run went on:
    // its replies went with it, and would go again.
    if (added_to_waiting && !dos_exists(packet)) {
        take_back(false);
        return handover_result::not_delivered;
    }
    bool rotated = false;
    if (!appending && dos_exists(packet)) {
        rotated = true;
        // Fetched at this very moment, it needs no generation.
        if (!ren_rep(packet) && dos_exists(packet)) {
            const int e = errno;
            take_back(rotated);
            errno = e;
            return handover_result::not_delivered;
        }
    }
    if (dos_rename(handover_packet_name(), packet) != 0) {
        const int e = errno;
        take_back(rotated);
        errno = e;
        return handover_result::not_delivered;
    }
    // What the archiver left beside it (an empty temporary of its own, say).
    remove_handover_dir();
    return handover_result::delivered;
}

bool forget_pending() {
    const std::string name = pending_file_name();
    return !dos_exists(name) || dos_unlink(name) == 0;
}
