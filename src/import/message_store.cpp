// The message in hand into its area: the additions, the duplicate check, the
// write, the import record, the pointer and the counts.
#include <cerrno>
#include <span>
#include <string>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "exchange/pointer_anchors.h"
#include "exchange/pointers.h"
#include "import/area_hold.h"
#include "import/dupe_check.h"
#include "import/host_tag.h"
#include "import/message_in_hand.h"
#include "import/packet_rest.h"
#include "import/status_view.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "screen/report.h"

namespace {

// The message could not go into its area: the area is let go, and the
// message counts as not stored (with the rest of its conference).
store_outcome not_stored(const message_in_hand& m, const std::string& why) {
    close_import_area();
    message_not_stored(m.number, why);
    return store_outcome::not_stored;
}

// The area refused the message: it may be read-only, or its disk full.
store_outcome write_failed(const message_in_hand& m) {
    const int e = errno;
    report("Error writing message");
    if (run.msgh) MsgCloseMsg(run.msgh);
    run.msgh = nullptr;
    return not_stored(m, area_failure_reason(e));
}

// Without its entry in the import record a stored message could go back to
// the hub: the run stops, as after a failed write, and says so to the script.
[[noreturn]] void record_failed() {
    const int e = errno;
    report("Error writing import record " + import_record_name() + ": " + dos_strerror(e), REPORT_RUN_ENDS);
    run.exit_code = EXIT_NOT_SAVED;
    close_shop2();
}

// The UMSGID of the highest message below uid, in the area as it is now; 0
// when there is none.
UMSGID uid_below(HAREA mh, UMSGID uid) {
    if (uid <= 1) return 0;
    const dword n = MsgUidToMsgn(mh, uid - 1, UID_PREV);
    return n == 0 ? 0 : MsgMsgnToUid(mh, n);
}

// The host tag line and the SEEN-BY line of the conference.
void add_lines(std::uint16_t cur) {
    int slot = cur < CONF_TABLE ? cfg.conf_tag[cur] : -1;
    if (slot >= 0 && slot < TAG_SLOTS && !cfg.hosttag[slot].empty())
        add_hosttag(run.writebuf, run.writepos, cfg.hosttag[slot]);
    if (cfg.add_seenby) run.writepos = add_seenby(run.writebuf, run.writepos, cfg.seenby_line);
}

}  // namespace

store_outcome store_message(message_in_hand& m) {
    if (m.scanned) prepare_extended_text(m);
    const std::uint16_t cur = area.cur_conf;
    add_lines(cur);

    // The threading and character set kludges of a hub that speaks QWKE go
    // in as control information, the way tossers hand them over.
    const std::string& ctrl = m.extended.control;
    const auto clen = static_cast<dword>(ctrl.size());
    const byte* ctxt = clen ? reinterpret_cast<const byte*>(ctrl.data()) : nullptr;

    // The area is opened only for a message that will be stored: the check
    // opens it when it needs it, a duplicate found in the table needs none.
    const bool checked = cur < CONF_TABLE && cfg.conf_crcmethod[cur] != 0;
    if (checked) {
        switch (check_CRC(std::span<const std::uint8_t>(ctxt, clen))) {
        case CRC_NEW:
            break;
        case CRC_DUPLICATE:
            hold_or_close_area();
            return store_outcome::duplicate;
        case CRC_NO_AREA:
            return not_stored(m, area_failure_reason(area.open_error));
        case CRC_BUSY:
            return not_stored(m, "another run holds its CRC file");
        }
    }
    if (!area.mh && openconf() != 1) return not_stored(m, area_failure_reason(area.open_error));
    if (checked) mark_CRC();

    // Named in the import record before it is stored, so that no stop of the
    // run lets it go back to the hub (exchange/import_record.h). The top
    // is where the search for it starts, should the run stop: a message
    // written since the area was opened only lies between.
    const bool recorded = cur < MAX_CONFERENCES;
    const UMSGID top = MsgMsgnToUid(area.mh, MsgGetHighMsg(area.mh));
    const std::span<const std::uint8_t> text(run.writebuf.data(), run.writepos);
    const std::uint32_t print = message_print(run.xmsg, text);
    if (recorded && !record_store_ahead(cur, top, print)) record_failed();

    // The message is created only now that it is certain to be written, so
    // that a duplicate or a packet cut short leaves no empty message behind.
    errno = 0;
    run.msgh = MsgOpenMsg(area.mh, MOPEN_CREATE, 0);
    if (!run.msgh) return write_failed(m);
    const auto len = static_cast<dword>(run.writepos);
    errno = 0;
    if (MsgWriteMsg(run.msgh, 0, &run.xmsg, run.writebuf.data(), len, len, clen, ctxt) != 0) return write_failed(m);
    MsgCloseMsg(run.msgh);
    run.msgh = nullptr;
    // Only now is the message in the base: its duplicate entry may follow.
    if (checked) store_CRC();

    // The number the message went under. A *.MSG area has no lock: once
    // the file has its name, a post of the BBS may already lie above it and
    // be counted (the create reads the directory again when it had to pass
    // numbers others took), so the number is the one the create gave, the
    // current message. Taking the highest would make that post this
    // message, and the pointer would pass it unsent. A Squish base is
    // locked while the import stores into it, so its highest is this one.
    const dword high =
        (area.area_type & MSGTYPE_SQUISH) ? MsgGetHighMsg(area.mh) : MsgGetCurMsg(area.mh);
    const UMSGID uid = MsgMsgnToUid(area.mh, high);
    if (recorded && !record_stored(cur, uid, print)) record_failed();
    // Whether the pointer may follow is asked of the area as the store left
    // it: a *.MSG area has no lock, and a message written on the BBS since
    // the area was opened (while its CRC file was rebuilt, for one) lies
    // below this one, still to go.
    // The pointer is first checked against the area (pointer_anchors.h).
    if (recorded && check_pointer(cur, area.mh, uid) && import_moves_pointer(cur, uid_below(area.mh, uid)))
        pointer_passes(cur, uid, print);
    // A Squish base stays open and locked for the next message when that is
    // for the same area (area_hold.h).
    hold_or_close_area();

    if (cur < MAX_CONFERENCES) ++run.mes[cur];
    ++run.total_msgs;
    show_status(STATUS_NUMBER, std::to_string(high));
    show_status(STATUS_COUNTS, std::to_string(run.dupes) + "/" + std::to_string(run.total_msgs));
    return store_outcome::stored;
}
