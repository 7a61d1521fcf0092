// veskutil mkqwk: builds a hub's MESSAGES.DAT, or the zipped QWK packet,
// from a small text description of the messages, the HEADERS.DAT of a hub
// that speaks the extended packet, and the hub's DOOR.ID and CONTROL.DAT.
//
// The description is read whole and checked before anything is written, so
// a bad description leaves no file behind. The header blocks follow the
// layout of import/qwk_block.h; raw overrides let a test put any byte
// anywhere in a header block to play a hostile hub.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "import/qwk_block.h"

namespace {

const char* const help_text =
    "Builds MESSAGES.DAT (or, with --zip, a QWK packet holding it as MESSAGES.DAT)\n"
    "from the text DESCRIPTION. OUTPUT is the file to write.\n"
    "\n"
    "  --zip   OUTPUT becomes a ZIP packet made with zip(1), members MESSAGES.DAT,\n"
    "          NETFLAGS.DAT when the description says netflags, HEADERS.DAT\n"
    "          when it has headers, DOOR.ID and CONTROL.DAT when it has door-id\n"
    "          and control-dat (without --zip these three are written in the\n"
    "          directory of OUTPUT)\n"
    "\n"
    "The description is one keyword per line, a blank, then its value. Lines\n"
    "starting with # and empty lines are ignored (outside a text).\n"
    "\n"
    "Packet keywords, anywhere in the description:\n"
    "  packet TEXT      the free text of the first block (default: Vesk-Max test hub)\n"
    "  door             the first block carries the door signature instead\n"
    "  netflags         the packet also holds an empty NETFLAGS.DAT (--zip only)\n"
    "  append HEX...    raw bytes added after the last message\n"
    "  truncate N       MESSAGES.DAT cut to N bytes at the end\n"
    "  headers-raw      lines up to a line holding only \".\", added to HEADERS.DAT\n"
    "                   as they stand after the messages' sections (to play a hub\n"
    "                   whose file is odd: sections for no message, repeated ones)\n"
    "  door-id          lines up to a line holding only \".\", the packet's DOOR.ID\n"
    "                   (\"CONTROLNAME = SBBS\", \"MIXEDCASE = YES\"); lines end in\n"
    "                   CR LF, \\c: none\n"
    "  control-dat      lines up to a line holding only \".\", the packet's\n"
    "                   CONTROL.DAT (the hub's name, ..., the node's name on line\n"
    "                   7, the conference count and list); lines end in CR LF\n"
    "\n"
    "Each message starts with the line \"message\" and takes:\n"
    "  conf N           hub conference number, 0-65535 (required)\n"
    "  to NAME          25 characters at most (required; may be empty)\n"
    "  from NAME        25 characters at most (required; may be empty)\n"
    "  subject TEXT     25 characters at most (required; may be empty)\n"
    "  date MM-DD-YY    8 characters at most (default 01-01-00)\n"
    "  time HH:MM       5 characters at most (default 00:00)\n"
    "  status S         public, public-read, private, private-read, vote, or one\n"
    "                   character (default public: a blank; vote is V)\n"
    "  nettag yes|no    the '*' net tag (default yes)\n"
    "  deleted yes|no   the active flag 0xE2 instead of 0xE1 (default no)\n"
    "  number N         message number field (default: the message's position)\n"
    "  refnum N         reference number field (default blanks)\n"
    "  password TEXT    password field (default blanks)\n"
    "  blocks TEXT      the block count field as written, 6 characters at most\n"
    "                   (default: the true count, header block included)\n"
    "  raw OFFSET HEX.. bytes put into the header block at OFFSET (0-127) last\n"
    "  text             the message text follows, up to a line holding only \".\";\n"
    "                   every line ends with the QWK line end 0xE3, and the last\n"
    "                   block is filled with blanks. A text line starting with \".\"\n"
    "                   is written with \"..\".\n"
    "  kludge LINE      a line put at the start of the text, before the body, in\n"
    "                   the order given: \"kludge Subject: the whole subject\",\n"
    "                   \"kludge @MSGID: <1.x@hub>\"; \"kludge\" alone, an empty line\n"
    "  via ROUTE        the route of a netmail (conf 0) as older hubs give it: the\n"
    "                   kludge line \"@VIA: ROUTE\" (\"via VERT/BBSESINF\")\n"
    "  net-addr ROUTE   the route as a hub that speaks QWKE gives it: the line\n"
    "                   \"SenderNetAddr: ROUTE\" in the message's HEADERS.DAT section\n"
    "  headers          the message's HEADERS.DAT section follows, up to a line\n"
    "                   holding only \".\"; mkqwk writes the section name (the hex\n"
    "                   offset of the header block, such as [80]) before it. Lines\n"
    "                   end in CR LF (\\c: none, so \"Key: v\\x0a\\c\" ends in LF)\n"
    "  utf8 yes|no      the section starts with \"Utf8 = true\" (or false); write the\n"
    "                   text and names in UTF-8 in the description\n"
    "\n"
    "In values and text lines, \\\\ is one backslash and \\xHH the byte HH; a line\n"
    "ending in \\c gets no line end; any other backslash stands for itself.\n"
    "HEX is a list of two-digit hex bytes separated by blanks.\n"
    "\n"
    "Examples:\n"
    "  packet My Hub BBS\n"
    "  message\n"
    "  conf 12\n"
    "  to ALL\n"
    "  from JOHN SMITH\n"
    "  subject Hello\n"
    "  date 12-31-93\n"
    "  time 23:59\n"
    "  text\n"
    "  Hello everyone.\n"
    "  .\n"
    "  message\n"
    "  conf 12\n"
    "  to ALL\n"
    "  from Alexandra Montgomery-Whit\n"
    "  subject Re: What is the best mode\n"
    "  kludge Subject: Re: What is the best modem for a two-line board?\n"
    "  kludge\n"
    "  headers\n"
    "  Message-ID: <7703.gen@hub.example>\n"
    "  In-Reply-To: <7688.gen@other.example>\n"
    "  WhenWritten: 20260101094700-0500  412c\n"
    "  Sender: Alexandra Montgomery-Whitfield\n"
    "  .\n"
    "  text\n"
    "  Hello all,\n"
    "  .\n"
    "  message\n"
    "  conf 0\n"
    "  to MYNODE\n"
    "  from BOB SMITH\n"
    "  subject Netmail for the sysop\n"
    "  via BBSESINF\n"
    "  text\n"
    "  Hello from a node of the hub.\n"
    "  .\n"
    "  message\n"
    "  conf 12\n"
    "  status vote\n"
    "  to\n"
    "  from JOHN SMITH\n"
    "  subject\n"
    "\n"
    "A description with an error is refused with its line number and the reason,\n"
    "and nothing is written. Exit code 0 on success, 1 when the description is\n"
    "refused or a file cannot be written, 2 for bad use.\n";

// One message as parse_description collects it and build_messages_dat writes it. The starting
// values are the defaults for keywords left out. conf at -1 and the has_to, has_from and
// has_subject flags mark what was not given, because an empty "to" is allowed and an empty string
// could not tell the two apart.
struct message_desc {
    long conf = -1;
    bool has_to = false, has_from = false, has_subject = false;
    std::string to, from, subject;
    std::string date = "01-01-00", time = "00:00";
    char status = ' ';
    bool nettag = true;
    bool deleted = false;
    std::string number;  // empty: the position
    std::string refnum, password;
    // Needed because an empty "blocks" value asks for a blank field, not for the true count.
    bool has_blocks = false;
    std::string blocks;
    // Offset and bytes of each raw line, in the order given; where two overlap, the later one
    // wins. parse_description makes sure that offset plus length stays within the block.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> raw;
    std::string text;  // QWK form, line ends 0xE3
    // Kept apart from text, so that a kludge line written after the text block still comes before
    // the body.
    std::string kludges;  // QWK form, put before the text
    bool has_section = false;
    std::string section;  // HEADERS.DAT lines after the section name
    int line = 0;      // where the message starts, for reports
};

// What holds for the packet as a whole. The has_ flags let an empty door-id or control-dat block
// still make its file, while an empty headers_raw adds nothing.
struct packet_desc {
    std::string first_text = "Vesk-Max test hub";
    bool door = false;
    bool netflags = false;
    std::vector<std::uint8_t> append;
    // -1 leaves the file at full length; 0 is a real value and gives an empty MESSAGES.DAT.
    long truncate = -1;
    std::string headers_raw;  // added to HEADERS.DAT after the sections
    bool has_door_id = false, has_control_dat = false;
    std::string door_id, control_dat;  // the files as written
    std::vector<message_desc> messages;
};

// Escapes of values and text lines. Returns false with a reason.
bool unescape(const std::string& in, std::string& out, bool& no_line_end, std::string& why) {
    // Works in two steps: a closing \c is taken off and reported through no_line_end, then the
    // other escapes are replaced from left to right. A byte that comes out of an escape is not
    // looked at again, so \x5cx41 gives the four characters \x41.
    out.clear();
    no_line_end = false;
    std::string s = in;
    // A backslash before the \c makes it literal: one\c gives "one" without a line end, while
    // one\\c gives the text one\c with its line end.
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\\c") == 0 &&
        (s.size() < 3 || s[s.size() - 3] != '\\')) {
        no_line_end = true;
        s.resize(s.size() - 2);
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out.push_back(s[i]);
            continue;
        }
        if (s[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (s[i + 1] == 'x') {
            std::string hex = s.substr(i + 2, 2);
            if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
                why = "\\x needs two hex digits";
                return false;
            }
            out.push_back(static_cast<char>(std::strtol(hex.c_str(), nullptr, 16)));
            // With the loop's own ++i this passes the four characters of an escape such as \x41.
            i += 3;
        } else {
            // Just the backslash is put out; the character after it is handled by the next round,
            // so \q stays \q.
            out.push_back('\\');
        }
    }
    return true;
}

