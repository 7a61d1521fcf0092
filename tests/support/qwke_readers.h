// Test support: the way the readers and hubs of a QWKE network read the
// replies of a reply packet, each as a small reader of its own, so that a
// test can show what each of them makes of what the export wrote.
//
// Each reader gets one reply (its header block, its text blocks and its
// HEADERS.DAT section) and returns what it shows: To, From and Subject, and
// the text as a list of lines. "Taken" below means that a line sets a field
// and leaves the text.
//
//   enigma_read     a BBS package's QWK and REP reader: at the top of the
//                   text, after any number of empty lines (which stay), a
//                   line starting with To:, From:, Subject:, @VIA:, @MSGID:,
//                   @REPLY:, @TZ: or @REPLYTO: in exactly that case is taken
//                   (no blank needed after the colon, the value trimmed, the
//                   later of two wins); the first other line ends the
//                   search. The section's To and Subject then win; its
//                   Sender is not used. A section without Utf8 is an error.
//   multimail_read  an offline reader showing a reply packet: case-blind
//                   keys, blanks after the colon passed over, a value of 71
//                   characters at most (the rest of the line stays as text).
//                   With the packet's TOREADER.EXT it takes To:, From: and
//                   Subject: lines in any order; without it only Subject:,
//                   and only as the text's first line. After a taken line
//                   the empty lines that follow are dropped; an empty first
//                   line, a first line starting with a blank or any other
//                   line ends the search. HEADERS.DAT is not read.
//   qwke_door_read  a door that reads replies the way the QWKE text asks:
//                   To:, From: and Subject: lines at the very top (letters
//                   in any case, so that it takes the most), then the one
//                   empty line that is to follow them; it takes From too,
//                   as a door that does not check the user's right to a
//                   name would.
//
// Header-only, so that only the tests that include it depend on it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// One reply of a reply packet.
struct reply_in_packet {
    std::string header;                         // the 128-byte header block
    std::string text;                           // the text blocks
    bool has_section = false;                   // HEADERS.DAT has its section
    std::map<std::string, std::string> section; // its keys, first occurrence
};

// What a reader shows of a reply.
struct reader_view {
    std::string to, from, subject;
    std::vector<std::string> lines;
    std::string error;  // the reader refused the reply
};

namespace qwke_readers {

inline std::string trimmed(std::string s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

inline std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The header block's view of a reply: the three fields, trimmed.
inline reader_view from_header(const reply_in_packet& r) {
    reader_view v;
    v.to = trimmed(r.header.substr(21, 25));
    v.from = trimmed(r.header.substr(46, 25));
    v.subject = trimmed(r.header.substr(71, 25));
    return v;
}

// The text's lines, split at line_end; what follows the last line end is
// the last block's filling (blanks), no line.
inline std::vector<std::string> text_lines(const std::string& text, char line_end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t e; (e = text.find(line_end, start)) != std::string::npos; start = e + 1)
        lines.push_back(text.substr(start, e - start));
    const std::string rest = text.substr(start);
    if (rest.find_first_not_of(' ') != std::string::npos) lines.push_back(rest);
    return lines;
}

}  // namespace qwke_readers

// The replies of a reply message file (the BBS ID block first) with their
// HEADERS.DAT sections ("[80]" names the header block at offset 0x80; lines
// "Key: value" and "Key = value"). A block count that does not fit ends the
// list.
inline std::vector<reply_in_packet> replies_of(const std::string& msg_file, const std::string& headers_dat) {
    std::map<std::size_t, std::map<std::string, std::string>> sections;
    std::map<std::string, std::string>* open = nullptr;
    std::size_t start = 0;
    for (std::size_t e; (e = headers_dat.find('\n', start)) != std::string::npos; start = e + 1) {
        std::string line = headers_dat.substr(start, e - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            open = &sections[std::stoul(line.substr(1), nullptr, 16)];
            continue;
        }
        const std::size_t sep = line.find_first_of(":=");
        if (!open || sep == std::string::npos) continue;
        const std::string key = qwke_readers::trimmed(line.substr(0, sep));
        if (!open->count(key)) (*open)[key] = qwke_readers::trimmed(line.substr(sep + 1));
    }
    std::vector<reply_in_packet> out;
    for (std::size_t pos = 128; pos + 128 <= msg_file.size();) {
        const std::size_t blocks = std::strtoul(msg_file.substr(pos + 116, 6).c_str(), nullptr, 10);
        if (blocks < 1 || pos + blocks * 128 > msg_file.size()) break;
        reply_in_packet r;
        r.header = msg_file.substr(pos, 128);
        r.text = msg_file.substr(pos + 128, (blocks - 1) * 128);
        if (auto it = sections.find(pos); it != sections.end()) {
            r.has_section = true;
            r.section = it->second;
        }
        out.push_back(r);
        pos += blocks * 128;
    }
    return out;
}

