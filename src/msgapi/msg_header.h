// The 190-byte header at the start of every *.MSG file.
//
//   OFFSET  SIZE  MEANING
//   0       36    from: sender, NUL-terminated (at most 35 characters)
//   36      36    to: addressee, NUL-terminated (at most 35)
//   72      72    subj: subject, NUL-terminated (at most 71)
//   144     20    FidoNet date text (fts_date.h), NUL-terminated
//   164     2     times read (kept as replies[7])
//   166     2     destination node
//   168     2     origin node
//   170     2     cost (kept as replies[6])
//   172     2     origin net
//   174     2     destination net
//   176     4     date_written stamp (dos_stamp.h)
//   180     4     date_arrived stamp
//   184     2     reply-to: number of the message this replies to
//   186     2     attribute bits 0-15
//   188     2     next reply
//   190     ...   the message body: kludge lines, then the text
//
// Zones and points have no place here; they travel in INTL, FMPT and TOPT
// kludge lines at the top of the body (sdm_kludge.h). Bytes 176-183 hold the
// stamps, so software that keeps zones and points there shows up as
// implausible stamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "msgapi/msgapi.h"

constexpr std::size_t MSG_HEADER_SIZE = 190;

constexpr std::size_t MSGH_FROM = 0;
constexpr std::size_t MSGH_TO = 36;
constexpr std::size_t MSGH_SUBJ = 72;
constexpr std::size_t MSGH_DATE = 144;
constexpr std::size_t MSGH_TIMES_READ = 164;
constexpr std::size_t MSGH_DEST_NODE = 166;
constexpr std::size_t MSGH_ORIG_NODE = 168;
constexpr std::size_t MSGH_COST = 170;
constexpr std::size_t MSGH_ORIG_NET = 172;
constexpr std::size_t MSGH_DEST_NET = 174;
constexpr std::size_t MSGH_DATE_WRITTEN = 176;
constexpr std::size_t MSGH_DATE_ARRIVED = 180;
constexpr std::size_t MSGH_REPLY_TO = 184;
constexpr std::size_t MSGH_ATTR = 186;
constexpr std::size_t MSGH_NEXT_REPLY = 188;

// The header's fields as stored, nothing interpreted.
struct msg_header {
    std::uint8_t from[36] = {};
    std::uint8_t to[36] = {};
    std::uint8_t subj[72] = {};
    std::uint8_t date[20] = {};
    word times_read = 0;
    word dest_node = 0;
    word orig_node = 0;
    word cost = 0;
    word orig_net = 0;
    word dest_net = 0;
    SCOMBO date_written;
    SCOMBO date_arrived;
    word reply_to = 0;
    word attr = 0;
    word next_reply = 0;
};

// REQUIRES: out.size() >= MSG_HEADER_SIZE (in.size() likewise).
void encode_msg_header(const msg_header& h, std::span<std::uint8_t> out);
msg_header decode_msg_header(std::span<const std::uint8_t> in);
