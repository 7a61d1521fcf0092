// The hash of a message's "to" name kept in the Squish index.
//
// The BBS finds a user's mail by this value, so it must match bit for bit:
// over the name's bytes up to the first NUL (at most 36), each taken as
// unsigned with ASCII A-Z folded to lower case, h = h * 16 + c; the top four
// bits g of h, when not zero, are ORed back in shifted right by 24 and ORed in
// again (OR, where the classic ELF hash uses exclusive-or). The result keeps
// 31 bits; the index sets the top bit for a message marked MSGREAD.
#pragma once

#include <cstddef>
#include <cstdint>

#include "msgapi/msgapi.h"

dword squish_hash(const std::uint8_t* name, std::size_t size);

// The index record's hash for a message: squish_hash of to, plus 0x80000000
// when attr has MSGREAD.
dword squish_index_hash(const XMSG& x);
