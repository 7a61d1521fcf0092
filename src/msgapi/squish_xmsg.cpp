// The Squish XMSG codec (see squish_xmsg.h).

#include "msgapi/squish_xmsg.h"

#include "platform/byte_order.h"
#include "msgapi/dos_stamp.h"

// Converts a message header between the XMSG struct and its packed 238-byte record, one field at a
// time at the SQX_ offsets. The encoder and decoder mirror each other, so a field changed in one
// must change in the other or stored bases are misread. Neither checks span sizes or keeps state
// between calls.
void put_netaddr(std::span<std::uint8_t> b, std::size_t at, const NETADDR& a) {
    put_u16(b, at, a.zone);
    put_u16(b, at + 2, a.net);
    put_u16(b, at + 4, a.node);
    put_u16(b, at + 6, a.point);
}

NETADDR get_netaddr(std::span<const std::uint8_t> b, std::size_t at) {
    NETADDR a;
    a.zone = get_u16(b, at);
    a.net = get_u16(b, at + 2);
    a.node = get_u16(b, at + 4);
    a.point = get_u16(b, at + 6);
    return a;
}

void encode_squish_xmsg(const XMSG& x, std::span<std::uint8_t> out) {
    put_u32(out, SQX_ATTR, x.attr);
    put_bytes(out, SQX_FROM, x.from, XMSG_FROM_SIZE);
    put_bytes(out, SQX_TO, x.to, XMSG_TO_SIZE);
    put_bytes(out, SQX_SUBJ, x.subj, XMSG_SUBJ_SIZE);
    put_netaddr(out, SQX_ORIG, x.orig);
    put_netaddr(out, SQX_DEST, x.dest);
    put_stamp(out, SQX_DATE_WRITTEN, x.date_written);
    put_stamp(out, SQX_DATE_ARRIVED, x.date_arrived);
    // The sign survives as two's complement: -60 is stored as 65476, and the decoder's cast to
    // sword makes it -60 again.
    put_u16(out, SQX_UTC_OFS, static_cast<word>(x.utc_ofs));
    put_u32(out, SQX_REPLYTO, x.replyto);
    // Nine slots end exactly where the next field starts: the last is at 178 + 4 * 8 = 210 and
    // fills bytes 210 to 213.
    for (int i = 0; i < MAX_REPLY; ++i) put_u32(out, SQX_REPLIES + 4 * static_cast<std::size_t>(i), x.replies[i]);
    // Stored whether or not attr has MSGUID; squish_stored_xmsg() sets both before a frame is
    // written.
    put_u32(out, SQX_UMSGID, x.umsgid);
    put_bytes(out, SQX_FTSC_DATE, x.__ftsc_date, XMSG_FTSC_SIZE);
}

XMSG decode_squish_xmsg(std::span<const std::uint8_t> in) {
    XMSG x;
    x.attr = get_u32(in, SQX_ATTR);
    get_bytes(in, SQX_FROM, x.from, XMSG_FROM_SIZE);
    get_bytes(in, SQX_TO, x.to, XMSG_TO_SIZE);
    get_bytes(in, SQX_SUBJ, x.subj, XMSG_SUBJ_SIZE);
    x.orig = get_netaddr(in, SQX_ORIG);
    x.dest = get_netaddr(in, SQX_DEST);
    x.date_written = get_stamp(in, SQX_DATE_WRITTEN);
    x.date_arrived = get_stamp(in, SQX_DATE_ARRIVED);
    x.utc_ofs = static_cast<sword>(get_u16(in, SQX_UTC_OFS));
    x.replyto = get_u32(in, SQX_REPLYTO);
    for (int i = 0; i < MAX_REPLY; ++i) x.replies[i] = get_u32(in, SQX_REPLIES + 4 * static_cast<std::size_t>(i));
    x.umsgid = get_u32(in, SQX_UMSGID);
    get_bytes(in, SQX_FTSC_DATE, x.__ftsc_date, XMSG_FTSC_SIZE);
    return x;
}
