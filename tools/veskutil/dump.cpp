// veskutil dump: lists a message area through the message-base library, in a
// stable text form that tests compare and a sysop can read.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "msgapi/dos_stamp.h"
#include "msgapi/msgapi.h"

namespace {

// Turns one message area into text on standard output. run_dump checks the arguments, opens the
// library and then the area, prints the totals and calls dump_message for each number from 1 to
// the high message. dump_message opens, reads and closes one message before it prints the fields,
// sending stored text through shown so that control bytes cannot disturb the listing. A message
// that cannot be read costs one line at most, and the run goes on with exit code 0.
const char* const help_text =
    "Lists the message area at PATH through the message-base library. TYPE is\n"
    "squish (PATH is the base path, without .sqd) or msg (PATH is the\n"
    "directory of *.MSG files).\n"
    "\n"
    "The listing gives high_msg and num_msg, then for every message its\n"
    "number, UMSGID, attributes, names, addresses, both dates, lengths, control\n"
    "information and text. Bytes outside printable ASCII, and the backslash,\n"
    "are shown as \\xHH. The text is broken into lines after every CR, the\n"
    "control information (the message's kludges, such as MSGID, REPLY, TZUTC\n"
    "and CHRS, each opened by 0x01) also before every kludge, so it shows one\n"
    "kludge a line; each printed line starts with \"|\".\n"
    "\n"
    "Options:\n"
    "  --zone Z   the default zone given to the library (default 0); *.MSG\n"
    "             areas fill zones from it\n"
    "\n"
    "Exit code 0 when the area was listed, 1 when it cannot be opened, 2 for\n"
    "bad use.\n";

// Bytes as the listing shows them.
std::string shown(const byte* p, std::size_t n) {
    std::string out;
    char hex[8];
    for (std::size_t i = 0; i < n; ++i) {
        // The backslash is escaped as well, which keeps the form unambiguous: a stored CR shows as
        // \x0D, while the four characters \x0D stored as text show as \x5Cx0D.
        if (p[i] >= 0x20 && p[i] <= 0x7E && p[i] != '\\') {
            out += static_cast<char>(p[i]);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
            out += hex;
        }
    }
    return out;
}

std::string field(const byte* p, std::size_t size) {
    // The scan stops at size as well as at a zero, so a field filled to its last byte is not read
    // past its end. Bytes after the first zero are not shown.
    std::size_t n = 0;
    while (n < size && p[n] != 0) ++n;
    return shown(p, n);
}

// Prints p[0 .. n) as "|" lines, broken after every CR and, with
// items, before every 0x01 that does not open the buffer: the control
// information is then one kludge a line, its bytes exactly as stored.
void print_lines(const byte* p, std::size_t n, bool items = false) {
    // start is the first byte not yet printed. For 01 41 0D 01 42 with items set, the CR prints
    // the first three bytes and moves start to 3; the 0x01 at 3 equals start, so no empty line
    // comes out, and 01 42 is printed after the loop.
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (items && p[i] == 0x01 && i > start) {
            std::printf("    |%s\n", shown(p + start, i - start).c_str());
            start = i;
        }
        if (p[i] == 0x0D) {
            std::printf("    |%s\n", shown(p + start, i + 1 - start).c_str());
            start = i + 1;
        }
    }
    if (start < n) std::printf("    |%s\n", shown(p + start, n - start).c_str());
}

void print_date(const char* name, SCOMBO s) {
    stamp_parts p = split_stamp(s);
    std::printf("  %s: %04d-%02d-%02d %02d:%02d:%02d (date word 0x%04X, time word 0x%04X)\n", name, p.year, p.month,
                p.day, p.hour, p.minute, p.second, s.date, s.time);
}

void print_addr(const char* name, const NETADDR& a) {
    std::printf("  %s: %u:%u/%u.%u\n", name, a.zone, a.net, a.node, a.point);
}

