// veskutil post: writes one message into an area the way the program's
// import does, so that areas can be filled for tests and demonstrations.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "msgapi/dos_stamp.h"
#include "msgapi/msgapi.h"
#include "platform/dos_env.h"

namespace {

// Parses a command line into a message header, control items and a body, then stores them as a new
// message through the MsgAPI calls. run_post drives it all: the small parsers above it turn text
// into addresses and dates, and msgid_of reads the parent when a reply is written. Arguments are
// checked and the text file is read before the library is opened, so those failures return with
// nothing to undo. After that, the API, area, lock and message are opened in that order and
// released in reverse.
const char* const help_text =
    "Writes one message into the area at PATH (TYPE squish or msg; the area is\n"
    "created when missing) and prints its UMSGID. The text is the bytes of\n"
    "TEXTFILE exactly as they are (lines normally end in CR).\n"
    "\n"
    "  --from NAME, --to NAME   sender and addressee (at most 36 bytes kept)\n"
    "  --subj TEXT              subject (at most 72 bytes kept)\n"
    "  --attr HEX               attribute bits (default 0; 1 is private)\n"
    "  --orig Z:N/F.P           origin address (default 0:0/0.0)\n"
    "  --zone Z                 the default zone given to the library (default 0)\n"
    "  --written \"YYYY-MM-DD HH:MM:SS\"   date written (default now)\n"
    "  --arrived \"YYYY-MM-DD HH:MM:SS\"   date arrived (default now)\n"
    "  --kludge ITEM            one item of control information, written as\n"
    "                           ^AITEM (\"MSGID: 1:234/56 1a2b3c4d\", \"TZUTC: -0500\");\n"
    "                           may be given more than once, kept in order\n"
    "  --reply-to N             the message is a reply to message N of the same\n"
    "                           area, linked to it (the header's replyto) and\n"
    "                           with its ^AMSGID value as this message's ^AREPLY,\n"
    "                           as a BBS message reader writes it\n"
    "\n"
    "In the netmail area (the one configured for hub conference 0), --to\n"
    "\"name@ID\" (or \"name@HOP/ID\") writes a netmail that the export sends to\n"
    "that system by the hub; a --reply-to an imported netmail goes back by the\n"
    "route the netmail came by.\n"
    "\n"
    "The destination is 0:0/0.0, as for every imported message. Exit code 0\n"
    "when the message was written, 1 when the area or the text file cannot be\n"
    "used, 2 for bad use.\n";

// Reads decimal digits at pos and leaves pos on the first character not taken. At most six digits
// are read, so v stays at or below 999999 and cannot overflow; a seventh digit is left over and
// fails the caller's separator or end check. out is written only on success, but pos may have
// moved on failure.
bool number_in(const std::string& s, std::size_t& pos, long high, long& out) {
    std::size_t start = pos;
    long v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 6) v = v * 10 + (s[pos++] - '0');
    if (pos == start || v > high) return false;
    out = v;
    return true;
}

// Accepts Z:N/F with an optional .P, and nothing after it. "1:234/56" leaves pt at 0, while
// "1:234/56." fails because a point must be followed by digits. The size tests come before each
// s[p++], and a is assigned only once the whole string has matched.
bool parse_address(const std::string& s, NETADDR& a) {
    std::size_t p = 0;
    long z, n, f, pt = 0;
    if (!number_in(s, p, 65535, z) || p >= s.size() || s[p++] != ':') return false;
    if (!number_in(s, p, 65535, n) || p >= s.size() || s[p++] != '/') return false;
    if (!number_in(s, p, 65535, f)) return false;
    if (p < s.size() && (s[p++] != '.' || !number_in(s, p, 65535, pt))) return false;
    if (p != s.size()) return false;
    a = NETADDR{static_cast<word>(z), static_cast<word>(n), static_cast<word>(f), static_cast<word>(pt)};
    return true;
}