// The limit of nine digits keeps the value below 1000000000, which fits even a 32-bit long, so
// strtol cannot overflow; signs and blanks are refused. out is written before the range is
// checked, so a caller that gets false has to give up, as parse_description does.
bool parse_number(const std::string& v, long lo, long hi, long& out) {
    if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = std::strtol(v.c_str(), nullptr, 10);
    return out >= lo && out <= hi;
}

// Takes tokens of exactly two hex digits: "00 ff" gives two bytes, "0ff" is refused, and so is a
// list without bytes. After false, out may hold the bytes read so far.
bool parse_hex_list(const std::string& v, std::vector<std::uint8_t>& out) {
    std::istringstream in(v);
    std::string tok;
    out.clear();
    while (in >> tok) {
        if (tok.size() != 2 || !std::isxdigit(static_cast<unsigned char>(tok[0])) ||
            !std::isxdigit(static_cast<unsigned char>(tok[1])))
            return false;
        out.push_back(static_cast<std::uint8_t>(std::strtol(tok.c_str(), nullptr, 16)));
    }
    return !out.empty();
}

bool parse_yes_no(const std::string& v, bool& out) {
    if (v == "yes") return out = true, true;
    if (v == "no") return out = false, true;
    return false;
}

// The lines after line i up to the closing "." line, unescaped, each ended
// by line_end unless it ends in \c. Returns the index of the "." line, or
// lines.size() when there is none; on a bad escape, fail_line is set.
std::size_t read_block(const std::vector<std::string>& lines, std::size_t i, const std::string& line_end,
                       std::string& out, std::size_t& fail_line, std::string& why) {
    // Adds to out without clearing it, so a keyword given twice joins its blocks. The closing dot
    // is looked for before escapes are replaced, so a line written as \x2e is text and not the
    // end.
    std::size_t j = i + 1;
    for (; j < lines.size() && lines[j] != "."; ++j) {
        std::string t = lines[j];
        // Takes one dot off a line that begins with two: ".." becomes "." and "..." becomes "..".
        if (t.size() >= 2 && t[0] == '.' && t[1] == '.') t.erase(0, 1);
        std::string conv;
        bool join = false;
        if (!unescape(t, conv, join, why)) {
            // The returned index alone cannot tell a bad escape from a closing line, so callers
            // set fail_line to lines.size() beforehand and test it first.
            fail_line = j;
            return j;
        }
        out += conv;
        if (!join) out += line_end;
    }
    return j;
}

