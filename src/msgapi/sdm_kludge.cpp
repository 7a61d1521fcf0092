// Kludge lines of *.MSG files (see sdm_kludge.h).

#include "msgapi/sdm_kludge.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace {

constexpr std::uint8_t SOH = 0x01;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;

bool line_end(std::uint8_t c) { return c == CR || c == LF; }

bool starts_with(std::span<const std::uint8_t> b, std::size_t at, std::string_view s) {
    // The length check comes first, so a text cut off by the end of the buffer is no match;
    // parse_kludges() tests for such a cut separately.
    if (at + s.size() > b.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (b[at + i] != static_cast<std::uint8_t>(s[i])) return false;
    return true;
}

// Items of a control buffer, each without its 0x01.
std::vector<std::string_view> control_items(std::span<const std::uint8_t> ctrl) {
    // The views point into ctrl and are valid only as long as that buffer is. Reading ends at a
    // NUL, at the end of the span or at a first byte other than 0x01, so a buffer with or without
    // a closing NUL gives the same items.
    std::vector<std::string_view> items;
    std::size_t i = 0;
    while (i + 1 < ctrl.size() && ctrl[i] == SOH && ctrl[i + 1] != 0) {
        std::size_t start = ++i;
        while (i < ctrl.size() && ctrl[i] != SOH && ctrl[i] != 0) ++i;
        items.emplace_back(reinterpret_cast<const char*>(ctrl.data() + start), i - start);
    }
    return items;
}

bool keyword_item(std::string_view item, std::string_view keyword) {
    // A prefix test: "INTL" also matches a longer word beginning that way, while "INTL " with its
    // blank demands the whole word.
    return item.substr(0, keyword.size()) == keyword;
}

// A decimal number at the front of s, advancing s past it.
bool take_number(std::string_view& s, long& out) {
    std::size_t i = 0;
    long v = 0;
    // Nine digits at most keep v within a 32-bit long. A tenth digit stays in s, where a following
    // take_char() for ':' or '/' fails on it.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 9) {
        v = v * 10 + (s[i] - '0');
        ++i;
    }
    if (i == 0) return false;
    out = v;
    s.remove_prefix(i);
    return true;
}

