// XMSG to *.MSG header and back (see sdm_convert.h).

#include "msgapi/sdm_convert.h"

#include "msgapi/dos_stamp.h"
#include "msgapi/fts_date.h"
#include "msgapi/sdm_kludge.h"
#include "platform/dos_env.h"

namespace {

// strncpy into a field, then force its last byte to NUL.
void copy_field(std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
    // Copying stops at the first NUL, so whatever lies behind it in the source is replaced by
    // zeros: "Bob" in a 36-byte field becomes 3 letters and 33 zeros.
    std::size_t i = 0;
    for (; i < size && in[i] != 0; ++i) out[i] = in[i];
    for (; i < size; ++i) out[i] = 0;
    out[size - 1] = 0;
}

// The field up to its first NUL, control characters blanked, the rest zero.
void read_name(std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
    std::size_t i = 0;
    // Stopping one byte short leaves the second loop at least one zero to write, so the result is
    // terminated even when the stored field has no NUL. Bytes from 0x80 up pass unchanged.
    for (; i < size - 1 && in[i] != 0; ++i) out[i] = in[i] < 0x20 ? ' ' : in[i];
    for (; i < size; ++i) out[i] = 0;
}

SCOMBO usable_stamp(SCOMBO stored, std::string_view date_text) {
    if (stamp_plausible(stored)) return stored;
    return parse_fts_date(date_text);
}

}  // namespace

msg_header sdm_header_from_xmsg(const XMSG& x) {
    msg_header h;
    copy_field(h.from, x.from, sizeof h.from);
    copy_field(h.to, x.to, sizeof h.to);
    copy_field(h.subj, x.subj, sizeof h.subj);
    if (x.__ftsc_date[0] != 0) copy_field(h.date, x.__ftsc_date, sizeof h.date);
    else format_fts_date(x.date_written, h.date);
    h.times_read = static_cast<word>(x.replies[7]);
    h.cost = static_cast<word>(x.replies[6]);
    h.dest_node = x.dest.node;
    h.orig_node = x.orig.node;
    h.orig_net = x.orig.net;
    h.dest_net = x.dest.net;
    h.date_written = x.date_written;
    h.date_arrived = x.date_arrived;
    h.reply_to = static_cast<word>(x.replyto);
    h.attr = static_cast<word>(x.attr);
    // Only the first reply link is stored; replies[1] to replies[5] are not carried into the
    // header.
    h.next_reply = static_cast<word>(x.replies[0]);
    return h;
}

XMSG sdm_xmsg_from_header(const msg_header& h, std::string_view ctrl, word def_zone) {
    XMSG x;
    read_name(x.from, h.from, sizeof h.from);
    read_name(x.to, h.to, sizeof h.to);
    read_name(x.subj, h.subj, sizeof h.subj);
    std::size_t n = 0;
    for (; n < sizeof h.date - 1 && h.date[n] != 0; ++n) x.__ftsc_date[n] = h.date[n];
    // This is a view into x itself, so it must not be used again once format_fts_date() has
    // written a new text there.
    std::string_view date_text(reinterpret_cast<const char*>(x.__ftsc_date), n);

    // Zones, nets and nodes must be set before the kludges are applied: apply_zone_kludges()
    // compares an INTL line with these nets and nodes and overwrites only what the line supplies.
    x.orig.zone = x.dest.zone = def_zone;
    x.orig.net = h.orig_net;
    x.orig.node = h.orig_node;
    x.dest.net = h.dest_net;
    x.dest.node = h.dest_node;
    apply_zone_kludges(ctrl, x);

    bool written_ok = stamp_plausible(h.date_written);
    bool arrived_ok = stamp_plausible(h.date_arrived);
    // With an empty text, a good date_written and a bad date_arrived, the first is kept, the
    // second becomes 1 January 1980 and the text becomes the current time. The other branch
    // therefore never parses an empty text.
    if (date_text.empty() && (!written_ok || !arrived_ok)) {
        // Nothing to fall back on: the unusable stamp reads as the start of
        // the DOS epoch, and the text shows when the message was read.
        dos_clock now = clock_now();
        SCOMBO today = make_stamp(now.year, now.month, now.day, now.hour, now.minute, now.second);
        format_fts_date(today, x.__ftsc_date);
        SCOMBO epoch = make_stamp(1980, 1, 1, 0, 0, 0);
        x.date_written = written_ok ? h.date_written : epoch;
        x.date_arrived = arrived_ok ? h.date_arrived : epoch;
    } else {
        x.date_written = usable_stamp(h.date_written, date_text);
        x.date_arrived = usable_stamp(h.date_arrived, date_text);
    }

    x.attr = h.attr;
    x.utc_ofs = 0;
    x.replyto = h.reply_to;
    x.replies[0] = h.next_reply;
    x.replies[6] = h.cost;
    x.replies[7] = h.times_read;
    return x;
}