// The ^AMSGID value of message n of the open area, "" when it has none.
std::string msgid_of(HAREA area, dword n) {
    HMSG m = MsgOpenMsg(area, MOPEN_READ, n);
    if (m == nullptr) return "";
    const dword clen = MsgGetCtrlLen(m);
    std::string id;
    if (clen != 0xFFFFFFFFu && clen > 0) {
        // The extra zero byte guarantees a terminator for the conversion to a string below,
        // whatever the read puts in the first clen bytes.
        std::vector<byte> ctrl(std::size_t{clen} + 1, 0);
        if (MsgReadMsg(m, nullptr, 0, 0, nullptr, clen, ctrl.data()) != 0xFFFFFFFFu) {
            const std::string items(reinterpret_cast<const char*>(ctrl.data()));
            const std::string key = "\x01MSGID: ";
            const std::size_t at = items.find(key);
            if (at != std::string::npos) {
                const std::size_t from = at + key.size();
                // The value runs to the next ^A or to the end of the block. For "^AMSGID: 1:234/56
                // 1a2b3c4d^ATZUTC: -0500", from is 8 and the next ^A is at 25, giving 17
                // characters. With no further ^A, npos minus from is still a huge count, which
                // substr cuts at the end.
                id = items.substr(from, items.find('\x01', from) - from);
            }
        }
    }
    MsgCloseMsg(m);
    return id;
}

