// The Squish index record codec (see squish_index.h).

#include "msgapi/squish_index.h"

#include "platform/byte_order.h"

// Packs and unpacks the three dwords of an index record without testing them, so an unused record
// keeps its 0 and 0xFFFFFFFF values both ways.
void encode_squish_index(const squish_index& r, std::span<std::uint8_t> out) {
    put_u32(out, SQI_OFS, r.ofs);
    put_u32(out, SQI_UMSGID, r.umsgid);
    put_u32(out, SQI_HASH, r.hash);
}

squish_index decode_squish_index(std::span<const std::uint8_t> in) {
    squish_index r;
    r.ofs = get_u32(in, SQI_OFS);
    r.umsgid = get_u32(in, SQI_UMSGID);
    r.hash = get_u32(in, SQI_HASH);
    return r;
}
