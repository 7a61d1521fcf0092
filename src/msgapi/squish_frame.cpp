// The Squish frame header codec (see squish_frame.h).

#include "msgapi/squish_frame.h"

#include "platform/byte_order.h"

// Converts a frame header between its record and the 28 bytes on disk, field by field at the SQF_
// offsets; decoding checks nothing, so callers test the id, lengths and links themselves, as
// read_frame does, and the reserved word is carried through as read.
void encode_squish_frame(const squish_frame& f, std::span<std::uint8_t> out) {
    put_u32(out, SQF_ID, f.id);
    put_u32(out, SQF_NEXT, f.next_frame);
    put_u32(out, SQF_PREV, f.prev_frame);
    put_u32(out, SQF_FRAME_LENGTH, f.frame_length);
    put_u32(out, SQF_MSG_LENGTH, f.msg_length);
    put_u32(out, SQF_CLEN, f.clen);
    put_u16(out, SQF_TYPE, f.frame_type);
    put_u16(out, SQF_RESERVED, f.reserved);
}

squish_frame decode_squish_frame(std::span<const std::uint8_t> in) {
    squish_frame f;
    f.id = get_u32(in, SQF_ID);
    f.next_frame = get_u32(in, SQF_NEXT);
    f.prev_frame = get_u32(in, SQF_PREV);
    f.frame_length = get_u32(in, SQF_FRAME_LENGTH);
    f.msg_length = get_u32(in, SQF_MSG_LENGTH);
    f.clen = get_u32(in, SQF_CLEN);
    f.frame_type = get_u16(in, SQF_TYPE);
    f.reserved = get_u16(in, SQF_RESERVED);
    return f;
}