const std::string qwk_line_end(1, static_cast<char>(qwk::LINE_END));

// Parses the whole description. On failure, error holds "line N: reason".
bool parse_description(const std::string& text, packet_desc& p, std::string& error) {
    // Split into lines first, so that read_block can run ahead by index and errors can name a
    // line. A CR before the LF is dropped, so a description with CR LF reads the same; a last line
    // without LF still counts.
    std::vector<std::string> lines;
    {
        std::string cur;
        for (char c : text) {
            if (c == '\n') {
                if (!cur.empty() && cur.back() == '\r') cur.pop_back();
                lines.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        if (!cur.empty()) lines.push_back(cur);
    }

    auto fail = [&](std::size_t idx, const std::string& why) {
        error = "line " + std::to_string(idx + 1) + ": " + why;
        return false;
    };
    // Names the first missing keyword and the line of "message", since a missing keyword has no
    // line of its own. It runs when the next message begins and once more after the last line, so
    // a message can take its keywords in any order.
    auto check_message = [&](const message_desc& m) {
        std::string missing;
        if (m.conf < 0) missing = "conf";
        else if (!m.has_to) missing = "to";
        else if (!m.has_from) missing = "from";
        else if (!m.has_subject) missing = "subject";
        if (missing.empty()) return true;
        error = "line " + std::to_string(m.line) + ": message without \"" + missing + "\"";
        return false;
    };

    // Points at the message being filled and is null before the first one. emplace_back may move
    // the messages, so m is set anew right after it; nothing else may add to p.messages while m is
    // in use.
    message_desc* m = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Applies between keywords only. Lines inside a block are taken by read_block, so a text
        // may hold empty lines and lines that start with #.
        if (line.empty() || line[0] == '#') continue;
        // The key ends at the first blank and that one blank is dropped; further blanks belong to
        // the value, so "to" followed by two blanks and ALL gives " ALL". A line without a blank
        // is all key, with an empty value.
        std::size_t sp = line.find(' ');
        std::string key = line.substr(0, sp);
        std::string raw_value = sp == std::string::npos ? "" : line.substr(sp + 1);
        std::string value;
        bool no_end = false;
        std::string why;
        if (!unescape(raw_value, value, no_end, why)) return fail(i, why);

        if (key == "message") {
            if (m && !check_message(*m)) return false;
            p.messages.emplace_back();
            m = &p.messages.back();
            m->line = static_cast<int>(i + 1);
            continue;
        }
        // Tested before the check for an open message and without touching m, so a packet keyword
        // may stand in the middle of a message, whose keywords then go on after it.
        if (key == "packet" || key == "door" || key == "netflags" || key == "append" || key == "truncate" ||
            key == "headers-raw" || key == "door-id" || key == "control-dat") {
            if (key == "packet") {
                if (value.size() > 128) return fail(i, "packet text longer than 128 characters");
                p.first_text = value;
            } else if (key == "door") {
                p.door = true;
            } else if (key == "netflags") {
                p.netflags = true;
            } else if (key == "append") {
                std::vector<std::uint8_t> bytes;
                if (!parse_hex_list(raw_value, bytes)) return fail(i, "append needs hex bytes such as \"00 ff\"");
                p.append.insert(p.append.end(), bytes.begin(), bytes.end());
            } else if (key == "truncate") {
                if (!parse_number(raw_value, 0, 999999999, p.truncate)) return fail(i, "truncate needs a byte count");
            } else {
                std::string& out = key == "headers-raw" ? p.headers_raw : key == "door-id" ? p.door_id : p.control_dat;
                if (key == "door-id") p.has_door_id = true;
                if (key == "control-dat") p.has_control_dat = true;
                // lines.size() is no valid index and so means that no escape failed. bad must be
                // tested before j, because after a bad escape j is the index of the failing line.
                std::size_t bad = lines.size();
                std::size_t j = read_block(lines, i, "\r\n", out, bad, why);
                if (bad != lines.size()) return fail(bad, why);
                if (j == lines.size()) return fail(i, key + " without its closing \".\" line");
                // Leaves i on the closing dot, which the loop's ++i then passes.
                i = j;
            }
            continue;
        }
        if (!m) return fail(i, "\"" + key + "\" is not a packet keyword (messages start with \"message\")");

        // Refuses a value that is too long instead of cutting it. The length is counted in bytes
        // after the escapes: \xE9 counts as one, a letter that takes two bytes in UTF-8 as two.
        auto fixed = [&](std::string& field, std::size_t cap, const char* name) {
            if (value.size() > cap) {
                fail(i, std::string(name) + " longer than " + std::to_string(cap) + " characters");
                return false;
            }
            field = value;
            return true;
        };
        if (key == "conf") {
            if (!parse_number(raw_value, 0, 65535, m->conf)) return fail(i, "conf needs a number 0-65535");
        } else if (key == "to") {
            if (!fixed(m->to, qwk::TO_LEN, "to")) return false;
            m->has_to = true;
        } else if (key == "from") {
            if (!fixed(m->from, qwk::FROM_LEN, "from")) return false;
            m->has_from = true;
        } else if (key == "subject") {
            if (!fixed(m->subject, qwk::SUBJ_LEN, "subject")) return false;
            m->has_subject = true;
        } else if (key == "date") {
            if (!fixed(m->date, qwk::DATE_LEN, "date")) return false;
        } else if (key == "time") {
            if (!fixed(m->time, qwk::TIME_LEN, "time")) return false;
        } else if (key == "number") {
            if (!fixed(m->number, qwk::MSGNUM_LEN, "number")) return false;
        } else if (key == "refnum") {
            if (!fixed(m->refnum, qwk::REFNUM_LEN, "refnum")) return false;
        } else if (key == "password") {
            if (!fixed(m->password, qwk::PASSWORD_LEN, "password")) return false;
        } else if (key == "blocks") {
            if (!fixed(m->blocks, qwk::BLOCKS_LEN, "blocks")) return false;
            m->has_blocks = true;
        } else if (key == "status") {
            if (value == "public") m->status = ' ';
            else if (value == "public-read") m->status = '-';
            else if (value == "private") m->status = '+';
            else if (value == "private-read") m->status = '*';
            else if (value == "vote") m->status = 'V';
            else if (value.size() == 1) m->status = value[0];
            else return fail(i, "status is public, public-read, private, private-read, vote or one character");
        } else if (key == "nettag") {
            if (!parse_yes_no(value, m->nettag)) return fail(i, "nettag is yes or no");
        } else if (key == "deleted") {
            if (!parse_yes_no(value, m->deleted)) return fail(i, "deleted is yes or no");
        } else if (key == "raw") {
            std::size_t sp2 = raw_value.find(' ');
            long ofs = 0;
            std::vector<std::uint8_t> bytes;
            if (sp2 == std::string::npos || !parse_number(raw_value.substr(0, sp2), 0, 127, ofs) ||
                !parse_hex_list(raw_value.substr(sp2 + 1), bytes))
                return fail(i, "raw needs an offset 0-127 and hex bytes, such as \"raw 21 00 ff\"");
            // build_messages_dat copies these bytes without a check of its own, so the end is
            // tested here: offset 126 with two bytes reaches 128 and fits, offset 127 with two is
            // refused.
            if (static_cast<std::size_t>(ofs) + bytes.size() > qwk::BLOCK_SIZE)
                return fail(i, "raw bytes run past the end of the header block");
            m->raw.emplace_back(static_cast<std::size_t>(ofs), bytes);
        } else if (key == "text" || key == "headers") {
            const bool text = key == "text";
            std::size_t bad = lines.size();
            // Text gets the QWK line end, section lines get CR LF. Both add to what is there, so
            // headers joins a section that net-addr began.
            std::size_t j = read_block(lines, i, text ? qwk_line_end : "\r\n", text ? m->text : m->section, bad, why);
            if (bad != lines.size()) return fail(bad, why);
            if (j == lines.size()) return fail(i, key + " without its closing \".\" line");
            if (!text) m->has_section = true;
            i = j;
        } else if (key == "kludge" || key == "via") {
            // "via VERT/BBSESINF" becomes "@VIA: VERT/BBSESINF" and the line end. A value ending
            // in \c gets none, so the next kludge or the body goes on in the same line.
            m->kludges += (key == "via" ? "@VIA: " : "") + value;
            if (!no_end) m->kludges += qwk_line_end;
        } else if (key == "net-addr") {
            m->section += "SenderNetAddr: " + value + "\r\n";
            m->has_section = true;
        } else if (key == "utf8") {
            bool on = false;
            if (!parse_yes_no(value, on)) return fail(i, "utf8 is yes or no");
            // Put at the front, so the Utf8 line leads the section no matter where the keyword
            // stands among headers and net-addr.
            m->section.insert(0, on ? "Utf8 = true\r\n" : "Utf8 = false\r\n");
            m->has_section = true;
        } else {
            return fail(i, "\"" + key + "\" is not a message keyword");
        }
    }
    // No further "message" line follows the last message, so it is checked here. A description
    // without messages passes and gives a file that starts with the first block alone.
    if (m && !check_message(*m)) return false;
    return true;
}

// Blanks the whole field first, then copies at most len bytes from the left: "9:30" in the 5 bytes
// of time becomes "9:30 ". The caller answers for ofs + len staying inside block.
void put_text(std::vector<std::uint8_t>& block, std::size_t ofs, std::size_t len, const std::string& s) {
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(ofs), block.begin() + static_cast<std::ptrdiff_t>(ofs + len),
              ' ');
    std::copy_n(s.begin(), std::min(len, s.size()), block.begin() + static_cast<std::ptrdiff_t>(ofs));
}

