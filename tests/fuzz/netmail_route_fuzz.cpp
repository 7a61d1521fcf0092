// Fuzz target: the netmail routes and addresses, from the hub and from the
// BBS's users, as the import keeps them and the export sends them.
//
// Input: three parts (fuzz_support.h): a route as the hub gives it
// (SenderNetAddr), an @VIA: line's value, and a To as a user types it. The
// first is also read as the stored route of a netmail that the To answers;
// the third also as the text of a message To NETMAIL, its address first.
//
// Beyond the sanitizers' faults it checks what the control line, the log
// and the reply packet rely on: a route the parser takes holds only IDs and
// "/" within the bounds and reads back the same; a stored route is "?" or
// such a route, starting with the hub; a log line holds no control byte; a
// reply's To and address line hold no byte that ends a line in the base or
// the packet, within their bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "export/netmail_out.h"
#include "exchange/netmail_route.h"
#include "fuzz_support.h"
#include "import/netmail_in.h"

namespace {

std::string text_of(fuzz_bytes b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

void check_route(const std::string& text) {
    qwk_route r;
    if (parse_route(text, r) != route_status::ok) return;
    const std::string t = r.text();
    if (t.empty() || t.size() > ROUTE_TEXT_MAX || r.ids.size() > ROUTE_MAX_IDS) std::abort();
    for (const auto& id : r.ids)
        if (!is_qwk_id(id)) std::abort();
    qwk_route again;
    if (parse_route(t, again) != route_status::ok || again.text() != t) std::abort();
}

void check_line(const std::string& line, std::size_t room) {
    for (char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == 0x8D || b == 0xE3) std::abort();
    }
    if (line.size() > room) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = split_parts(data, size, 3);
    const std::string addr = text_of(parts[0]), via = text_of(parts[1]), to = text_of(parts[2]);
    check_route(addr);
    check_route(via);

    netmail_ids ids;
    ids.node = "MYNODE";
    ids.hub = {"VERT"};
    for (bool cut : {false, true}) {
        const netmail_route_in in = route_of_netmail(addr, via, cut, ids, to);
        abort_unless_clean(in.note, 1000);
        if (in.loop) continue;
        if (in.stored != UNKNOWN_ROUTE) {
            qwk_route r;
            if (parse_route(in.stored, r) != route_status::ok || r.ids.front() != "VERT" || r.holds("MYNODE"))
                std::abort();
        }
        const std::string item = route_control_item(in.stored);
        if (item.find_first_of(std::string("\x01\r\n\0", 4), 1) != std::string::npos) std::abort();
    }

    // The To part as the text of a message To NETMAIL.
    std::string address, why;
    const std::size_t line = netmail_address_line(parts[2].data(), parts[2].size(), address, why);
    if (line > parts[2].size() || (line == 0) == why.empty()) std::abort();
    abort_unless_clean(why, 1000);

    for (bool long_names : {false, true}) {
        const netmail_plan p = plan_netmail(to, addr, ids, long_names);
        if (!p.why.empty()) {
            if (!p.to.empty() || !p.address_line.empty()) std::abort();
            continue;
        }
        check_line(p.to, XMSG_TO_SIZE - 1);
        check_line(p.address_line, NETMAIL_NAME_LEN + 1 + ROUTE_TEXT_MAX);
        check_line(p.route, ROUTE_TEXT_MAX);
        if (p.address_line.empty() != p.route.empty()) std::abort();
        if (p.route.empty()) continue;
        qwk_route r;
        if (p.to != NETMAIL_TO || parse_route(p.route, r) != route_status::ok || r.holds("MYNODE")) std::abort();
    }
    return 0;
}
