// Netmail on its way in; see netmail_in.h.
#include "import/netmail_in.h"

#include <vector>

#include "config/config.h"
#include "config/run.h"
#include "exchange/hub_files.h"
#include "exchange/hub_text.h"
#include "import/packet_rest.h"
#include "screen/report.h"

namespace {

netmail_ids run_ids;

// A route whose text is refused: logged, stored as unknown.
netmail_route_in refused(std::string_view source, const std::string& text, route_status s, std::string_view from) {
    netmail_route_in r;
    r.stored = UNKNOWN_ROUTE;
    r.note = "Netmail from " + shown_bytes(from) + ": its route (" + std::string(source) + " \"" + shown_bytes(text) +
             "\") is refused, " + route_problem(s) + "; stored, but an answer cannot be routed";
    return r;
}

}  // namespace

void netmail_start() {
    // The packet's own CONTROL.DAT is the freshest word on the node's name;
    // a packet without one leaves what the hub said last time.
    control_dat control = read_control_dat_file(cfg.tempdir + "\\control.dat");
    if (!control.present) control = load_control_dat();
    std::vector<std::string> notes;
    run_ids = make_netmail_ids(cfg.nodeid, control, run.bbsid, notes);
    // A stored route starts with the hub; some ID must stand there.
    if (run_ids.hub.empty()) run_ids.hub.push_back("HUB");
    for (const auto& n : notes) log_write(n + "\n");
}

const netmail_ids& import_netmail_ids() { return run_ids; }

void netmail_without_area(std::int64_t number) {
    message_not_stored(number, "it is netmail, and no area takes it; add CONFERENCE=0,Netmail,0 (Netmail an area "
                               "of Area.Ndx) to " + run.packet_name);
}

void report_netmail_route(const netmail_route_in& r) {
    if (!r.note.empty()) report(r.note, REPORT_WARNING);
}

bool netmail_for_sysop(std::string_view to, const netmail_ids& ids) {
    to = trim_blanks(to);
    return to.empty() || same_text_blind(to, "SYSOP") || (!ids.node.empty() && same_text_blind(to, ids.node));
}

netmail_route_in route_of_netmail(const std::optional<std::string>& sender_net_addr,
                                  const std::optional<std::string>& via, bool via_cut, const netmail_ids& ids,
                                  std::string_view from) {
    const bool have_addr = sender_net_addr && !trim_blanks(*sender_net_addr).empty();
    const bool have_via = via && (via_cut || !trim_blanks(*via).empty());
    netmail_route_in r;
    if (!have_addr && !have_via) {
        r.stored = ids.hub.front();  // the sender is on the hub itself
        return r;
    }
    const std::string_view source = have_addr ? "SenderNetAddr" : "@VIA:";
    const std::string& text = have_addr ? *sender_net_addr : *via;
    qwk_route route;
    const route_status s = !have_addr && via_cut ? route_status::too_long : parse_route(text, route);
    if (s != route_status::ok) return refused(source, text, s, from);

    // The hub may name itself first; the stored route names it once.
    if (ids.is_hub(route.ids.front())) route.ids.erase(route.ids.begin());
    if (!ids.node.empty() && route.holds(ids.node)) {
        r.loop = true;
        r.note = "Netmail loop: the message from " + shown_bytes(from) + " came by " + route.text() +
                 ", which holds this node's own ID " + ids.node + ": not stored";
        return r;
    }
    route.ids.insert(route.ids.begin(), ids.hub.front());
    if (route.ids.size() > ROUTE_MAX_IDS) return refused(source, text, route_status::too_many_ids, from);
    r.stored = route.text();
    return r;
}

std::string route_control_item(const std::string& stored) { return "\x01" + std::string(ROUTE_KLUDGE) + ": " + stored; }

void add_control_item(std::string& control, const std::string& item) {
    if (!control.empty() && control.back() == '\0') control.pop_back();
    control += item;
    control.push_back('\0');
}
