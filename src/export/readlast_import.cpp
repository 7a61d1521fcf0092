// Export of one conference's area; see readlast_import.h.
#include "export/readlast_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/hub_text.h"
#include "exchange/import_record.h"
#include "exchange/pointer_anchors.h"
#include "exchange/pointers.h"
#include "export/headers_dat.h"
#include "export/netmail_out.h"
#include "export/qwke_kludges.h"
#include "export/reply_header.h"
#include "export/reply_text.h"
#include "export/reply_writer.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "screen/report.h"
#include "screen/status.h"

namespace {

constexpr int FIELD_TO = 4, FIELD_FROM = 5, FIELD_SUBJECT = 6, FIELD_NUMBER = 7, FIELD_TOTAL = 8;
constexpr dword MSGAPI_ERROR = 0xFFFFFFFFu;

// Zero bytes kept after the text in the reply image: the tag and tear probes
// look up to 7 bytes past its end, where the image buffer must read as empty.
constexpr std::size_t PROBE_ROOM = 16;

void grow(std::vector<std::uint8_t>& buf, std::size_t size) {
    if (buf.size() < size) buf.resize(size);
}

void close_area() {
    MsgUnlock(area.mh);
    MsgCloseArea(area.mh);
    area.mh = nullptr;
}

// The control information of the message in hand, NUL-ended; read only for
// a hub that speaks QWKE (its threading ids and time zone go to HEADERS.DAT).
std::vector<std::uint8_t> control;

// Reads the header and the whole text into run.readbuf, and with_control its
// control information into control; false when the library cannot.
bool read_message(HMSG msgh, bool with_control) {
    const dword len = MsgGetTextLen(msgh);
    if (len == MSGAPI_ERROR) return false;
    dword clen = with_control ? MsgGetCtrlLen(msgh) : 0;
    if (clen == MSGAPI_ERROR) clen = 0;  // the text still goes, without ids
    control.assign(std::size_t{clen} + 1, 0);
    grow(run.readbuf, std::max<std::size_t>(WORK_BUFFER_SIZE, std::size_t{len} + 1));
    const dword got =
        MsgReadMsg(msgh, &run.xmsg, 0, len, run.readbuf.data(), clen, clen != 0 ? control.data() : nullptr);
    if (got == MSGAPI_ERROR) return false;
    run.bufpos = std::min(got, len);
    return true;
}

// The header the hub gets for the message in hand: its own, with a
// netmail's To as the plan has it.
XMSG reply_header_of(const netmail_plan* plan) {
    XMSG header = run.xmsg;
    if (plan) {
        std::fill(std::begin(header.to), std::end(header.to), byte{0});
        std::copy_n(plan->to.begin(), std::min(plan->to.size(), sizeof header.to - 1), header.to);
    }
    return header;
}

// Builds the reply image of the message in hand in run.writebuf, with
// header as its header (reply_header_of). A netmail that leaves by a route
// has its address as the text's first line.
void build_image(std::uint16_t conf, const XMSG& header, const netmail_plan* plan, name_case names) {
    const std::size_t text = run.bufpos;
    grow(run.writebuf, qwk::BLOCK_SIZE + text + REPLY_TAIL_ROOM + qwk::BLOCK_SIZE + PROBE_ROOM);
    create_qheader(header, area.hub_conf, std::span<std::uint8_t, qwk::BLOCK_SIZE>(run.writebuf.data(), qwk::BLOCK_SIZE),
                   names);

    std::span<std::uint8_t> body(run.readbuf.data(), text);
    word_wrap(body, REPLY_WRAP_WIDTH);
    filter_text(body);
    std::memcpy(run.writebuf.data() + qwk::BLOCK_SIZE, body.data(), text);
    run.writepos = qwk::BLOCK_SIZE + text;
    std::memset(run.writebuf.data() + run.writepos, 0, PROBE_ROOM);

    run.writepos = strip_seenby(run.writebuf, run.writepos);
    const int found = checkfortag(run.writebuf, run.writepos);
    const int slot = cfg.conf_tag[conf];
    if (slot >= 0 && slot < TAG_SLOTS && found != 1) {
        checkfortear(run.writebuf, run.writepos, cfg.fido_mark);
        add_tag(run.writebuf, run.writepos, cfg.yourtag[slot]);
    }
    if (plan && !plan->address_line.empty())
        insert_kludge_lines(run.writebuf, run.writepos, plan->address_line + static_cast<char>(qwk::LINE_END));
    else if (cfg.qwke)
        add_qwke_lines(run.writebuf, run.writepos, header);
}

// Appends the reply image to the reply message file and, when headers is
// open, its HEADERS.DAT section; false when either could not be written.
bool send_image(int handle, int headers, const XMSG& header, const netmail_plan* plan) {
    const long offset = headers >= 0 ? dos_seek(handle, 0, SEEK_END) : 0;
    if (offset < 0 || write_rep(handle, run.writebuf, run.writepos) < 0) return false;
    if (headers < 0) return true;
    return write_headers_section(
        headers, headers_section(static_cast<std::uint32_t>(offset), header, control, plan ? plan->route : ""));
}

// A netmail that is not to go: sent already, come from the hub, or refused
// (logged). Otherwise its plan.
bool pass_netmail(HAREA mh, dword n, netmail_plan& plan) {
    if ((run.xmsg.attr & MSGSENT) || came_from_hub(control)) return true;
    const std::string to = xmsg_text(run.xmsg.to);
    std::string address = to;
    if (same_text_blind(to, NETMAIL_TO)) {
        // The address is the text's first line, which the plan puts back.
        std::string why;
        const std::size_t line = netmail_address_line(run.readbuf.data(), run.bufpos, address, why);
        if (line == 0) {
            log_netmail_not_sent(n, to, why);
            return true;
        }
        std::memmove(run.readbuf.data(), run.readbuf.data() + line, run.bufpos - line);
        run.bufpos -= line;
    }
    plan = plan_netmail(address, answered_route(mh, run.xmsg), export_netmail_ids(), cfg.qwke);
    if (plan.why.empty()) return false;
    log_netmail_not_sent(n, to, plan.why);
    return true;
}

}  // namespace

