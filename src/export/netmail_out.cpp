// Netmail on its way out; see netmail_out.h.
#include "export/netmail_out.h"

#include <algorithm>
#include <vector>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/hub_files.h"
#include "export/control_info.h"
#include "screen/report.h"

namespace {

// Decides how a netmail leaves and remembers which ones went out. plan_netmail turns the To text,
// or else the route of the netmail being answered, into a header name, a route and an address
// line, or into a reason for refusal. The ids it checks against are made once by
// netmail_export_start, which also empties the list of sent netmail. note_netmail_sent fills that
// list during the export, and mark_netmail_sent works through it once the packet is delivered,
// setting MSGSENT in the areas.
constexpr dword MSGAPI_ERROR = 0xFFFFFFFFu;
constexpr std::size_t HEADER_NAME_LEN = 25;  // a name field of the header block

// Holds the UMSGID and not the message number, because numbers shift when messages are deleted;
// the number is looked up again when the netmail is marked.
struct sent_netmail {
    std::uint16_t conf;
    UMSGID uid;
};
std::vector<sent_netmail> sent;
netmail_ids ids_of_run;
bool ids_found = false;

netmail_plan refused(std::string why) {
    netmail_plan p;
    p.why = std::move(why);
    return p;
}

// The control information of message n of the open area; empty when it has
// none or cannot be read.
std::vector<std::uint8_t> control_of(HAREA mh, dword n) {
    std::vector<std::uint8_t> ctrl;
    HMSG h = MsgOpenMsg(mh, MOPEN_READ, n);
    if (h == nullptr) return ctrl;
    const dword clen = MsgGetCtrlLen(h);
    if (clen != MSGAPI_ERROR && clen > 0) {
        // One zero byte more than is read, so the text has an end even when the stored control
        // information has none.
        ctrl.assign(std::size_t{clen} + 1, 0);
        if (MsgReadMsg(h, nullptr, 0, 0, nullptr, clen, ctrl.data()) == MSGAPI_ERROR) ctrl.clear();
    }
    MsgCloseMsg(h);
    return ctrl;
}

}  // namespace

netmail_plan plan_netmail(std::string_view to, const std::optional<std::string>& answered, const netmail_ids& ids,
                          bool long_names) {
    netmail_address a;
    if (std::string why = parse_netmail_address(to, a); !why.empty()) return refused(why);
    qwk_route route;
    if (a.routed) {
        // A route written in the address wins over that of the answered netmail. If the hub was
        // its only stop, the route is now empty and the netmail goes out below as one to a user of
        // the hub.
        route = a.route;
        // The hub itself named first: the rest is the route from it.
        if (ids.is_hub(route.ids.front())) route.ids.erase(route.ids.begin());
    } else if (answered) {
        if (*answered == UNKNOWN_ROUTE)
            return refused("it answers a netmail whose route could not be read when it came");
        if (route_status s = parse_route(*answered, route); s != route_status::ok)
            return refused("the route of the netmail it answers is refused: " + route_problem(s));
        route.ids.erase(route.ids.begin());  // the hub that netmail came through
    }

    netmail_plan p;
    if (route.ids.empty()) {
        // A user of the hub: the header's To, whole through QWKE's lines.
        if (std::string why = name_problem(a.name, long_names ? XMSG_TO_SIZE - 1 : HEADER_NAME_LEN); !why.empty())
            return refused(why);
        p.to = a.name;
        return p;
    }
    if (std::string why = name_problem(a.name); !why.empty()) return refused(why);
    // An empty node ID means there is nothing to compare, so the check is skipped.
    if (!ids.node.empty() && route.holds(ids.node))
        return refused("its route " + route.text() + " holds this node's own ID " + ids.node +
                       ": the hub would refuse it as circular");
    p.to = NETMAIL_TO;
    p.route = route.text();
    // The header's To only says that this is routed netmail; the real name and the route travel in
    // this line.
    p.address_line = a.name + "@" + p.route;
    return p;
}

std::string netmail_size_problem(std::size_t blocks) {
    if (blocks < NETMAIL_MIN_BLOCKS) return "it has no text, and the hub refuses netmail of fewer than 2 blocks";
    // The count includes the header block. With the limit at 1 MiB, 8191 blocks (1048448 bytes)
    // still pass and 8192 (1048576) are refused.
    if (blocks * 128 >= NETMAIL_MAX_BYTES)
        return "it takes " + std::to_string(blocks * 128) + " bytes, and the hub refuses netmail of 1 MiB or more";
    return "";
}

