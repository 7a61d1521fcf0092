// Test support for the export side: messages posted into real message bases
// through the project's message-base library, reply packets unpacked with
// the real unzip, and the reply blocks a sysop expects, built field by field.
//
// Header-only, so that only the tests that include it depend on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "msgapi/msgapi.h"

// One message as the BBS holds it. Text lines end in CR.
struct bbs_message {
    std::string from = "Local User";
    std::string to = "All";
    std::string subj = "Subject";
    std::string text = "Hello\r";
    std::string ctrl;  // control information, "\x01MSGID: ..." items; "" for none
    dword attr = 0;
    word date = static_cast<word>(((2004 - 1980) << 9) | (3 << 5) | 3);  // 3 March 2004
    word time = static_cast<word>((7 << 11) | (5 << 5));               // 07:05
};

inline void copy_field(byte* field, std::size_t size, const std::string& s) {
    std::memset(field, 0, size);
    std::memcpy(field, s.data(), std::min(size - 1, s.size()));
}

// Appends the messages to the area at path (created when missing): a Squish
// base or a *.MSG directory. Fails the test when the library refuses.
inline void post_messages(const std::string& path, bool squish, const std::vector<bbs_message>& msgs) {
    _minf minf;
    minf.def_zone = 1;
    ASSERT_EQ(MsgOpenApi(&minf), 0);
    HAREA a = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, squish ? MSGTYPE_SQUISH : MSGTYPE_SDM);
    ASSERT_NE(a, nullptr) << "cannot open area " << path << " (msgapierr " << msgapierr << ")";
    ASSERT_EQ(MsgLock(a), 0);
    for (const auto& m : msgs) {
        XMSG x;
        x.attr = m.attr;
        copy_field(x.from, sizeof x.from, m.from);
        copy_field(x.to, sizeof x.to, m.to);
        copy_field(x.subj, sizeof x.subj, m.subj);
        x.date_written.date = x.date_arrived.date = m.date;
        x.date_written.time = x.date_arrived.time = m.time;
        HMSG h = MsgOpenMsg(a, MOPEN_CREATE, 0);
        ASSERT_NE(h, nullptr);
        const auto* text = reinterpret_cast<const byte*>(m.text.data());
        const auto* ctrl = m.ctrl.empty() ? nullptr : reinterpret_cast<const byte*>(m.ctrl.c_str());
        const dword clen = m.ctrl.empty() ? 0 : static_cast<dword>(m.ctrl.size() + 1);  // the NUL counts
        ASSERT_EQ(MsgWriteMsg(h, 0, &x, text, m.text.size(), m.text.size(), clen, ctrl), 0);
        MsgCloseMsg(h);
    }
    MsgUnlock(a);
    MsgCloseArea(a);
    MsgCloseApi();
}

// The member of a ZIP archive, unpacked by the real unzip; "" when missing.
inline std::string unzip_member(const std::string& zip, const std::string& member) {
    run_result r = run_program("/usr/bin/unzip", {"-p", zip, member}, "/", clean_env("/"));
    if (r.exit_code != 0) return "";
    return r.out;
}

// The names of the members of a ZIP archive.
inline std::vector<std::string> zip_members(const std::string& zip) {
    run_result r = run_program("/usr/bin/unzip", {"-Z1", zip}, "/", clean_env("/"));
    std::vector<std::string> names;
    std::string line;
    for (char c : r.out) {
        if (c == '\n') {
            if (!line.empty()) names.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return names;
}

// The BBS ID block of a reply message file.
inline std::string reply_id_block(const std::string& bbsid) { return bbsid + std::string(128 - bbsid.size(), ' '); }

inline std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// The blocks of one reply as the hub must receive them: its header block
// (status, hub conference, date and time of the posted message, names in
// capitals, subject cut to 24) and the text exactly as given, in QWK form
// with 0xE3 line ends, padded with blanks to whole blocks.
inline std::string reply_blocks(char status, std::uint16_t hub_conf, const bbs_message& m, const std::string& qwk_text) {
    auto upper = [](std::string s) {
        for (auto& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return s;
    };
    const std::size_t blocks = 1 + (qwk_text.size() + 127) / 128;
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", (m.date >> 5) & 15, m.date & 31, ((m.date >> 9) + 80) % 100);
    std::snprintf(time, sizeof time, "%02d:%02d", m.time >> 11, (m.time >> 5) & 63);
    std::string h;
    h += status;
    h += padded(std::to_string(hub_conf), 7);
    h += date;
    h += time;
    h += padded(upper(m.to).substr(0, 25), 25);
    h += padded(upper(m.from).substr(0, 25), 25);
    h += padded(m.subj.substr(0, 24), 25);
    h += std::string(20, ' ');
    h += padded(std::to_string(blocks), 6);
    h += '\xE1';
    h += static_cast<char>(hub_conf & 0xFF);
    h += static_cast<char>(hub_conf >> 8);
    h += std::string("\x20\x00", 2);
    h += '*';
    return h + padded(qwk_text, (blocks - 1) * 128);
}

// Splits a reply message file into its BBS ID block and its messages, by the
// block counts; a count that does not fit ends the split with a marker.
inline std::vector<std::string> split_reply(const std::string& file) {
    std::vector<std::string> parts;
    if (file.size() < 128) return parts;
    parts.push_back(file.substr(0, 128));
    std::size_t pos = 128;
    while (pos + 128 <= file.size()) {
        const std::size_t blocks = std::strtoul(file.substr(pos + 116, 6).c_str(), nullptr, 10);
        if (blocks < 1 || pos + blocks * 128 > file.size()) {
            parts.push_back("<bad block count at " + std::to_string(pos) + ">");
            return parts;
        }
        parts.push_back(file.substr(pos, blocks * 128));
        pos += blocks * 128;
    }
    if (pos != file.size()) parts.push_back("<trailing bytes>");
    return parts;
}

// Shows 0xE3 as "|" and keeps the rest, so that a failing comparison reads.
inline std::string visible(std::string s) {
    for (auto& c : s)
        if (static_cast<unsigned char>(c) == 0xE3) c = '|';
    return s;
}
inline std::vector<std::string> visible(std::vector<std::string> v) {
    for (auto& s : v) s = visible(s);
    return v;
}

// The 1000 export pointers of a pointer file; empty when it is missing or not
// 4000 bytes long.
inline std::vector<std::uint32_t> pointers_of(const std::string& bytes) {
    std::vector<std::uint32_t> v;
    if (bytes.size() != 4000) return v;
    for (std::size_t k = 0; k < 1000; ++k) {
        std::uint32_t x = 0;
        for (int b = 3; b >= 0; --b) x = (x << 8) | static_cast<unsigned char>(bytes[4 * k + b]);
        v.push_back(x);
    }
    return v;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The subjects of the replies in a reply packet, in their order, blanks at
// the end dropped; none when there is no packet.
inline std::vector<std::string> reply_subjects(const std::string& rep) {
    std::vector<std::string> out;
    const auto parts = split_reply(unzip_member(rep, "HUB1.MSG"));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string subj = parts[i].substr(71, 25);
        subj.erase(subj.find_last_not_of(' ') + 1);
        out.push_back(subj);
    }
    return out;
}