void dump_message(HAREA area, dword n) {
    HMSG m = MsgOpenMsg(area, MOPEN_READ, n);
    if (m == nullptr) {
        // Numbers without a message are gaps in a *.MSG area.
        if (msgapierr != MERR_NOENT) std::printf("msg %u: unreadable (error %u)\n", n, msgapierr);
        return;
    }
    dword text_len = MsgGetTextLen(m);
    dword ctrl_len = MsgGetCtrlLen(m);
    // Both lengths must be tested before they size the buffers: 0xFFFFFFFF is the error value, not
    // a length.
    if (text_len == 0xFFFFFFFFu || ctrl_len == 0xFFFFFFFFu) {
        std::printf("msg %u: unreadable (error %u)\n", n, msgapierr);
        MsgCloseMsg(m);
        return;
    }
    XMSG x;
    // The extra byte keeps data() pointing at a real buffer when a length is 0.
    std::vector<byte> text(static_cast<std::size_t>(text_len) + 1, 0);
    std::vector<byte> ctrl(static_cast<std::size_t>(ctrl_len) + 1, 0);
    dword got = MsgReadMsg(m, &x, 0, text_len, text.data(), ctrl_len, ctrl.data());
    MsgCloseMsg(m);
    if (got == 0xFFFFFFFFu) {
        std::printf("msg %u: unreadable (error %u)\n", n, msgapierr);
        return;
    }
    std::printf("msg %u:\n  msgn: %u\n  umsgid: %u\n  attr: 0x%08X\n", n, n, MsgMsgnToUid(area, n), x.attr);
    std::printf("  from: \"%s\"\n", field(x.from, sizeof x.from).c_str());
    std::printf("  to: \"%s\"\n", field(x.to, sizeof x.to).c_str());
    std::printf("  subj: \"%s\"\n", field(x.subj, sizeof x.subj).c_str());
    print_addr("orig", x.orig);
    print_addr("dest", x.dest);
    print_date("date_written", x.date_written);
    print_date("date_arrived", x.date_arrived);
    std::printf("  ftsc_date: \"%s\"\n", field(x.__ftsc_date, sizeof x.__ftsc_date).c_str());
    std::printf("  utc_ofs: %d replyto: %u replies[0]: %u\n", x.utc_ofs, x.replyto, x.replies[0]);
    std::printf("  text_len: %u\n  ctrl_len: %u\n  read: %u\n", text_len, ctrl_len, got);
    std::printf("  ctrl (%u bytes):\n", ctrl_len);
    print_lines(ctrl.data(), ctrl_len, true);
    std::printf("  text (%u bytes):\n", got);
    print_lines(text.data(), got);
}

int run_dump(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    long zone = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--zone") {
            if (i + 1 >= args.size()) return usage_error("dump", "--zone needs a number");
            char* end = nullptr;
            zone = std::strtol(args[++i].c_str(), &end, 10);
            // strtol turns an empty string into 0 with end on the closing zero, so that case is
            // tested apart. In "2x" end stops on the x, and a number too big for long comes back
            // as its limit and fails the range test.
            if (args[i].empty() || *end != '\0' || zone < 0 || zone > 65535)
                return usage_error("dump", "bad zone \"" + args[i] + "\"");
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usage_error("dump", "unknown option \"" + args[i] + "\"");
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != 2) return usage_error("dump", "TYPE and PATH are needed");
    word type;
    if (plain[0] == "squish") type = MSGTYPE_SQUISH;
    else if (plain[0] == "msg") type = MSGTYPE_SDM;
    else return usage_error("dump", "TYPE must be squish or msg, not \"" + plain[0] + "\"");

    _minf minf;
    minf.def_zone = static_cast<word>(zone);
    MsgOpenApi(&minf);
    HAREA area = MsgOpenArea(plain[1].c_str(), MSGAREA_NORMAL, type);
    if (area == nullptr) {
        std::fprintf(stderr, "veskutil dump: cannot open area %s (error %u)\n", plain[1].c_str(), msgapierr);
        MsgCloseApi();
        return 1;
    }
    dword high = MsgGetHighMsg(area);
    std::printf("area: %s type 0x%X\nhigh_msg: %u\nnum_msg: %u\n", plain[1].c_str(), type, high, MsgGetNumMsg(area));
    // Message numbers start at 1. If high were 0xFFFFFFFF, n would wrap to 0 after the last
    // message and still be <= high, so the second test ends the loop.
    for (dword n = 1; n <= high && n != 0; ++n) dump_message(area, n);
    MsgCloseArea(area);
    MsgCloseApi();
    return 0;
}

const veskutil_command dump_command("dump", "dump TYPE PATH [--zone Z]", help_text, run_dump);

}  // namespace
