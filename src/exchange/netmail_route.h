// QWK netmail: the IDs that name systems, the route a netmail takes from one
// system to another, and the "name@ROUTE" address of a reply.
//
// A QWK network names every system by its QWK ID: 1 to QWK_ID_LEN
// characters of a DOS file name (letters, digits and ! # $ % & ' ( ) - ^ _
// ` { } ~), compared without case and kept here in capitals. A route is IDs
// joined by "/", the hop nearest the system holding the route first and the
// far end last:
//
//   VERT                 the hub itself
//   VERT/BBSESINF        a node of the hub
//   VERT/OTHERHUB/NODE7  a node two hops beyond the hub
//
// What the hub says about a route (HEADERS.DAT's SenderNetAddr, an @VIA:
// line), and what a BBS user types as an address, are outside bytes, so a
// route is only ever made by parse_route(), which refuses every text that is
// not exactly a list of IDs: an empty one, one longer than ROUTE_TEXT_MAX,
// one with a byte no ID has (a blank, a control byte, 0x8D, 0xE3, any byte
// of 0x80 or more), an ID longer than QWK_ID_LEN, an empty ID ("A//B", a "/"
// at an end) or more than ROUTE_MAX_IDS IDs. No byte of a refused text is
// kept, so none can split a control line, a log line or a line of the reply
// packet.
//
// The import keeps the route of every netmail as one item of the message's
// control information, read back by the export when the message is
// answered:
//
//   ^A "VESK-ROUTE: " route    the hub the mail came through first, then the
//                              hops to the sender's system
//   ^A "VESK-ROUTE: ?"         the hub's route could not be read (the log
//                              says why): an answer cannot be routed
//
// The name belongs to this program alone; no other program gives it a
// meaning, so nothing else reads or writes it.
//
// A reply that leaves by a route names its addressee on the first line of its
// text, "name@ROUTE" (ROUTE as the hub reads it: the destination's ID or
// HOP/.../DESTID), with a name of 1 to NETMAIL_NAME_LEN characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint16_t NETMAIL_HUB_CONF = 0;  // the hub conference of netmail, both ways
constexpr std::size_t QWK_ID_LEN = 8;
constexpr std::size_t ROUTE_MAX_IDS = 16;
constexpr std::size_t ROUTE_TEXT_MAX = ROUTE_MAX_IDS * (QWK_ID_LEN + 1) - 1;
constexpr std::size_t NETMAIL_NAME_LEN = 25;
constexpr const char ROUTE_KLUDGE[] = "VESK-ROUTE";
constexpr const char UNKNOWN_ROUTE[] = "?";
constexpr const char NETMAIL_TO[] = "NETMAIL";  // the To of a reply that leaves by a route

// Whether id is a QWK ID (see above).
bool is_qwk_id(std::string_view id);

enum class route_status { ok, empty, too_long, bad_byte, long_id, empty_id, too_many_ids };

struct qwk_route {
    std::vector<std::string> ids;  // in capitals, at least one once parsed

    std::string text() const;                 // the IDs joined by "/"
    bool holds(std::string_view id) const;    // case-blind
};

// Reads a route (blanks around it passed over). On anything but ok, out is
// left empty.
route_status parse_route(std::string_view text, qwk_route& out);

// What is wrong with a route, in the log's words ("an ID of more than 8
// characters").
std::string route_problem(route_status s);

// Outside bytes as a log line may show them: printable ASCII as it is, any
// other byte (and the backslash) as \xHH, cut to room bytes of the original
// with "..." after.
std::string shown_bytes(std::string_view bytes, std::size_t room = 40);

// A name as an address may hold it: 1 to NETMAIL_NAME_LEN bytes (or
// name_room), none below 0x20, no 0x7F, 0x8D, 0xE3 or "@". "" when it is such
// a name, else what is wrong with it.
std::string name_problem(std::string_view name, std::size_t name_room = NETMAIL_NAME_LEN);

// An address as a BBS user types it: a plain name, or "name@ROUTE" (split at
// the last "@"). Blanks around both parts are passed over.
struct netmail_address {
    std::string name;
    bool routed = false;  // an "@" was there
    qwk_route route;      // when routed
};
// "" when the text is an address (a routed one with a sound name and route),
// else what is wrong with it. A plain name is not checked here.
std::string parse_netmail_address(std::string_view text, netmail_address& out);

// The names this node goes by in the network: its own QWK ID (the name the
// hub knows it by; "" when not known) and the IDs its hub may give itself at
// the head of a route (the ID of the hub's CONTROL.DAT and the BBS ID of the
// configuration, which names the hub's packets), the first of them the one a
// stored route starts with.
struct netmail_ids {
    std::string node;
    std::vector<std::string> hub;
    bool is_hub(std::string_view id) const;
};

// The node's IDs from what the run knows: nodeid the NODEID setting (""
// when not set), control the hub's CONTROL.DAT (its user name is the name the
// hub knows the node by, its BBS ID the hub's own), bbsid the configuration's
// BBS ID. A NODEID that is no QWK ID counts as not set, and so does a user
// name that is none; notes then says why, in the log's words.
struct control_dat;
netmail_ids make_netmail_ids(std::string_view nodeid, const control_dat& control, std::string_view bbsid,
                             std::vector<std::string>& notes);
