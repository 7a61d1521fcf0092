// The kludge lines at the start of a message text from a hub that speaks
// QWKE.
//
// Such a hub puts what the 25-byte header block cannot hold on lines of
// their own before the body, and older hubs their network kludges:
//
//   "To: " value          the whole recipient name
//   "From: " value        the whole author name
//   "Subject: " value     the whole subject
//   "@VIA: " route        "@MSGID: " id    "@REPLY: " id    "@TZ: " zone code
//
// in any order, each at most once; one empty line may follow them. A line
// that is none of these, or repeats one already seen, is the first line of
// the body. Keys are compared exactly; blanks after the colon are skipped,
// trailing blanks cut. Lines end with a carriage return (the QWK line end
// once converted), a line feed, or the pair CR LF.
//
// A To:, From: or Subject: line is there to lengthen what the header block
// had to cut, so it is taken only when its value starts with the header
// block's own field (blanks around it cut, letters compared without case,
// an empty field starts no value). Any other such line is the user's own
// text, written on some system of the network ("From: Hub Operator"): it is
// the first line of the body and stays in the text.
//
// The text comes from the hub: the scan reads only the bytes it is given,
// keeps at most KLUDGE_VALUE_ROOM bytes of a value (an id longer than that is
// dropped rather than cut into another id), and a NUL ends a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

constexpr std::size_t KLUDGE_VALUE_ROOM = 1024;

struct text_kludges {
    std::optional<std::string> to, from, subject;  // as written, not converted
    std::optional<std::string> msgid, reply;       // @MSGID: and @REPLY:
    // @VIA: the route the message took (exchange/netmail_route.h), as
    // written; via_cut when the line was longer than KLUDGE_VALUE_ROOM.
    std::optional<std::string> via;
    bool via_cut = false;
    // Bytes at the start of the text that the kludge lines (and the one empty
    // line after them) take; 0 when the text starts with its body.
    std::size_t length = 0;
    // False when the text given ends before the kludge lines do, so that
    // more text could change the result.
    bool complete = false;
};

// The header block's To, From and Subject, that the kludge lines lengthen.
struct kludge_fields {
    std::string_view to = {}, from = {}, subject = {};
};

// The fields of a 128-byte header block (qwk_block.h), each up to a NUL,
// blanks and tabs around it cut (as around a kludge line's value); views
// into block. REQUIRES: block.size() >= 128.
kludge_fields header_kludge_fields(std::span<const std::uint8_t> block);

// Scans text for the kludge lines of the message whose header block holds
// header. final says that no text follows the bytes
// given: a last line without a line end then ends there, and the result is
// always complete. A result that is complete without final stays the same
// for any text that continues the bytes given.
text_kludges scan_text_kludges(std::span<const std::uint8_t> text, const kludge_fields& header, bool final);
