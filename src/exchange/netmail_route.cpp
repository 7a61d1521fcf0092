// QWK IDs, routes and addresses; see netmail_route.h.
#include "exchange/netmail_route.h"

#include <algorithm>
#include <cstdio>

#include "exchange/control_dat.h"
#include "exchange/hub_text.h"
#include "platform/dos_path.h"

namespace {

// The punctuation a DOS file name may hold, "@" and "." aside (they
// separate an address and its route).
constexpr std::string_view ID_PUNCTUATION = "!#$%&'()-^_`{}~";

// The ranges are spelled out, so the result does not depend on the locale and a byte of 0x80 or
// more is refused, also where char is signed. "/" is refused too; parse_route() lets it through
// itself.
bool id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           ID_PUNCTUATION.find(c) != std::string_view::npos;
}

}  // namespace

// The test for an empty id is needed because all_of is true for an empty range.
bool is_qwk_id(std::string_view id) {
    return !id.empty() && id.size() <= QWK_ID_LEN && std::all_of(id.begin(), id.end(), id_char);
}

// A route without IDs gives "", which parse_route() would refuse as empty.
std::string qwk_route::text() const {
    std::string t;
    for (const auto& id : ids) t += (t.empty() ? "" : "/") + id;
    return t;
}

bool qwk_route::holds(std::string_view id) const {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& i) { return same_text_blind(i, id); });
}

// Checks the whole text first, then cuts it at each "/". The IDs gather in a local route that is
// moved to out only at the end, so a refusal halfway leaves out empty.
route_status parse_route(std::string_view text, qwk_route& out) {
    out.ids.clear();
    text = trim_blanks(text);
    if (text.empty()) return route_status::empty;
    // The limit is 16 * 9 - 1 = 143: sixteen IDs of 8 characters and the fifteen "/" between them.
    if (text.size() > ROUTE_TEXT_MAX) return route_status::too_long;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c == '/' || id_char(c); }))
        return route_status::bad_byte;
    qwk_route r;
    for (std::size_t start = 0;;) {
        // Without a further "/", the end of the text closes the last ID. For "A/" the second round
        // starts at 2, the text's size, and finds an empty ID, so a "/" at the end is refused.
        const std::size_t slash = std::min(text.find('/', start), text.size());
        const std::string_view id = text.substr(start, slash - start);
        if (id.empty()) return route_status::empty_id;
        if (id.size() > QWK_ID_LEN) return route_status::long_id;
        // Tested before the ID is added: the sixteenth still fits, the seventeenth is refused.
        if (r.ids.size() == ROUTE_MAX_IDS) return route_status::too_many_ids;
        r.ids.push_back(ascii_upper(id));
        if (slash == text.size()) break;
        start = slash + 1;
    }
    out = std::move(r);
    return route_status::ok;
}

std::string route_problem(route_status s) {
    switch (s) {
    case route_status::ok: return "";
    case route_status::empty: return "it is empty";
    case route_status::too_long: return "it is longer than " + std::to_string(ROUTE_TEXT_MAX) + " characters";
    case route_status::bad_byte: return "it holds a byte that no QWK ID has";
    case route_status::long_id: return "an ID of more than " + std::to_string(QWK_ID_LEN) + " characters";
    case route_status::empty_id: return "an empty ID";
    case route_status::too_many_ids: return "more than " + std::to_string(ROUTE_MAX_IDS) + " IDs";
    }
    return "";
}

// room counts bytes read, not characters written: one byte may become four, so 40 bytes can give
// 160 characters and the "...".
std::string shown_bytes(std::string_view bytes, std::size_t room) {
    std::string out;
    const std::size_t n = std::min(bytes.size(), room);
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped as well, so that a "\x0A" in the log can only mean the byte,
        // not four typed characters.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out.push_back(static_cast<char>(b));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    if (bytes.size() > n) out += "...";
    return out;
}

std::string name_problem(std::string_view name, std::size_t name_room) {
    if (name.empty()) return "it names nobody";
    if (name.size() > name_room) return "the name is longer than " + std::to_string(name_room) + " characters";
    for (char c : name) {
        // As a signed char, a byte of 0x80 or more would be negative and fail the test against
        // 0x20, refusing accented letters.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == 0x8D || b == 0xE3) return "the name holds a control byte";
        if (c == '@') return "the name holds an \"@\"";
    }
    return "";
}

std::string parse_netmail_address(std::string_view text, netmail_address& out) {
    out = netmail_address{};
    text = trim_blanks(text);
    // With "A@B@VERT" the name becomes "A@B", which name_problem() then refuses for its "@".
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos) {
        out.name = std::string(text);
        return "";
    }
    out.routed = true;
    out.name = std::string(trim_blanks(text.substr(0, at)));
    if (std::string why = name_problem(out.name); !why.empty()) return why;
    const route_status s = parse_route(text.substr(at + 1), out.route);
    if (s != route_status::ok) return "its route is refused: " + route_problem(s);
    return "";
}

bool netmail_ids::is_hub(std::string_view id) const {
    return std::any_of(hub.begin(), hub.end(), [&](const std::string& h) { return same_text_blind(h, id); });
}

// A valid NODEID wins and the user name is then not looked at; a bad one is noted and the user
// name tried. If neither serves, node stays "".
netmail_ids make_netmail_ids(std::string_view nodeid, const control_dat& control, std::string_view bbsid,
                             std::vector<std::string>& notes) {
    netmail_ids ids;
    nodeid = trim_blanks(nodeid);
    if (!nodeid.empty() && is_qwk_id(nodeid)) {
        ids.node = ascii_upper(nodeid);
    } else {
        if (!nodeid.empty())
            notes.push_back("NODEID \"" + shown_bytes(nodeid) + "\" is no QWK ID (1 to " + std::to_string(QWK_ID_LEN) +
                            " letters, digits or ! # $ % & ' ( ) - ^ _ ` { } ~): not used");
        const std::string_view user = trim_blanks(control.user_name);
        if (is_qwk_id(user))
            ids.node = ascii_upper(user);
        else if (control.present && !user.empty())
            notes.push_back("CONTROL.DAT's user name \"" + shown_bytes(user) + "\" is no QWK ID: the node's ID is not known");
    }
    if (is_qwk_id(control.bbs_id)) ids.hub.push_back(ascii_upper(control.bbs_id));
    // The CONTROL.DAT ID goes in first, since the order counts. "vert" after "VERT" adds nothing,
    // as is_hub() ignores case.
    if (is_qwk_id(bbsid) && !ids.is_hub(bbsid)) ids.hub.push_back(ascii_upper(bbsid));
    return ids;
}
