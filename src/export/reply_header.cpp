// The header block of a reply; see reply_header.h for the layout.
#include "export/reply_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "export/qwke_kludges.h"
#include "platform/byte_order.h"
#include "platform/dos_path.h"

namespace {

// Writes text into a blank-padded field of len bytes, cut to len.
void put_field(std::span<std::uint8_t> out, std::size_t offset, std::size_t len, const std::string& text) {
    // Only the text's own bytes are written; the padding is what the caller's fill left there, so
    // the block must be blanked first.
    const std::size_t n = std::min(len, text.size());
    std::memcpy(out.data() + offset, text.data(), n);
}

char status_flag(dword attr) {
    const bool priv = (attr & MSGPRIVATE) != 0;
    const bool read = (attr & MSGREAD) != 0;
    if (priv) return read ? '*' : '+';
    return read ? '-' : ' ';
}

}  // namespace

// A field filled to its last byte has no NUL and is taken whole, without reading past it.
std::string xmsg_text(std::span<const std::uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

// Line ends become blanks before the trimming, so one at either end is cut as well: "\tBob\r"
// gives "Bob". A field of nothing but blanks gives "".
std::string reply_field(std::span<const std::uint8_t> field) {
    std::string s = one_line(xmsg_text(field));
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t lead = 0;
    while (lead < s.size() && blank(s[lead])) ++lead;
    return s.substr(lead);
}

std::string reply_subject(const XMSG& xmsg) {
    std::string s = reply_field(xmsg.subj);
    // The cut comes after the trimming, so a subject cut just behind a word gap may still end in a
    // blank.
    if (s.size() > REPLY_SUBJECT_MAX) s.resize(REPLY_SUBJECT_MAX);
    return s;
}

void create_qheader(const XMSG& xmsg, std::uint16_t hub_conf, std::span<std::uint8_t, qwk::BLOCK_SIZE> qwk,
                    name_case names) {
    std::fill(qwk.begin(), qwk.end(), std::uint8_t{' '});
    qwk[qwk::STATUS_OFS] = static_cast<std::uint8_t>(status_flag(xmsg.attr));
    put_field(qwk, qwk::MSGNUM_OFS, qwk::MSGNUM_LEN, std::to_string(hub_conf));

    // Packed DOS words: the date holds years since 1980 in bits 9 to 15, month in 5 to 8, day in 0
    // to 4; the time holds hours from bit 11 and minutes from bit 5. So 0x586F becomes "03/15/24"
    // and 0x6DA0 "13:45"; the seconds are dropped. A zero date comes out as "00/00/80".
    const word d = xmsg.date_written.date;
    const word t = xmsg.date_written.time;
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%2.2i/%2.2i/%2.2i", (d >> 5) & 0x0F, d & 0x1F, ((d >> 9) + 1980) % 100);
    put_field(qwk, qwk::DATE_OFS, qwk::DATE_LEN, stamp);
    std::snprintf(stamp, sizeof stamp, "%2.2i:%2.2i", (t >> 11) & 0x1F, (t >> 5) & 0x3F);
    put_field(qwk, qwk::TIME_OFS, qwk::TIME_LEN, stamp);

    // Changes the case only; put_field does the cut to the field's length.
    auto name = [names](std::span<const std::uint8_t> field) {
        return names == name_case::as_written ? reply_field(field) : ascii_upper(reply_field(field));
    };
    put_field(qwk, qwk::TO_OFS, qwk::TO_LEN, name(xmsg.to));
    put_field(qwk, qwk::FROM_OFS, qwk::FROM_LEN, name(xmsg.from));
    put_field(qwk, qwk::SUBJ_OFS, qwk::SUBJ_LEN, reply_subject(xmsg));

    qwk[qwk::ACTIVE_OFS] = qwk::ACTIVE;
    put_u16(qwk, qwk::CONF_OFS, hub_conf);
    qwk[qwk::LOGICAL_OFS] = 0x20;
    qwk[qwk::LOGICAL_OFS + 1] = 0x00;
    qwk[qwk::NETTAG_OFS] = '*';
}
