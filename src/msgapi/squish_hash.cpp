// The Squish "to" hash (see squish_hash.h).

#include "msgapi/squish_hash.h"

// Folds the name into h byte by byte, so "Al" gives 0x61, then 0x67C, and clears bit 31 at the end
// so that squish_index_hash can put the read mark there.
dword squish_hash(const std::uint8_t* name, std::size_t size) {
    dword h = 0;
    for (std::size_t i = 0; i < size && name[i] != 0; ++i) {
        dword c = name[i];
        if (c >= 'A' && c <= 'Z') c += 32;
        h = (h << 4) + c;
        dword g = h & 0xF0000000u;
        if (g != 0) {
            h |= g >> 24;
            h |= g;
        }
    }
    return h & 0x7FFFFFFFu;
}

dword squish_index_hash(const XMSG& x) {
    dword h = squish_hash(x.to, XMSG_TO_SIZE);
    if (x.attr & MSGREAD) h |= 0x80000000u;
    return h;
}