void netmail_export_start() {
    std::vector<std::string> notes;
    ids_of_run = make_netmail_ids(cfg.nodeid, load_control_dat(), run.bbsid, notes);
    ids_found = true;
    for (const auto& n : notes) log_write(n + "\n", log_level::warning);
    sent.clear();
}

const netmail_ids& export_netmail_ids() {
    // Runs the start at most once from here: another run would clear the list of netmail already
    // noted as sent.
    if (!ids_found) netmail_export_start();
    return ids_of_run;
}

// Returns how many bytes of text the address line takes, its CR included, or 0 with the reason in
// why. "JOE@ROUTE1" and a CR give 11, so the message text begins at byte 11.
std::size_t netmail_address_line(const std::uint8_t* text, std::size_t length, std::string& address,
                                 std::string& why) {
    std::size_t end = 0;
    while (end < length && text[end] != '\r' && text[end] != 0) ++end;
    address.assign(reinterpret_cast<const char*>(text), end);
    netmail_address a;
    why = parse_netmail_address(address, a);
    // A plain name parses without error, as it could mean a user of the hub, but under To NETMAIL
    // a route is required.
    if (why.empty() && !a.routed) why = "no \"@\"";
    if (!why.empty()) {
        why = "it is To NETMAIL, and its first line \"" + shown_bytes(address) + "\" is no name@ROUTE address (" +
              why + ")";
        return 0;
    }
    return end < length && text[end] == '\r' ? end + 1 : end;
}

bool came_from_hub(std::span<const std::uint8_t> control) { return control_item(control, ROUTE_KLUDGE).has_value(); }

std::optional<std::string> answered_route(HAREA mh, const XMSG& xmsg) {
    if (xmsg.replyto == 0) return std::nullopt;
    // UID_EXACT gives 0 when the answered message is gone, instead of a neighbour whose route
    // would be the wrong one.
    const dword n = MsgUidToMsgn(mh, xmsg.replyto, UID_EXACT);
    if (n == 0) return std::nullopt;
    const std::vector<std::uint8_t> ctrl = control_of(mh, n);
    return control_item(ctrl, ROUTE_KLUDGE);
}

void log_netmail_not_sent(dword n, std::string_view to, const std::string& why) {
    report("Netmail " + std::to_string(n) + " to \"" + shown_bytes(to) + "\" in " + area.area_name + " not sent: " +
               why + "; it stays there unsent",
           REPORT_WARNING);
}

void note_netmail_sent(std::uint16_t conf, UMSGID uid) { sent.push_back({conf, uid}); }

void mark_netmail_sent() {
    // Sorting brings each conference's netmail together, so its area is opened once: 5, 2, 5
    // becomes 2, 5, 5.
    std::sort(sent.begin(), sent.end(), [](const sent_netmail& a, const sent_netmail& b) { return a.conf < b.conf; });
    for (std::size_t i = 0; i < sent.size();) {
        const std::uint16_t conf = sent[i].conf;
        std::size_t end = i;
        while (end < sent.size() && sent[end].conf == conf) ++end;
        if (getconf(conf) != 1) {  // reported
            // Passes over the whole group; without this the outer loop would try the same
            // conference forever.
            i = end;
            continue;
        }
        std::size_t failed = 0;
        for (; i < end; ++i) {
            const dword n = MsgUidToMsgn(area.mh, sent[i].uid, UID_EXACT);
            HMSG h = n != 0 ? MsgOpenMsg(area.mh, MOPEN_RW, n) : nullptr;
            XMSG x;
            bool ok = h != nullptr && MsgReadMsg(h, &x, 0, 0, nullptr, 0, nullptr) != MSGAPI_ERROR;
            if (ok) {
                // The header is read and written back whole with just this bit added; the null
                // text and control arguments leave both as they are.
                x.attr |= MSGSENT;
                ok = MsgWriteMsg(h, 0, &x, nullptr, 0, 0, 0, nullptr) == 0;
            }
            if (h != nullptr) MsgCloseMsg(h);
            if (!ok) ++failed;
        }
        if (failed != 0)
            report("Could not mark " + std::to_string(failed) + " netmail of " + area.area_name +
                   " sent; they are in the reply packet");
        MsgUnlock(area.mh);
        MsgCloseArea(area.mh);
        area.mh = nullptr;
    }
    sent.clear();
}
