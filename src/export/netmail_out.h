// Netmail on its way out: the new messages of the netmail area (the area
// configured for hub conference 0) go to the hub in conference 0, private
// or not, each addressed the way the hub routes mail:
//
//   To in the base                 header block To   first text line
//   "Bob Smith", answering a       BOB SMITH         (none)
//     netmail from the hub's own
//     user (route "VERT")
//   "Bob Smith", answering one     NETMAIL           Bob Smith@BBSESINF
//     that came by VERT/BBSESINF
//   "Bob Smith@BBSESINF"           NETMAIL           Bob Smith@BBSESINF
//   "Bob Smith@VERT" (VERT the     BOB SMITH         (none)
//     hub itself)
//   "Bob Smith", nothing answered  BOB SMITH         (none)
//
// A message To NETMAIL itself (as some readers write netmail) must have
// its address as its first text line; that line is the address then, and it
// leaves the text, to come back as the plan has it. An address typed in the
// To ("name@ROUTE", ROUTE as the hub reads it) wins;
// else a message that answers (XMSG replyto) a netmail of the area goes back
// by that netmail's stored route (import/netmail_in.h), less the hub it came
// through; else the name is a user of the hub. The first text line comes
// before everything else of the text; such a message gets no QWKE kludge
// lines (HEADERS.DAT carries its whole names), as a hub reads the address
// from the first line.
//
// What the hub would refuse is not sent: an address that cannot be routed
// (no name, To NETMAIL without an address as its first line, a name longer
// than NETMAIL_NAME_LEN for a route or longer than
// the header block holds for a user of the hub, a route the parser refuses,
// one that holds this node's own ID, an answer to a netmail whose route
// could not be read), and a message of fewer than NETMAIL_MIN_BLOCKS blocks or
// of NETMAIL_MAX_BYTES or more. Each is logged with its reason and stays in
// the area as it is, not marked sent; the pointer passes it like any other.
//
// What is sent is marked sent in the base (MSGSENT), once the reply packet is
// made: a netmail so marked never goes again, even when Set moves the
// pointer back. A netmail that came from the hub (it carries its route) never
// goes back. Nothing is deleted.
//
// Ownership: the node's IDs and the list of netmail sent by this run live
// here for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/netmail_route.h"
#include "msgapi/msgapi.h"

constexpr std::size_t NETMAIL_MIN_BLOCKS = 2;
constexpr std::size_t NETMAIL_MAX_BYTES = 1024 * 1024;

// How one netmail leaves.
struct netmail_plan {
    std::string why;           // "" when it can go; else why not, in the log's words
    std::string to;            // the header's To: the user of the hub, or NETMAIL
    std::string address_line;  // "name@ROUTE"; "" for a user of the hub
    std::string route;         // ROUTE; "" for a user of the hub
};

// to is the message's To; answered the stored route of the netmail it
// answers, when it answers one that has one; long_names that the hub takes
// names longer than the header block's 25 characters (QWKE).
netmail_plan plan_netmail(std::string_view to, const std::optional<std::string>& answered, const netmail_ids& ids,
                          bool long_names);

// "" when a reply image of blocks blocks (header block included) is one the
// hub takes as netmail; else why not.
std::string netmail_size_problem(std::size_t blocks);

// At the start of an export: the node IDs (NODEID, else the kept
// CONTROL.DAT, and the BBS ID; what is odd about them logged) and an empty
// list of netmail sent.
void netmail_export_start();
// The IDs netmail_export_start() found (found now when it has not run).
const netmail_ids& export_netmail_ids();

// A message To NETMAIL: its first line, up to the first CR of text[0 ..
// length), is its address. Returns the length of that line with its CR (the
// bytes to take out of the text), or 0 with why set when the line is no
// routed address; address is the line.
std::size_t netmail_address_line(const std::uint8_t* text, std::size_t length, std::string& address,
                                 std::string& why);

// Whether the control information holds a stored route: the message came
// from the hub.
bool came_from_hub(std::span<const std::uint8_t> control);

// The stored route of the message that xmsg answers (replyto) in the open
// area, when it is there and has one.
std::optional<std::string> answered_route(HAREA mh, const XMSG& xmsg);

// The log line for a netmail not sent: message n of the area, To to, why.
void log_netmail_not_sent(dword n, std::string_view to, const std::string& why);

// Notes that message uid of conference conf went into the reply message file.
void note_netmail_sent(std::uint16_t conf, UMSGID uid);
// Once the reply packet is made: marks every noted message sent (MSGSENT).
// One that cannot be marked is reported; it has gone all the same.
void mark_netmail_sent();
