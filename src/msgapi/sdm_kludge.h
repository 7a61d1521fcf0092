// Control information in *.MSG files: kludge lines at the top of the body.
//
// At the API, control information is a control buffer: items each introduced
// by 0x01, no line ends between them, a NUL at the end
// ("\x01MSGID: 1:2/3 abcd\x01PID: x\0"). In a *.MSG file the same items are
// lines at the top of the body: 0x01, the item, CR (an "AREA:" item is written
// without its 0x01). Zones and points, which the 190-byte header cannot hold,
// travel as INTL, FMPT and TOPT items.
//
// Reading takes only the contiguous block at the very top: leading CR and LF
// bytes are passed over, then every line starting with 0x01 or "AREA:" is an
// item, each ended by one CR, LF, CR LF or LF CR. Blank lines between kludge
// lines belong to the block; blank lines after the last one stay text, and
// 0x8D is text, so the text comes back exactly as it was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgapi/msgapi.h"

struct kludge_block {
    // False when the bytes given ran out inside the block while more of the
    // body exists: the caller reads further and parses again.
    bool complete = true;
    // Offset of the text in the body (the bytes after the header).
    std::size_t text_start = 0;
    // The items as a control buffer, without its final NUL.
    std::string ctrl;
};

// Parses the kludge block at the top of body; whole says that body is the
// entire body (so running out of bytes ends the block).
kludge_block parse_kludges(std::span<const std::uint8_t> body, bool whole);

// The kludge lines for a caller's control buffer (the items up to its first
// NUL or its end).
std::string control_to_lines(std::span<const std::uint8_t> ctrl);

// Whether the control buffer holds an item starting with keyword ("INTL").
bool control_has(std::span<const std::uint8_t> ctrl, std::string_view keyword);

// The automatic lines written before the caller's own kludges: INTL when
// either zone differs from def_zone, FMPT for an origin point, TOPT for a
// destination point, each left out when the caller's buffer has its own.
std::string zone_point_lines(const XMSG& x, word def_zone, std::span<const std::uint8_t> ctrl);

// Where the text read back from a message written with x (may be null: no
// header in the write), ctrl and text begins in text: the kludge block at
// the top of the body it makes ends there (0 when it ends before the text
// starts).
std::size_t text_read_back(const XMSG* x, word def_zone, std::span<const std::uint8_t> ctrl,
                           std::span<const std::uint8_t> text);

// Applies INTL, FMPT and TOPT items of a control buffer to addresses read
// from a header (zones already def_zone, points 0). INTL counts only when its
// nets and nodes are the header's (otherwise the header wins); a zone of 0 in
// it keeps def_zone.
void apply_zone_kludges(std::string_view ctrl, XMSG& x);
