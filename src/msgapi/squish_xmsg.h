// The XMSG header as a Squish frame stores it: 238 bytes after the frame
// header.
//
//   OFFSET  SIZE  MEANING
//   0       4     attr: attribute bits, all 32
//   4       36    from (raw: a 36-character name has no NUL)
//   40      36    to (raw)
//   76      72    subj (raw)
//   148     8     orig: zone, net, node, point (words)
//   156     8     dest: zone, net, node, point
//   164     4     date_written stamp (dos_stamp.h)
//   168     4     date_arrived stamp
//   172     2     utc_ofs: signed minutes from UTC
//   174     4     replyto: UMSGID this message replies to
//   178     36    replies: nine UMSGIDs (6 cost, 7 times read, 8 next reply)
//   214     4     umsgid: this message's UMSGID, valid when attr has MSGUID
//   218     20    FidoNet date text (fts_date.h), NUL-padded
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "msgapi/msgapi.h"

constexpr std::size_t SQUISH_XMSG_SIZE = 238;

constexpr std::size_t SQX_ATTR = 0;
constexpr std::size_t SQX_FROM = 4;
constexpr std::size_t SQX_TO = 40;
constexpr std::size_t SQX_SUBJ = 76;
constexpr std::size_t SQX_ORIG = 148;
constexpr std::size_t SQX_DEST = 156;
constexpr std::size_t SQX_DATE_WRITTEN = 164;
constexpr std::size_t SQX_DATE_ARRIVED = 168;
constexpr std::size_t SQX_UTC_OFS = 172;
constexpr std::size_t SQX_REPLYTO = 174;
constexpr std::size_t SQX_REPLIES = 178;
constexpr std::size_t SQX_UMSGID = 214;
constexpr std::size_t SQX_FTSC_DATE = 218;

// REQUIRES: out.size() >= SQUISH_XMSG_SIZE (in.size() likewise).
void encode_squish_xmsg(const XMSG& x, std::span<std::uint8_t> out);
XMSG decode_squish_xmsg(std::span<const std::uint8_t> in);

// The 8-byte network address (zone, net, node, point), shared with callers
// that keep addresses in records of their own.
void put_netaddr(std::span<std::uint8_t> b, std::size_t at, const NETADDR& a);
NETADDR get_netaddr(std::span<const std::uint8_t> b, std::size_t at);