bool take_char(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

void skip_blanks(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

// "z:n/f" into three numbers.
bool take_address(std::string_view& s, long& zone, long& net, long& node) {
    // On failure s may already be partly consumed, so the caller has to drop the item and not try
    // s again.
    return take_number(s, zone) && take_char(s, ':') && take_number(s, net) && take_char(s, '/') &&
           take_number(s, node);
}

// Whether every line control_to_lines makes of ctrl is one kludge line to
// parse_kludges: no item holds a line end.
bool lines_are_whole(std::span<const std::uint8_t> ctrl) {
    for (const std::uint8_t c : ctrl) {
        if (c == 0) break;
        if (line_end(c)) return false;
    }
    return true;
}

}  // namespace

// body starts right after the message header, and whole says that it reaches the end of the file.
// When a cut buffer leaves the outcome open, complete becomes false and sdm_msg::parse() starts
// again from nothing with twice the bytes, so a partly filled result does no harm.
kludge_block parse_kludges(std::span<const std::uint8_t> body, bool whole) {
    kludge_block kb;
    const std::size_t n = body.size();
    std::size_t pos = 0;
    while (pos < n && line_end(body[pos])) ++pos;
    for (;;) {
        if (pos >= n) {
            if (!whole) kb.complete = false;
            return kb;
        }
        bool soh = body[pos] == SOH;
        if (!soh && !starts_with(body, pos, "AREA:")) {
            // A short tail might still grow into "AREA:".
            if (!whole && pos + 5 > n && starts_with(body, pos, std::string_view("AREA:").substr(0, n - pos)))
                kb.complete = false;
            return kb;
        }
        std::size_t start = pos + (soh ? 1 : 0);
        std::size_t end = start;
        while (end < n && !line_end(body[end]) && body[end] != 0) ++end;
        if (end >= n && !whole) {
            kb.complete = false;
            return kb;
        }
        // Each item gets a 0x01 in front, even an "AREA:" line that had none in the file, because
        // control_items() splits on that byte.
        kb.ctrl += static_cast<char>(SOH);
        kb.ctrl.append(reinterpret_cast<const char*>(body.data() + start), end - start);
        if (end < n && line_end(body[end])) {
            // The buffer ends between two possible halves of a line end. Deciding now could leave
            // the LF of a CR LF pair as the first byte of the text.
            if (end + 1 >= n && !whole) {
                kb.complete = false;
                return kb;
            }
            std::uint8_t a = body[end];
            // CR LF or LF CR counts as one line end, but CR CR as two, the second being an empty
            // line.
            if (end + 1 < n && line_end(body[end + 1]) && body[end + 1] != a) end += 2;
            else end += 1;
        }
        // Empty lines are skipped only in search of another kludge; text_start stays before them.
        // In "\x01PID x\r\rHi" it is 7, so the text is "\rHi".
        kb.text_start = end;
        pos = end;
        while (pos < n && line_end(body[pos])) ++pos;
    }
}

std::string control_to_lines(std::span<const std::uint8_t> ctrl) {
    std::string out;
    for (std::string_view item : control_items(ctrl)) {
        // "AREA:" goes back into the file without the 0x01 that parse_kludges() put before it.
        if (!keyword_item(item, "AREA:")) out += static_cast<char>(SOH);
        out.append(item);
        out += static_cast<char>(CR);
    }
    return out;
}

std::size_t text_read_back(const XMSG* x, word def_zone, std::span<const std::uint8_t> ctrl,
                           std::span<const std::uint8_t> text) {
    // The usual case, asked for every message checked: the block is the
    // written lines alone (each its own kludge line, the automatic ones
    // always), and a text that cannot continue it (no line end to join
    // the last line's CR or to pass over, no kludge line, no "AREA:")
    // ends it at once.
    if (text.empty()) return 0;
    const std::uint8_t first = text[0];
    if (!line_end(first) && first != SOH && first != 'A' && lines_are_whole(ctrl)) return 0;
    const std::string lines = (x ? zone_point_lines(*x, def_zone, ctrl) : std::string()) + control_to_lines(ctrl);
    // The block rarely reaches far into the text: its start is looked at
    // first, the whole body only when the block runs on past it.
    for (std::size_t look = 1024;; look = text.size()) {
        const std::size_t n = std::min(look, text.size());
        std::vector<std::uint8_t> body(lines.begin(), lines.end());
        body.insert(body.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        const kludge_block kb = parse_kludges(body, n == text.size());
        if (kb.complete) return kb.text_start > lines.size() ? kb.text_start - lines.size() : 0;
    }
}

bool control_has(std::span<const std::uint8_t> ctrl, std::string_view keyword) {
    for (std::string_view item : control_items(ctrl))
        if (keyword_item(item, keyword)) return true;
    return false;
}

std::string zone_point_lines(const XMSG& x, word def_zone, std::span<const std::uint8_t> ctrl) {
    // Made twice for every message stored (its duplicate check reads the
    // text back as the base will give it), hence without printf.
    std::string out;
    auto number = [&out](unsigned v) {
        char digits[8];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    if ((x.dest.zone != def_zone || x.orig.zone != def_zone) && !control_has(ctrl, "INTL")) {
        const std::array<unsigned, 6> parts{x.dest.zone, x.dest.net, x.dest.node, x.orig.zone, x.orig.net, x.orig.node};
        out += "\x01INTL ";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            number(parts[i]);
            out += ":/ :/\r"[i];  // dz:dn/df oz:on/of, the line's end
        }
    }
    if (x.orig.point != 0 && !control_has(ctrl, "FMPT")) {
        out += "\x01" "FMPT ";
        number(x.orig.point);
        out += '\r';
    }
    if (x.dest.point != 0 && !control_has(ctrl, "TOPT")) {
        out += "\x01TOPT ";
        number(x.dest.point);
        out += '\r';
    }
    return out;
}

void apply_zone_kludges(std::string_view ctrl, XMSG& x) {
    auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(ctrl.data()), ctrl.size());
    for (std::string_view item : control_items(bytes)) {
        std::string_view rest;
        if (keyword_item(item, "INTL ")) {
            rest = item.substr(5);
            long dz, dn, df, oz, on, of;
            skip_blanks(rest);
            if (!take_address(rest, dz, dn, df)) continue;
            skip_blanks(rest);
            if (!take_address(rest, oz, on, of)) continue;
            // A message routed through a gate keeps the header's addresses.
            if (dn != x.dest.net || df != x.dest.node || on != x.orig.net || of != x.orig.node) continue;
            // A zone of 0 in the line leaves the default zone in place.
            if (dz != 0) x.dest.zone = static_cast<word>(dz);
            if (oz != 0) x.orig.zone = static_cast<word>(oz);
        } else if (keyword_item(item, "FMPT ") || keyword_item(item, "TOPT ")) {
            rest = item.substr(5);
            skip_blanks(rest);
            long p;
            if (!take_number(rest, p)) continue;
            // Only the two keywords tested above get here, so the first letter tells the origin's
            // point from the destination's.
            if (item[0] == 'F') x.orig.point = static_cast<word>(p);
            else x.dest.point = static_cast<word>(p);
        }
    }
}
