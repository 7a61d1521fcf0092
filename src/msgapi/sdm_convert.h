// XMSG to *.MSG header and back.
//
// Writing: names and subject are cut to 35/35/71 characters (the last byte
// of each field is always NUL), the date text is the caller's when not empty
// and otherwise made from date_written, the attribute keeps its low 16 bits,
// reply links their low 16 bits, times read and cost come from replies[7]
// and replies[6]. Zones and points go into kludge lines (sdm_kludge.h).
//
// Reading: control characters in names and subject become blanks, zones are
// def_zone and points 0 until the kludges say otherwise, and a stamp that is
// not plausible (dos_stamp.h) is taken from the date text instead.
#pragma once

#include <string_view>

#include "msgapi/msg_header.h"
#include "msgapi/msgapi.h"

msg_header sdm_header_from_xmsg(const XMSG& x);

// ctrl is the message's control buffer as parsed from its kludge lines.
XMSG sdm_xmsg_from_header(const msg_header& h, std::string_view ctrl, word def_zone);
