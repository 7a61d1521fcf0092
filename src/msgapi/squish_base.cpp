// The Squish base header codec (see squish_base.h).

#include "msgapi/squish_base.h"

#include "platform/byte_order.h"
#include "msgapi/squish_frame.h"

// Translates the .sqd header between squish_base and its fixed byte layout, and judges whether a
// decoded header can be used. Decoding takes the bytes as they come, so its result has to pass
// squish_base_valid, given the real file size, before a count or pointer from it is followed.
// Encoding clears the whole block first, because the name and reserved areas have no field that
// would overwrite old bytes in the caller's buffer.
void encode_squish_base(const squish_base& b, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < SQUISH_BASE_SIZE; ++i) out[i] = 0;
    put_u16(out, SQB_LEN, b.len);
    put_u32(out, SQB_NUM_MSG, b.num_msg);
    put_u32(out, SQB_HIGH_MSG, b.high_msg);
    put_u32(out, SQB_SKIP_MSG, b.skip_msg);
    put_u32(out, SQB_HIGH_WATER, b.high_water);
    put_u32(out, SQB_UID, b.uid);
    put_u32(out, SQB_BEGIN_FRAME, b.begin_frame);
    put_u32(out, SQB_LAST_FRAME, b.last_frame);
    put_u32(out, SQB_FREE_FRAME, b.free_frame);
    put_u32(out, SQB_LAST_FREE_FRAME, b.last_free_frame);
    put_u32(out, SQB_END_FRAME, b.end_frame);
    put_u32(out, SQB_MAX_MSG, b.max_msg);
    put_u16(out, SQB_KEEP_DAYS, b.keep_days);
    put_u16(out, SQB_SZ_SQHDR, b.sz_sqhdr);
}

squish_base decode_squish_base(std::span<const std::uint8_t> in) {
    squish_base b;
    b.len = get_u16(in, SQB_LEN);
    b.num_msg = get_u32(in, SQB_NUM_MSG);
    b.high_msg = get_u32(in, SQB_HIGH_MSG);
    b.skip_msg = get_u32(in, SQB_SKIP_MSG);
    b.high_water = get_u32(in, SQB_HIGH_WATER);
    b.uid = get_u32(in, SQB_UID);
    b.begin_frame = get_u32(in, SQB_BEGIN_FRAME);
    b.last_frame = get_u32(in, SQB_LAST_FRAME);
    b.free_frame = get_u32(in, SQB_FREE_FRAME);
    b.last_free_frame = get_u32(in, SQB_LAST_FREE_FRAME);
    b.end_frame = get_u32(in, SQB_END_FRAME);
    b.max_msg = get_u32(in, SQB_MAX_MSG);
    b.keep_days = get_u16(in, SQB_KEEP_DAYS);
    b.sz_sqhdr = get_u16(in, SQB_SZ_SQHDR);
    return b;
}

bool squish_base_valid(const squish_base& b, std::uint64_t file_size) {
    // Widened to 64 bits so that a uid of 0xFFFFFFFF gives 0x100000000 instead of wrapping to 0,
    // which would refuse a base with messages.
    const std::uint64_t uid_limit = static_cast<std::uint64_t>(b.uid) + 1;
    if (b.num_msg > b.high_msg || b.num_msg != b.high_msg) return false;
    if (b.num_msg > uid_limit || b.high_msg > uid_limit) return false;
    if (b.num_msg > SQUISH_MAX_MSGS) return false;
    if (b.len < SQUISH_BASE_SIZE || b.len >= 1024) return false;
    // The lower bound keeps decode_squish_frame within the bytes read_frame fetches and
    // frame_limit from dividing by zero.
    if (b.sz_sqhdr < SQUISH_FRAME_SIZE || b.sz_sqhdr >= 1024) return false;
    // An end inside the header would put the next frame on top of it.
    if (b.end_frame == 0 || b.end_frame < b.len) return false;
    // Equality passes, and 0 stands for an empty chain; read_frame still refuses a pointer equal
    // to end_frame, as it needs room for a frame header there.
    if (b.begin_frame > b.end_frame || b.last_frame > b.end_frame || b.free_frame > b.end_frame ||
        b.last_free_frame > b.end_frame)
        return false;
    // A base whose end lies beyond its file was cut short: its last frames
    // are gone, and appending behind them would hide that.
    if (b.end_frame > file_size) return false;
    return true;
}
