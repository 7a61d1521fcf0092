// Netmail on its way in: the messages of hub conference 0, the e-mail
// conference of today's QWK networks.
//
// The area configured for hub conference 0 ("CONFERENCE=0,Netmail,0") is the
// netmail area. Its messages are stored private, and for each one:
//
// - To: a netmail To the node's own QWK ID or To "SYSOP" (the node's sysop,
//   not the hub's) is for SYSOPNAME; so is one To nobody, or To NETMAIL
//   (an address for a hub, which reaches nobody here), which is logged.
//   A From of "SYSOP" stays as it is: it is the sysop of the sender's
//   system, and an answer must reach that one. The net-status test does not
//   apply: mail is no echo, and none may be passed over for a missing mark.
// - The route: HEADERS.DAT's SenderNetAddr (a hub that speaks QWKE), else
//   the text's @VIA: line, names the hops from the hub to the sender's
//   system; none means the sender is on the hub itself. The message keeps it
//   as its control item VESK-ROUTE (exchange/netmail_route.h), the hub's ID
//   first: a route that the hub already starts with its own ID keeps it
//   once. A route that cannot be read is logged and the message stored with
//   the route "?", so that no answer goes to the wrong system.
// - A route that holds the node's own QWK ID is a loop: the message went
//   round and came back. It is logged and not stored.
//
// The node's QWK ID is NODEID= when set, else the user name on line 7 of the
// packet's CONTROL.DAT (else of the hub's CONTROL.DAT kept from an earlier
// packet). Without one, no loop can be seen and To the node's ID stays; the
// log says so once.
//
// Ownership: the IDs of the run live here, set by netmail_start() once the
// packet is unpacked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/netmail_route.h"

// A netmail (message number of the packet) that no area takes: no
// CONFERENCE line names hub conference 0. It is not stored
// (import/packet_rest.h): the message line, the log and the error stream say
// what to add to the configuration, the run ends with the exit code that
// keeps the packet, and the next import stores it and nothing twice.
// REQUIRES: area.cur_conf NO_CONFERENCE, area.hub_conf 0 (readqblock).
void netmail_without_area(std::int64_t number);

// The import, after the hub's files are kept: finds the node's IDs (logging
// what is odd about them) for the messages that follow.
void netmail_start();
const netmail_ids& import_netmail_ids();

// Whether a netmail To to is for the node's sysop: To nobody, "SYSOP" or the
// node's QWK ID, letters compared without case.
bool netmail_for_sysop(std::string_view to, const netmail_ids& ids);

// What the import does with a netmail's route.
struct netmail_route_in {
    bool loop = false;       // not to be stored
    std::string stored;      // the VESK-ROUTE value: a route, or "?"
    std::string note;        // what was odd, for the log ("" none)
};
// from names the sender for the log line. sender_net_addr wins over via
// when both are there; an empty value counts as none. via_cut says that the
// @VIA: line was longer than what was kept of it.
netmail_route_in route_of_netmail(const std::optional<std::string>& sender_net_addr,
                                  const std::optional<std::string>& via, bool via_cut, const netmail_ids& ids,
                                  std::string_view from);

// Reports the note of a route, when it has one: a warning, on the message
// line, in the log and on the error stream.
void report_netmail_route(const netmail_route_in& r);

// The control item of a stored route, "\x01VESK-ROUTE: " value.
std::string route_control_item(const std::string& stored);

// Adds an item to control information as the import writes it (items, then
// a NUL; "" for none).
void add_control_item(std::string& control, const std::string& item);
