// The *.MSG header codec (see msg_header.h).

#include "msgapi/msg_header.h"

#include "platform/byte_order.h"
#include "msgapi/dos_stamp.h"

// Copies a message header to and from its 190-byte record, field by field at fixed offsets, so the
// struct's own layout and padding never matter on disk. The encoder and decoder mirror each other:
// a field added or moved in one must change in the other, or a header no longer survives a round
// trip.
void encode_msg_header(const msg_header& h, std::span<std::uint8_t> out) {
    put_bytes(out, MSGH_FROM, h.from, sizeof h.from);
    put_bytes(out, MSGH_TO, h.to, sizeof h.to);
    put_bytes(out, MSGH_SUBJ, h.subj, sizeof h.subj);
    put_bytes(out, MSGH_DATE, h.date, sizeof h.date);
    put_u16(out, MSGH_TIMES_READ, h.times_read);
    put_u16(out, MSGH_DEST_NODE, h.dest_node);
    put_u16(out, MSGH_ORIG_NODE, h.orig_node);
    put_u16(out, MSGH_COST, h.cost);
    put_u16(out, MSGH_ORIG_NET, h.orig_net);
    put_u16(out, MSGH_DEST_NET, h.dest_net);
    // Each stamp fills four bytes, 176-179 and 180-183, with its date word first.
    put_stamp(out, MSGH_DATE_WRITTEN, h.date_written);
    put_stamp(out, MSGH_DATE_ARRIVED, h.date_arrived);
    put_u16(out, MSGH_REPLY_TO, h.reply_to);
    put_u16(out, MSGH_ATTR, h.attr);
    put_u16(out, MSGH_NEXT_REPLY, h.next_reply);
}

msg_header decode_msg_header(std::span<const std::uint8_t> in) {
    msg_header h;
    // sizeof gives the full field width only because these members are arrays; a pointer member
    // would break it.
    get_bytes(in, MSGH_FROM, h.from, sizeof h.from);
    get_bytes(in, MSGH_TO, h.to, sizeof h.to);
    get_bytes(in, MSGH_SUBJ, h.subj, sizeof h.subj);
    get_bytes(in, MSGH_DATE, h.date, sizeof h.date);
    h.times_read = get_u16(in, MSGH_TIMES_READ);
    h.dest_node = get_u16(in, MSGH_DEST_NODE);
    h.orig_node = get_u16(in, MSGH_ORIG_NODE);
    h.cost = get_u16(in, MSGH_COST);
    h.orig_net = get_u16(in, MSGH_ORIG_NET);
    h.dest_net = get_u16(in, MSGH_DEST_NET);
    // Stamps are taken as stored; stamp_plausible is not applied here.
    h.date_written = get_stamp(in, MSGH_DATE_WRITTEN);
    h.date_arrived = get_stamp(in, MSGH_DATE_ARRIVED);
    h.reply_to = get_u16(in, MSGH_REPLY_TO);
    h.attr = get_u16(in, MSGH_ATTR);
    h.next_reply = get_u16(in, MSGH_NEXT_REPLY);
    return h;
}
