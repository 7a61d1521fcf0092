#include "import/header_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "config/areas.h"
#include "config/config.h"
#include "exchange/hub_text.h"
#include "import/netmail_in.h"
#include "import/qwk_block.h"
#include "import/status_view.h"
#include "screen/error_stream.h"
#include "screen/report.h"

qwk_header qhead;

namespace {

// A text field of the block: its bytes up to the first NUL, as the C string
// the field becomes once copied and terminated. Assigned to the header's
// strings, which keep their room from one message to the next.
std::string_view field_text(std::span<const std::uint8_t> block, std::size_t ofs, std::size_t len) {
    const auto* text = reinterpret_cast<const char*>(block.subspan(ofs, len).data());
    const void* nul = std::memchr(text, 0, len);
    return {text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : len};
}

char fold(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool starts_with_ff5(const std::string& s) {
    if (s.size() < 5) return false;
    return std::all_of(s.begin(), s.begin() + 5, [](char ch) { return static_cast<std::uint8_t>(ch) == 0xFF; });
}

// A whole name from a hub that speaks QWKE may be far longer than the 25
// bytes the To and From status fields were laid out for (columns 53 to 78):
// it is shown as far as the field reaches, so that it runs over neither the
// window's border nor the labels of the rows below.
constexpr std::size_t WHOLE_NAME_SHOWN = 26;

std::string shown_name(const std::string& name, bool whole) {
    return whole && name.size() > WHOLE_NAME_SHOWN ? name.substr(0, WHOLE_NAME_SHOWN) : name;
}

}  // namespace

bool is_vote(std::span<const std::uint8_t> block) {
    return !block.empty() && block[qwk::STATUS_OFS] == qwk::VOTE;
}

std::int32_t header_block_count(std::span<const std::uint8_t> block) {
    return parse_block_count(field_text(block, qwk::BLOCKS_OFS, qwk::BLOCKS_LEN));
}

bool translate_in(std::string& name, const config& c) {
    std::size_t pairs = std::min(c.alias_net.size(), c.alias_local.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (equal_nocase(name, c.alias_net[i])) {
            name = c.alias_local[i];
            return true;
        }
    }
    return false;
}

std::uint16_t header_hub_conf(std::span<const std::uint8_t> block) {
    return static_cast<std::uint16_t>(block[qwk::CONF_OFS] | (block[qwk::CONF_OFS + 1] << 8));
}

header_verdict decode_header(std::span<const std::uint8_t> block, const config& c, const net_state& ns,
                             qwk_header& q, const whole_names* whole, const netmail_ids& ids) {
    header_verdict v;

    // Every field first, so that a refused message still gives its own count.
    q.status_flag = block[qwk::STATUS_OFS];
    q.msg_num = field_text(block, qwk::MSGNUM_OFS, qwk::MSGNUM_LEN);
    q.date = field_text(block, qwk::DATE_OFS, qwk::DATE_LEN);
    fixdate(q.date);
    q.time = field_text(block, qwk::TIME_OFS, qwk::TIME_LEN);
    q.password = field_text(block, qwk::PASSWORD_OFS, qwk::PASSWORD_LEN);
    q.refnum = field_text(block, qwk::REFNUM_OFS, qwk::REFNUM_LEN);
    q.blocks = field_text(block, qwk::BLOCKS_OFS, qwk::BLOCKS_LEN);
    q.active = block[qwk::ACTIVE_OFS];

    q.whole_to = whole && whole->to;
    if (q.whole_to) q.to = *whole->to;
    else q.to = field_text(block, qwk::TO_OFS, qwk::TO_LEN);
    unpad(q.to);
    if (translate_in(q.to, c)) q.whole_to = false;  // a local name, as ever
    v.shown_to = shown_name(q.to, q.whole_to);

    q.whole_from = whole && whole->from;
    if (q.whole_from) q.from = *whole->from;
    else q.from = field_text(block, qwk::FROM_OFS, qwk::FROM_LEN);
    unpad(q.from);
    if (translate_in(q.from, c)) q.whole_from = false;  // a local name, as ever
    v.shown_from = shown_name(q.from, q.whole_from);

    // The status field keeps 24 characters of a subject, and so does the
    // message base; a whole subject is kept whole.
    q.whole_subject = whole && whole->subject;
    if (q.whole_subject) q.subject = *whole->subject;
    else q.subject = field_text(block, qwk::SUBJ_OFS, qwk::SUBJ_LEN);
    unpad(q.subject);
    if (!q.whole_subject && q.subject.size() > 24) q.subject.resize(24);
    v.shown_subject = q.subject;

    if (starts_with_ff5(q.subject) && starts_with_ff5(q.from) && starts_with_ff5(q.to)) return v;
    // Mail from someone is never passed over for a field left empty: To
    // nobody it is for the sysop (below), and a netmail may well have no
    // subject. A block without a sender is no mail (a block of NULs).
    const std::uint16_t hub_conf = header_hub_conf(block);
    const bool netmail = hub_conf == NETMAIL_HUB_CONF;
    if (q.from.empty() || (!netmail && (q.to.empty() || q.subject.empty()))) return v;
    v.empty_to = netmail && trim_blanks(q.to).empty();
    for (const auto& name : c.tcan_names)
        if (equal_nocase(q.to, name) || equal_nocase(q.from, name)) return v;

    if (netmail) {
        // The node's sysop, not the hub's; a From of SYSOP is the sender
        // system's sysop and stays, so that an answer reaches that one.
        // To NETMAIL is an address for a hub; here it reaches nobody else.
        v.to_netmail = same_text_blind(q.to, NETMAIL_TO);
        if (v.to_netmail || netmail_for_sysop(q.to, ids)) q.to = c.sysopname, q.whole_to = false;
    } else {
        if (equal_nocase(q.from, "SYSOP")) q.from = c.hostsysop, q.whole_from = false;
        if (equal_nocase(q.to, "SYSOP")) q.to = c.hostsysop, q.whole_to = false;
    }

    if (q.active == qwk::DELETED) return v;

    v.hub_conf = hub_conf;
    v.routed = true;

    std::int32_t count = parse_block_count(q.blocks);
    // Mail is no echo: it needs no network mark.
    bool networked = netmail || block[qwk::NETTAG_OFS] == '*' || ns.net_all ||
                     (v.hub_conf < NETSTATUS_SIZE && ns.netstatus[v.hub_conf] != 0);
    if (!networked) {
        v.no_netstatus = true;
        return v;
    }
    v.count = count;
    return v;
}

namespace {

// A message passed over as not networked. Shown for each one; logged (and so
// on the error stream) once per hub conference, the first time with what
// makes a conference networked: a packet that imports nothing this way
// must not look like one that held nothing.
void no_netstatus(std::uint16_t hub_conf) {
    const std::string text = "No NetStatus! Hub conference:" + std::to_string(hub_conf);
    const bool first = net.passed_over.empty();
    if (!net.passed_over.insert(hub_conf).second) {
        report(text, REPORT_NO_LOG | REPORT_WARNING);
        return;
    }
    report(text, REPORT_WARNING);
    if (!first) return;
    const std::string rule =
        "A conference is networked when the packet holds NETFLAGS.DAT, its first block carries the door's signature, "
        "or the message has the '*' net mark; the messages of the others are passed over";
    log_write(rule + "\n", log_level::warning);
    echo_to_error_stream(rule);
}

}  // namespace

std::int32_t readqblock(std::span<const std::uint8_t> block, const whole_names* whole) {
    header_verdict v = decode_header(block, cfg, net, qhead, whole, import_netmail_ids());
    show_status(STATUS_TO, v.shown_to);
    show_status(STATUS_FROM, v.shown_from);
    show_status(STATUS_SUBJECT, v.shown_subject);
    if (v.routed) {
        area.hub_conf = v.hub_conf;
        area.cur_conf = route_conf(v.hub_conf);
    }
    if (v.no_netstatus) no_netstatus(v.hub_conf);
    if (v.count != 0 && (v.empty_to || v.to_netmail))
        report("Netmail from " + shown_bytes(qhead.from) +
                   (v.empty_to ? " has an empty To" : " is To NETMAIL, an address for a hub") + ": it is for " +
                   cfg.sysopname,
               REPORT_WARNING);
    return v.count;
}
