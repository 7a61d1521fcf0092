// HEADERS.DAT of a reply packet; see headers_dat.h.
#include "export/headers_dat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "export/control_info.h"
#include "export/qwke_kludges.h"
#include "export/reply_header.h"
#include "msgapi/dos_stamp.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"

namespace {

// Builds a HEADERS.DAT section as one string in memory and appends it to a file held open for the
// run. The ids and the zone come from the message's control information, the names, subject and
// date from its XMSG. The file has to be opened through open_headers_file first, which ends an
// unfinished last line with the same write function that later puts out the sections.
const std::string CRLF = "\r\n";

std::string when_written(SCOMBO written, std::span<const std::uint8_t> ctrl) {
    const stamp_parts p = split_stamp(written);
    std::optional<int> offset;
    if (auto tz = control_item(ctrl, "TZUTC")) offset = tzutc_minutes(*tz);
    if (!offset) offset = host_utc_offset_minutes(dos_clock{p.year, p.month, p.day, p.hour, p.minute, p.second});
    // The sign is printed on its own, so hours and minutes are taken from the absolute value: -210
    // gives 210, then 3 and 30, printed "-0330". The zone code keeps the sign through the 16-bit
    // cast, -210 becoming ff2e; +330 prints as "+0530  14a", without padding.
    const int east = std::abs(*offset);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%c%02d%02d  %x", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, *offset < 0 ? '-' : '+', east / 60, east % 60,
                  static_cast<unsigned>(static_cast<std::uint16_t>(*offset)));
    return text;
}

}  // namespace

bool mail_id(std::string_view id) {
    if (id.size() < 3 || id.front() != '<' || id.back() != '>') return false;
    const std::string_view inside = id.substr(1, id.size() - 2);
    const std::size_t at = inside.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < inside.size() &&
           std::none_of(inside.begin(), inside.end(), [](char c) {
               // Without the cast, a byte above 127 would be negative where char is signed and
               // would count as a control character.
               return static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>';
           });
}

std::string headers_section(std::uint32_t offset, const XMSG& xmsg, std::span<const std::uint8_t> ctrl,
                            std::string_view to_net_addr) {
    char name[16];
    std::snprintf(name, sizeof name, "[%x]", static_cast<unsigned>(offset));
    std::string s = name + CRLF;
    s += "Utf8 = false" + CRLF;
    s += "X-FTN-CHRS: CP437 2" + CRLF;
    if (auto id = control_item(ctrl, "MSGID"))
        s += (mail_id(*id) ? "Message-ID: " : "X-FTN-MSGID: ") + one_line(*id) + CRLF;
    if (auto reply = control_item(ctrl, "REPLY"))
        s += (mail_id(*reply) ? "In-Reply-To: " : "X-FTN-REPLY: ") + one_line(*reply) + CRLF;
    s += "WhenWritten: " + when_written(xmsg.date_written, ctrl) + CRLF;
    s += "Sender: " + reply_field(xmsg.from) + CRLF;
    s += "To: " + reply_field(xmsg.to) + CRLF;
    if (!to_net_addr.empty()) s += "ToNetAddr: " + one_line(std::string(to_net_addr)) + CRLF;
    s += "Subject: " + reply_field(xmsg.subj) + CRLF;
    return s + CRLF;
}

int open_headers_file(const std::string& name, bool continue_old) {
    const int h = dos_open(name, DOS_RDWR | DOS_CREAT | DOS_APPEND | (continue_old ? 0u : DOS_TRUNC));
    if (h < 0 || !continue_old) return h;
    // An old file whose last line has no end would run into the first new
    // section name.
    const long size = dos_filelength(h);
    // An empty file keeps this value and gets no line end. A last byte that cannot be read becomes
    // 0 below and counts as an unfinished line.
    char last = '\n';
    if (size > 0 && (dos_seek(h, size - 1, SEEK_SET) < 0 || dos_read(h, &last, 1) != 1)) last = 0;
    if (last != '\n' && !write_headers_section(h, CRLF)) {
        dos_close(h);
        return -1;
    }
    return h;
}

bool write_headers_section(int handle, const std::string& section) {
    // A short write counts as a failure too.
    return dos_write(handle, section.data(), section.size()) == static_cast<long>(section.size());
}