void readlast_import(int handle, int headers, name_case names) {
    const std::uint16_t conf = area.cur_conf;
    if (conf >= POINTER_COUNT || area.mh == nullptr) {
        if (area.mh != nullptr) close_area();
        return;
    }
    HAREA mh = area.mh;
    const bool netmail = area.hub_conf == NETMAIL_HUB_CONF;
    // The pointer where its anchors now are, or none to trust: then
    // nothing of the area goes until Set says what (pointer_anchors.h).
    if (!check_pointer(conf, mh)) {
        report(held_text(conf), REPORT_WARNING);
        close_area();
        return;
    }
    std::uint32_t& pointer = lasts[conf];
    const UMSGID top = MsgMsgnToUid(mh, MsgGetHighMsg(mh));

    bool stopped = false;  // before the top: not every message was seen
    while (static_cast<std::int32_t>(pointer) < static_cast<std::int32_t>(top)) {
        if (static_cast<std::int32_t>(run.mes[conf]) >= run.export_max) {
            stopped = true;
            break;
        }
        dword n = MsgUidToMsgn(mh, pointer + 1, UID_NEXT);
        if (n == 0) {
            n = 1;
            ++pointer;
        }
        errno = 0;
        HMSG msgh = MsgOpenMsg(mh, MOPEN_RW, n);
        if (msgh == nullptr || !read_message(msgh, cfg.qwke || netmail)) {
            // The pointer stays before it, so that the next export tries it
            // again; said, as the area sends nothing more meanwhile.
            report("Conference " + std::to_string(conf) + " not exported from message " + std::to_string(n) +
                       " on: " + area_failure_reason(errno) + "; the next export tries again",
                   REPORT_WARNING);
            if (msgh != nullptr) MsgCloseMsg(msgh);
            stopped = true;
            break;
        }
        run.msgh = msgh;
        const UMSGID uid = MsgMsgnToUid(mh, n);
        // Taken before the text is turned into QWK lines.
        const std::uint32_t print = message_print(run.xmsg, std::span<const std::uint8_t>(run.readbuf.data(), run.bufpos));
        const bool above = uid > pointer;

        // What came from the hub stays home; the pointer passes it.
        if (above && was_imported(conf, uid, print)) {
            MsgCloseMsg(msgh);
            run.msgh = nullptr;
            pointer_passes(conf, uid, print);
            continue;
        }
        put_win(status, std::to_string(n), FIELD_NUMBER, 0);

        // Netmail is private by nature: it goes whatever PRIVATE says.
        if ((run.xmsg.attr & MSGPRIVATE) && !cfg.conf_private[conf] && !netmail) {
            // Not for the hub: the pointer passes it too.
            MsgCloseMsg(msgh);
            run.msgh = nullptr;
            if (above) pointer_passes(conf, uid, print);
            else ++pointer;
            continue;
        }
        netmail_plan plan;
        if (netmail && pass_netmail(mh, n, plan)) {
            MsgCloseMsg(msgh);
            run.msgh = nullptr;
            pointer_passes(conf, uid, print);
            continue;
        }
        const netmail_plan* route = netmail ? &plan : nullptr;

        put_win(status, xmsg_text(run.xmsg.to), FIELD_TO, 0);
        put_win(status, xmsg_text(run.xmsg.from), FIELD_FROM, 0);
        put_win(status, reply_subject(run.xmsg), FIELD_SUBJECT, 0);

        const XMSG header = reply_header_of(route);
        build_image(conf, header, route, names);
        if (netmail) {
            const std::string why = netmail_size_problem((run.writepos + qwk::BLOCK_SIZE - 1) / qwk::BLOCK_SIZE);
            if (!why.empty()) {
                log_netmail_not_sent(n, xmsg_text(run.xmsg.to), why);
                MsgCloseMsg(msgh);
                run.msgh = nullptr;
                pointer_passes(conf, uid, print);
                continue;
            }
        }
        const bool sent = send_image(handle, headers, header, route);
        MsgCloseMsg(msgh);
        run.msgh = nullptr;
        if (!sent) {
            // The message did not reach the reply file. Saving the pointers
            // now would lose it (and the file is incomplete), so the run
            // ends without them: the next run sends everything again.
            close_area();
            report("Error writing message file!", REPORT_RUN_ENDS);
            close_shop2();
        }
        ++run.mes[conf];
        ++run.total_msgs;
        pointer_passes(conf, uid, print);
        if (netmail) note_netmail_sent(conf, pointer);
        put_win(status, std::to_string(run.total_msgs), FIELD_TOTAL, 0);
    }
    if (!stopped) export_saw_all(conf);
    close_area();
}