// Lower-case hex without leading zeros: 128 gives 80, 512 gives 200.
std::string hex_offset(std::size_t ofs) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zx", ofs);
    return buf;
}

// MESSAGES.DAT into out, HEADERS.DAT into headers (empty when the
// description has none).
std::vector<std::uint8_t> build_messages_dat(const packet_desc& p, std::string& headers) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> first(qwk::BLOCK_SIZE, ' ');
    put_text(first, 0, qwk::BLOCK_SIZE, p.door ? std::string(qwk::DOOR_SIGNATURE) : p.first_text);
    out.insert(out.end(), first.begin(), first.end());

    int position = 0;
    for (const auto& m : p.messages) {
        ++position;
        // Must run before the header block is added, while out.size() is still its offset. The
        // first message has [80]; if its body takes 200 bytes, and so two blocks, the next header
        // begins at 128 + 128 + 256 = 512, written [200].
        if (m.has_section) headers += "[" + hex_offset(out.size()) + "]\r\n" + m.section;
        const std::string body = m.kludges + m.text;
        // Rounds up: 0 bytes need no block, 128 need 1 and 129 need 2.
        std::size_t text_blocks = (body.size() + qwk::BLOCK_SIZE - 1) / qwk::BLOCK_SIZE;
        std::vector<std::uint8_t> h(qwk::BLOCK_SIZE, ' ');
        h[qwk::STATUS_OFS] = static_cast<std::uint8_t>(m.status);
        put_text(h, qwk::MSGNUM_OFS, qwk::MSGNUM_LEN, m.number.empty() ? std::to_string(position) : m.number);
        put_text(h, qwk::DATE_OFS, qwk::DATE_LEN, m.date);
        put_text(h, qwk::TIME_OFS, qwk::TIME_LEN, m.time);
        put_text(h, qwk::TO_OFS, qwk::TO_LEN, m.to);
        put_text(h, qwk::FROM_OFS, qwk::FROM_LEN, m.from);
        put_text(h, qwk::SUBJ_OFS, qwk::SUBJ_LEN, m.subject);
        put_text(h, qwk::PASSWORD_OFS, qwk::PASSWORD_LEN, m.password);
        put_text(h, qwk::REFNUM_OFS, qwk::REFNUM_LEN, m.refnum);
        // The count includes the header block, hence the 1; a "blocks" value changes this field
        // alone, not the number of blocks written.
        put_text(h, qwk::BLOCKS_OFS, qwk::BLOCKS_LEN, m.has_blocks ? m.blocks : std::to_string(1 + text_blocks));
        h[qwk::ACTIVE_OFS] = m.deleted ? qwk::DELETED : qwk::ACTIVE;
        // Low byte first: conference 300 (0x012C) is stored as 2C 01.
        h[qwk::CONF_OFS] = static_cast<std::uint8_t>(m.conf & 0xFF);
        h[qwk::CONF_OFS + 1] = static_cast<std::uint8_t>((m.conf >> 8) & 0xFF);
        h[qwk::LOGICAL_OFS] = static_cast<std::uint8_t>(position & 0xFF);
        h[qwk::LOGICAL_OFS + 1] = static_cast<std::uint8_t>((position >> 8) & 0xFF);
        h[qwk::NETTAG_OFS] = m.nettag ? '*' : ' ';
        // Comes after all the fields, so raw bytes win over them.
        for (const auto& [ofs, bytes] : m.raw) std::copy(bytes.begin(), bytes.end(), h.begin() + static_cast<std::ptrdiff_t>(ofs));
        out.insert(out.end(), h.begin(), h.end());

        std::vector<std::uint8_t> text(text_blocks * qwk::BLOCK_SIZE, ' ');
        std::copy(body.begin(), body.end(), text.begin());
        out.insert(out.end(), text.begin(), text.end());
    }
    headers += p.headers_raw;
    // append comes before truncate, so the cut counts the added bytes. A truncate beyond the end
    // changes nothing, and the offsets in headers are those from before the cut.
    out.insert(out.end(), p.append.begin(), p.append.end());
    if (p.truncate >= 0 && static_cast<std::size_t>(p.truncate) < out.size())
        out.resize(static_cast<std::size_t>(p.truncate));
    return out;
}