inline reader_view enigma_read(const reply_in_packet& r) {
    using namespace qwke_readers;
    reader_view v = from_header(r);
    const bool utf8 = r.has_section && r.section.count("Utf8") && lower(r.section.at("Utf8")) == "true";
    if (r.has_section && !r.section.count("Utf8")) v.error = "a section without Utf8";
    v.lines = text_lines(r.text, utf8 ? '\n' : '\xE3');
    static const char* const keys[] = {"To:", "From:", "Subject:", "@VIA:", "@MSGID:", "@REPLY:", "@TZ:", "@REPLYTO:"};
    for (std::size_t i = 0; i < v.lines.size();) {
        const std::string& l = v.lines[i];
        if (l.empty()) {
            ++i;
            continue;
        }
        const auto key = std::find_if(std::begin(keys), std::end(keys),
                                      [&](const char* k) { return l.rfind(k, 0) == 0; });
        if (key == std::end(keys)) break;
        const std::string value = trimmed(l.substr(std::string(*key).size()));
        if (std::string(*key) == "To:") v.to = value;
        if (std::string(*key) == "From:") v.from = value;
        if (std::string(*key) == "Subject:") v.subject = value;
        v.lines.erase(v.lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (r.section.count("To")) v.to = r.section.at("To");
    if (r.section.count("Subject")) v.subject = r.section.at("Subject");
    return v;
}

inline reader_view multimail_read(const reply_in_packet& r, bool toreader_ext) {
    using namespace qwke_readers;
    reader_view v = from_header(r);
    v.lines = text_lines(r.text, '\xE3');
    std::vector<std::string> keys = {"subject:"};
    if (toreader_ext) keys.insert(keys.end(), {"to:", "from:"});
    bool taken = false;
    while (!v.lines.empty()) {
        const std::string l = v.lines.front();
        if (l.empty() || l[0] == ' ') break;
        const auto key = std::find_if(keys.begin(), keys.end(),
                                      [&](const std::string& k) { return lower(l).rfind(k, 0) == 0; });
        if (key == keys.end() || (!toreader_ext && taken)) break;
        std::size_t at = l.find_first_not_of(' ', key->size());
        if (at == std::string::npos) at = l.size();
        std::string value = l.substr(at, 71);
        (*key == "to:" ? v.to : *key == "from:" ? v.from : v.subject) = value;
        v.lines.erase(v.lines.begin());
        if (l.size() - at > 71) {  // the rest stays, and is text
            v.lines.insert(v.lines.begin(), l.substr(at + 71));
            break;
        }
        taken = true;
        while (!v.lines.empty() && v.lines.front().empty()) v.lines.erase(v.lines.begin());
    }
    return v;
}

inline reader_view qwke_door_read(const reply_in_packet& r) {
    using namespace qwke_readers;
    reader_view v = from_header(r);
    v.lines = text_lines(r.text, '\xE3');
    bool taken = false;
    while (!v.lines.empty()) {
        const std::string l = lower(v.lines.front());
        std::string* field = l.rfind("to:", 0) == 0 ? &v.to
                             : l.rfind("from:", 0) == 0 ? &v.from
                             : l.rfind("subject:", 0) == 0 ? &v.subject
                                                            : nullptr;
        if (!field) break;
        *field = trimmed(v.lines.front().substr(v.lines.front().find(':') + 1));
        v.lines.erase(v.lines.begin());
        taken = true;
    }
    if (taken && !v.lines.empty() && v.lines.front().empty()) v.lines.erase(v.lines.begin());
    return v;
}
