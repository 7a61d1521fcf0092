// The QWK header reader: one 128-byte header block into the decoded header.
//
// Every field of the block is decoded first, the block count included, so
// that the packet loop can always pass over a message it does not take by
// that message's own count. Then the name rules of the configuration apply
// (ALIAS replacement, TCAN refusal, SYSOP becoming the hub's sysop; for
// netmail the node's, see import/netmail_in.h), the
// deleted flag and the net-status test decide, and the hub conference is
// routed to a conference number. The block layout is in qwk_block.h.
//
// The block comes from the hub and is untrusted: every field is read within
// its own bytes, a NUL ends a text field as it would a C string, and a hub
// conference number of 1024 or more has no net-status entry.
//
// Ownership: `qhead` is a run-wide record owned here; readqblock() overwrites
// it for every header block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/netmail_route.h"
#include "import/net_status.h"
#include "import/qwk_text.h"

struct config;

// The decoded header of the message in hand. Its values stay until the next
// header block is decoded.
struct qwk_header {
    std::uint8_t status_flag = 0;
    std::string msg_num;   // offsets 1-7
    std::string date;      // MM/DD/YY once fixdate has run
    std::string time;      // HH:MM
    std::string to;        // after the name rules, at most 27 characters
    std::string from;
    std::string subject;   // trailing blanks cut, then cut to 24 characters
    std::string password;
    std::string refnum;
    std::string blocks;    // the block count as text
    std::uint8_t active = 0;
    // The name or subject is the hub's whole value (whole_names below), to be
    // stored as given; false for the header block's upper-case 25 bytes and
    // for a name that a name rule put in.
    bool whole_to = false, whole_from = false, whole_subject = false;
};
extern qwk_header qhead;

// The outcome of one header block beyond the decoded fields.
struct header_verdict {
    std::int32_t count = 0;       // 0: not taken; else the block count
    bool routed = false;          // the hub conference was read (and is to be routed)
    std::uint16_t hub_conf = 0;   // valid when routed
    bool no_netstatus = false;    // refused by the net-status test
    bool empty_to = false;        // a netmail To nobody, given to SYSOPNAME
    bool to_netmail = false;      // a netmail To NETMAIL, given to SYSOPNAME
    std::string shown_to;         // what the status fields show (a whole name cut to its field)
    std::string shown_from;
    std::string shown_subject;
};

// A vote, a poll or a poll's closure (status flag 'V'): the hub's voting
// record, never a message. The block count of such a block is read with
// header_block_count().
bool is_vote(std::span<const std::uint8_t> block);

// The block count field of a header block, parsed as parse_block_count()
// does. REQUIRES: block.size() >= 128.
std::int32_t header_block_count(std::span<const std::uint8_t> block);

// Replaces the name by the local name of the first ALIAS pair whose hub-side
// name equals it, letters compared without case. True when it did.
bool translate_in(std::string& name, const config& c);

// The whole To, From and Subject of a message from a hub that speaks QWKE
// (qwke_header.h); a value given takes the place of the header block's field
// before any rule looks at it, and a subject given is not cut to 24.
struct whole_names {
    std::optional<std::string> to, from, subject;
};

// The hub conference number of a header block. REQUIRES: block.size() >= 128.
std::uint16_t header_hub_conf(std::span<const std::uint8_t> block);

// Decodes the block into q and applies every rule except the routing itself,
// which the caller does when verdict.routed is set. A netmail (hub
// conference 0) follows the rules of import/netmail_in.h, with ids the
// node's IDs.
// REQUIRES: block.size() >= 128.
header_verdict decode_header(std::span<const std::uint8_t> block, const config& c, const net_state& ns,
                             qwk_header& q, const whole_names* whole = nullptr, const netmail_ids& ids = {});

// The header reader of the import: decode_header() on the run-wide records,
// the To, From and Subject status fields, "No NetStatus! Hub conference:N"
// on the message line (logged once per hub conference, with a line on what
// makes a conference networked), `area.hub_conf` and the routing into
// `area.cur_conf` when the block got that far. Returns the count.
std::int32_t readqblock(std::span<const std::uint8_t> block, const whole_names* whole = nullptr);