// trunc replaces an existing file, and an empty vector makes an empty one, as NETFLAGS.DAT needs.
// A failed open shows in the result too, because the stream stays failed through write.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// Runs zip without a shell, in dir, with the member names as they are.
int run_zip(const std::string& dir, const std::string& packet, const std::vector<std::string>& members) {
    // Returns the child's exit code, or -1 when the fork or the wait failed or a signal ended the
    // child. Only the child changes directory, so the caller keeps its own, and packet must be an
    // absolute path.
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // _exit ends the child without running the parent's exit handlers or flushing its stdio
        // buffers a second time. 127 is the code a shell gives for a command it cannot find.
        if (chdir(dir.c_str()) != 0) _exit(127);
        // argv will hold pointers into these strings, so args must be complete before argv is
        // built. -X keeps extra file attributes out of the archive.
        std::vector<std::string> args = {"zip", "-q", "-X", packet};
        args.insert(args.end(), members.begin(), members.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("zip", argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Needed because run_zip changes directory, where a relative path would mean another place. If the
// current directory cannot be had, the path comes back as given.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

std::vector<std::uint8_t> as_bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

using member_list = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The packet: MESSAGES.DAT, then the other members in their order.
int make_packet(const std::string& packet, const member_list& files) {
    std::string tmpl = "/tmp/vesk-mkqwk-XXXXXX";
    if (const char* t = std::getenv("TMPDIR"); t && *t) tmpl = std::string(t) + "/vesk-mkqwk-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so it needs a writable buffer with its
    // closing NUL.
    std::vector<char> dir(tmpl.begin(), tmpl.end());
    dir.push_back('\0');
    if (!mkdtemp(dir.data())) {
        std::fprintf(stderr, "veskutil mkqwk: cannot make a work directory: %s\n", std::strerror(errno));
        return 1;
    }
    std::string work = dir.data();
    std::vector<std::string> members;
    bool ok = true;
    for (const auto& [name, bytes] : files) {
        if (!ok) break;
        ok = write_file(work + "/" + name, bytes);
        // Added even when the write failed, so that the cleanup also removes a file written in
        // part.
        members.push_back(name);
    }
    int rc = 1;
    std::string target = absolute(packet);
    if (ok) {
        // zip adds to an existing archive; the packet must hold only these.
        if (std::remove(target.c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "veskutil mkqwk: cannot replace %s: %s\n", packet.c_str(), std::strerror(errno));
        } else {
            int z = run_zip(work, target, members);
            if (z == 0)
                rc = 0;
            else
                std::fprintf(stderr, "veskutil mkqwk: zip failed (exit code %d) making %s\n", z, packet.c_str());
        }
    } else {
        std::fprintf(stderr, "veskutil mkqwk: cannot write the work files in %s\n", work.c_str());
    }
    // Reached on success and failure alike. rmdir takes only an empty directory, so the members go
    // first.
    for (const auto& name : members) std::remove((work + "/" + name).c_str());
    rmdir(work.c_str());
    return rc;
}

int run_mkqwk(const std::vector<std::string>& args) {
    bool zip = false;
    std::vector<std::string> names;
    for (const auto& a : args) {
        if (a == "--zip")
            zip = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage_error("mkqwk", "unknown option " + a);
        else
            names.push_back(a);
    }
    if (names.size() != 2) return usage_error("mkqwk", "needs DESCRIPTION and OUTPUT");

    std::ifstream in(names[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "veskutil mkqwk: cannot read %s: %s\n", names[0].c_str(), std::strerror(errno));
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    packet_desc p;
    std::string error;
    if (!parse_description(text.str(), p, error)) {
        std::fprintf(stderr, "veskutil mkqwk: %s: %s\n", names[0].c_str(), error.c_str());
        return 1;
    }
    // Known only after parsing, yet it returns 2, as the missing option is bad use and not a bad
    // description.
    if (p.netflags && !zip) return usage_error("mkqwk", "netflags needs --zip (NETFLAGS.DAT lives in the packet)");

    std::string headers;
    // This call also fills headers, so the test for HEADERS.DAT has to come after it.
    member_list files = {{"MESSAGES.DAT", build_messages_dat(p, headers)}};
    if (p.netflags) files.emplace_back("NETFLAGS.DAT", std::vector<std::uint8_t>{});
    if (!headers.empty()) files.emplace_back("HEADERS.DAT", as_bytes(headers));
    if (p.has_door_id) files.emplace_back("DOOR.ID", as_bytes(p.door_id));
    if (p.has_control_dat) files.emplace_back("CONTROL.DAT", as_bytes(p.control_dat));
    if (zip) return make_packet(names[1], files);
    // MESSAGES.DAT under the name asked for, the others beside it.
    std::size_t slash = names[1].rfind('/');
    // Keeps the slash: "out/test.dat" gives "out/" and so out/HEADERS.DAT; without a slash dir is
    // empty and the files go to the current directory.
    std::string dir = slash == std::string::npos ? "" : names[1].substr(0, slash + 1);
    for (auto& [name, bytes] : files) name = name == "MESSAGES.DAT" ? names[1] : dir + name;
    for (const auto& [name, bytes] : files) {
        if (!write_file(name, bytes)) {
            std::fprintf(stderr, "veskutil mkqwk: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}

const veskutil_command mkqwk_command("mkqwk", "mkqwk [--zip] DESCRIPTION OUTPUT", help_text, run_mkqwk);

}  // namespace
