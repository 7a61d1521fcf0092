// Test support for the import side: hub packets made by the real
// `veskutil mkqwk` and zip, and the messages of a base read back through the
// project's message-base library, header and text byte for byte.
//
// Header-only, so that only the tests that include it depend on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "msgapi/msgapi.h"

// One message as the import stored it.
struct stored_message {
    dword msgn = 0;
    UMSGID uid = 0;
    XMSG x;
    std::string text;
    std::string ctrl;  // the control information, up to its NUL

    // The control items, each without its ^A, the automatic INTL, FMPT and
    // TOPT lines of a *.MSG base left out.
    std::vector<std::string> control_items() const {
        std::vector<std::string> out;
        std::size_t i = 0;
        while ((i = ctrl.find('\x01', i)) != std::string::npos) {
            std::size_t e = ctrl.find('\x01', i + 1);
            std::string item = ctrl.substr(i + 1, e == std::string::npos ? std::string::npos : e - i - 1);
            if (item.rfind("INTL", 0) != 0 && item.rfind("FMPT", 0) != 0 && item.rfind("TOPT", 0) != 0)
                out.push_back(item);
            i = e == std::string::npos ? ctrl.size() : e;
        }
        return out;
    }

    std::string from() const { return reinterpret_cast<const char*>(x.from); }
    std::string to() const { return reinterpret_cast<const char*>(x.to); }
    std::string subj() const { return reinterpret_cast<const char*>(x.subj); }
};

// Every message of the area at path, numbers 1 up to the highest, those that
// cannot be opened passed over. A missing area gives none.
inline std::vector<stored_message> read_area(const std::string& path, bool squish) {
    std::vector<stored_message> out;
    _minf minf;
    minf.def_zone = 1;
    if (MsgOpenApi(&minf) != 0) return out;
    HAREA a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, squish ? MSGTYPE_SQUISH : MSGTYPE_SDM);
    if (a) {
        dword high = MsgGetHighMsg(a);
        for (dword n = 1; n <= high; ++n) {
            HMSG h = MsgOpenMsg(a, MOPEN_READ, n);
            if (!h) continue;
            stored_message m;
            m.msgn = n;
            m.uid = MsgMsgnToUid(a, n);
            dword len = MsgGetTextLen(h);
            dword clen = MsgGetCtrlLen(h);
            if (clen == 0xFFFFFFFFu) clen = 0;
            std::vector<byte> text(len == 0xFFFFFFFFu ? 0 : len + 1);
            std::vector<byte> ctrl(clen + 1, 0);
            dword got = MsgReadMsg(h, &m.x, 0, len, text.data(), clen, ctrl.data());
            if (got != 0xFFFFFFFFu) m.text.assign(text.begin(), text.begin() + std::min<std::size_t>(got, len));
            ctrl[clen] = 0;
            m.ctrl = reinterpret_cast<const char*>(ctrl.data());
            MsgCloseMsg(h);
            out.push_back(m);
        }
        MsgCloseArea(a);
    }
    MsgCloseApi();
    return out;
}

// The subjects of the messages, in order.
inline std::vector<std::string> subjects(const std::vector<stored_message>& msgs) {
    std::vector<std::string> out;
    for (const auto& m : msgs) out.push_back(m.subj());
    return out;
}

// The two areas most import tests use: conference 0 is General (Squish,
// hub conference 12, tag slot 1), conference 1 Local (*.MSG, hub
// conference 20, no tag).
inline void two_areas(bbs_tree& bbs) {
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,1");
    bbs.cfg.add("CONFERENCE", "20,Local,0");
}

// Writes the description and builds the zipped packet from it with
// `veskutil mkqwk --zip` (ROOT/qwk/HUB1.QWK unless named otherwise).
inline void make_packet(const bbs_tree& bbs, const std::string& description, const std::string& packet = "qwk/HUB1.QWK") {
    bbs.write("packet.txt", description);
    run_result r = bbs.run_veskutil({"mkqwk", "--zip", bbs.path("packet.txt"), bbs.path(packet)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// One message of a packet description. Texts use ordinary line ends.
inline std::string qwk_message(int conf, const std::string& to, const std::string& from, const std::string& subject,
                               const std::string& text, const std::string& extra = "") {
    std::string d = "message\nconf " + std::to_string(conf) + "\nto " + to + "\nfrom " + from + "\nsubject " + subject +
                    "\ndate 12-31-93\ntime 23:59\n" + extra;
    d += "text\n" + text + ".\n";
    return d;
}

// The text a base holds for a QWK text: line ends as carriage returns, the
// last block's filling blanks kept, as the import stores it when no tag or
// SEEN-BY line is added.
inline std::string stored_text(const std::string& lines) {
    std::string t = lines;
    std::size_t blocks = (t.size() + 127) / 128;
    t.resize(blocks * 128, ' ');
    return t;
}

// A DOS date and time word pair.
inline word dos_date(int year, int month, int day) {
    return static_cast<word>(((year - 1980) & 127) << 9 | month << 5 | day);
}
inline word dos_time(int h, int m, int s = 0) { return static_cast<word>(h << 11 | m << 5 | s / 2); }

// The log lines from "Processing packet for" up to the closing line, both
// excluded.
inline std::vector<std::string> import_lines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& l : log) {
        if (l.rfind("Log closed on", 0) == 0) in = false;
        if (in) out.push_back(l);
        if (l.rfind("Processing packet for", 0) == 0) in = true;
    }
    return out;
}