bool parse_date(const std::string& s, SCOMBO& out) {
    int y, mo, d, h, mi, se;
    char tail;
    // The seventh conversion only detects trailing characters: a clean date gives 6, and anything
    // after the seconds gives 7 and is refused.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6) return false;
    // The year limits are those of a DOS date, which holds a seven-bit offset from 1980: 1980 +
    // 127 = 2107.
    if (y < 1980 || y > 2107 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
    out = make_stamp(y, mo, d, h, mi, se);
    return true;
}

// Fills the rest of the field with zeros. Text as long as the field or longer is cut and leaves no
// terminating NUL, so readers must stop at the field size.
void copy_field(byte* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

int run_post(const std::vector<std::string>& args) {
    std::string from, to, subj, written, arrived, kludges;
    long reply_to = 0;
    bool have_from = false, have_to = false, have_subj = false;
    XMSG x;
    long zone = 0;
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (i + 1 >= args.size()) return usage_error("post", a + " needs a value");
            // The next argument is taken as the value even when it begins with "--", so a subject
            // may start with dashes.
            const std::string& v = args[++i];
            if (a == "--from") from = v, have_from = true;
            else if (a == "--to") to = v, have_to = true;
            else if (a == "--subj") subj = v, have_subj = true;
            else if (a == "--written") written = v;
            else if (a == "--arrived") arrived = v;
            else if (a == "--kludge") {
                // A ^A inside an item would start another item, and a NUL would end the block
                // early. The explicit length 4 is needed to get the NUL into the search set.
                if (v.empty() || v.find_first_of(std::string("\x01\r\n\0", 4)) != std::string::npos)
                    return usage_error("post", "bad kludge \"" + v + "\"");
                kludges += "\x01" + v;
            } else if (a == "--reply-to") {
                char* end = nullptr;
                reply_to = std::strtol(v.c_str(), &end, 10);
                // Refusing 0 keeps it free to mean "not a reply" further down.
                if (v.empty() || *end != '\0' || reply_to < 1)
                    return usage_error("post", "bad message number \"" + v + "\"");
            } else if (a == "--attr") {
                char* end = nullptr;
                unsigned long bits = std::strtoul(v.c_str(), &end, 16);
                // strtoul accepts a minus sign and wraps the value, hence the test on the first
                // character. The upper bound matters where unsigned long is wider than 32 bits.
                if (v.empty() || *end != '\0' || v[0] == '-' || bits > 0xFFFFFFFFul)
                    return usage_error("post", "bad attribute \"" + v + "\"");
                x.attr = static_cast<dword>(bits);
            } else if (a == "--orig") {
                if (!parse_address(v, x.orig)) return usage_error("post", "bad address \"" + v + "\"");
            } else if (a == "--zone") {
                char* end = nullptr;
                zone = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end != '\0' || zone < 0 || zone > 65535)
                    return usage_error("post", "bad zone \"" + v + "\"");
            } else {
                return usage_error("post", "unknown option \"" + a + "\"");
            }
        } else {
            plain.push_back(a);
        }
    }
    if (plain.size() != 3) return usage_error("post", "TYPE, PATH and TEXTFILE are needed");
    if (!have_from || !have_to || !have_subj) return usage_error("post", "--from, --to and --subj are needed");
    word type;
    if (plain[0] == "squish") type = MSGTYPE_SQUISH;
    else if (plain[0] == "msg") type = MSGTYPE_SDM;
    else return usage_error("post", "TYPE must be squish or msg, not \"" + plain[0] + "\"");

    dos_clock now = clock_now();
    SCOMBO now_stamp = make_stamp(now.year, now.month, now.day, now.hour, now.minute, now.second);
    // Both dates start from one clock reading, so they are equal unless an option replaces them.
    x.date_written = x.date_arrived = now_stamp;
    if (!written.empty() && !parse_date(written, x.date_written))
        return usage_error("post", "bad date \"" + written + "\"");
    if (!arrived.empty() && !parse_date(arrived, x.date_arrived))
        return usage_error("post", "bad date \"" + arrived + "\"");
    copy_field(x.from, sizeof x.from, from);
    copy_field(x.to, sizeof x.to, to);
    copy_field(x.subj, sizeof x.subj, subj);

    // Read before the area is opened, so that a missing text file does not leave a newly created
    // area behind.
    std::ifstream in(plain[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "veskutil post: cannot read %s\n", plain[2].c_str());
        return 1;
    }
    std::vector<byte> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Taken before the NUL is added, so the terminator is not part of the stored text.
    const dword length = static_cast<dword>(text.size());
    text.push_back(0);  // as in the import's cleared work buffer

    _minf minf;
    minf.def_zone = static_cast<word>(zone);
    MsgOpenApi(&minf);
    int rc = 1;
    HAREA area = MsgOpenArea(plain[1].c_str(), MSGAREA_CRIFNEC, type);
    if (area == nullptr) {
        std::fprintf(stderr, "veskutil post: cannot open area %s (error %u)\n", plain[1].c_str(), msgapierr);
    } else {
        // Held from the parent lookup until the new UMSGID is printed, so that message numbers do
        // not shift between these calls.
        MsgLock(area);
        if (reply_to != 0) {
            x.replyto = MsgMsgnToUid(area, static_cast<dword>(reply_to));
            const std::string parent = msgid_of(area, static_cast<dword>(reply_to));
            // Without a parent MSGID the message is still written, with replyto set but no
            // ^AREPLY.
            if (parent.empty())
                std::fprintf(stderr, "veskutil post: message %ld of %s has no MSGID to reply to\n", reply_to,
                             plain[1].c_str());
            else
                kludges += "\x01REPLY: " + parent;
        }
        // One item "TZUTC: -0500" takes 12 characters, plus ^A and the NUL: 14. ctrl points into
        // kludges, which must not change from here until the write.
        const dword clen = kludges.empty() ? 0 : static_cast<dword>(kludges.size() + 1);  // the NUL counts
        const byte* ctrl = kludges.empty() ? nullptr : reinterpret_cast<const byte*>(kludges.c_str());
        HMSG m = MsgOpenMsg(area, MOPEN_CREATE, 0);
        if (m == nullptr) {
            std::fprintf(stderr, "veskutil post: cannot create a message in %s (error %u)\n", plain[1].c_str(),
                         msgapierr);
        } else if (MsgWriteMsg(m, 0, &x, text.data(), length, length, clen, ctrl) != 0) {
            std::fprintf(stderr, "veskutil post: cannot write the message (error %u)\n", msgapierr);
            MsgCloseMsg(m);
        } else {
            MsgCloseMsg(m);
            // The message just closed is the highest in the area. Only its UMSGID goes to standard
            // output; errors go to stderr, so a script can capture the number.
            std::printf("%u\n", MsgMsgnToUid(area, MsgGetHighMsg(area)));
            rc = 0;
        }
        MsgUnlock(area);
        MsgCloseArea(area);
    }
    MsgCloseApi();
    return rc;
}

// The usage line here, help_text and the option chain in run_post must be changed together.
const veskutil_command post_command(
    "post",
    "post TYPE PATH --from NAME --to NAME --subj TEXT [--attr HEX] [--orig Z:N/F.P] [--zone Z] "
    "[--written \"YYYY-MM-DD HH:MM:SS\"] [--arrived \"YYYY-MM-DD HH:MM:SS\"] [--kludge ITEM]... [--reply-to N] "
    "TEXTFILE",
    help_text, run_post);

}  // namespace
