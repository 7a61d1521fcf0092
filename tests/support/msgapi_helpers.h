// Helpers for the message-base tests: building XMSG records, writing one
// message the way the import does, reading one back whole, and looking at a
// Squish base's lock from outside.
#pragma once

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "msgapi/dos_stamp.h"
#include "msgapi/msgapi.h"

inline std::string msgapi_fixture(const std::string& rel) {
    return std::string(VESK_FIXTURES_DIR) + "/msgapi/" + rel;
}

inline void set_field(byte* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

inline std::string field_string(const byte* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

inline XMSG make_xmsg(const std::string& from, const std::string& to, const std::string& subj, dword attr = 0) {
    XMSG x;
    x.attr = attr;
    set_field(x.from, sizeof x.from, from);
    set_field(x.to, sizeof x.to, to);
    set_field(x.subj, sizeof x.subj, subj);
    return x;
}

// The fixtures' three messages, as their README lists the inputs.
struct fixture_message {
    XMSG xmsg;
    std::string text_file;
};

inline std::vector<fixture_message> fixture_messages() {
    std::vector<fixture_message> m(3);
    m[0].xmsg = make_xmsg("John Smith", "All", "Test message one");
    m[0].xmsg.date_written = make_stamp(2024, 3, 15, 14, 30, 0);
    m[0].xmsg.date_arrived = make_stamp(2024, 3, 16, 9, 15, 42);
    m[0].text_file = "texts/msg1.txt";
    m[1].xmsg = make_xmsg("Jane Doe", "John Smith", "Re: Test message one");
    m[1].xmsg.date_written = make_stamp(2024, 3, 15, 16, 5, 0);
    m[1].xmsg.date_arrived = make_stamp(2024, 3, 16, 9, 15, 44);
    m[1].text_file = "texts/msg2.txt";
    m[2].xmsg = make_xmsg("Hans Mueller", "Jane Doe", "High-bit bytes", MSGPRIVATE);
    m[2].xmsg.date_written = make_stamp(2024, 3, 16, 8, 0, 0);
    m[2].xmsg.date_arrived = make_stamp(2024, 3, 16, 9, 15, 47);
    m[2].text_file = "texts/msg3.txt";
    for (auto& f : m) f.xmsg.orig = NETADDR{1, 100, 200, 0};
    return m;
}

// One message the way the import writes it into an area, the library open:
// open the area (created when missing), lock, create, write text with total
// length = text length and no control text, unlock and close it. Returns the
// new message's UMSGID (MsgMsgnToUid of the highest number), 0 on failure.
inline UMSGID post_in_open_library(const std::string& area_path, word type, const XMSG& x,
                                   const std::string& text) {
    UMSGID uid = 0;
    HAREA a = MsgOpenArea(area_path.c_str(), MSGAREA_CRIFNEC, type);
    if (a != nullptr) {
        MsgLock(a);
        HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
        if (m != nullptr) {
            // A cleared work buffer: a zero byte follows the text.
            std::vector<byte> buf(text.begin(), text.end());
            buf.push_back(0);
            bool ok = MsgWriteMsg(m, 0, &x, buf.data(), static_cast<dword>(text.size()),
                                  static_cast<dword>(text.size()), 0, nullptr) == 0;
            MsgCloseMsg(m);
            if (ok) uid = MsgMsgnToUid(a, MsgGetHighMsg(a));
        }
        MsgUnlock(a);
        MsgCloseArea(a);
    }
    return uid;
}

// The same with the library opened for it and closed again.
inline UMSGID post_message(const std::string& area_path, word type, word def_zone, const XMSG& x,
                           const std::string& text) {
    _minf minf;
    minf.def_zone = def_zone;
    if (MsgOpenApi(&minf) != 0) return 0;
    const UMSGID uid = post_in_open_library(area_path, type, x, text);
    MsgCloseApi();
    return uid;
}

// A message read back whole through the API.
struct read_back {
    bool ok = false;
    XMSG xmsg;
    std::string text;
    std::string ctrl;
    dword text_len = 0;
    dword ctrl_len = 0;
    dword first_read = 0;  // what the first MsgReadMsg returned
};

inline read_back read_message(HAREA a, dword msgn) {
    read_back r;
    HMSG m = MsgOpenMsg(a, MOPEN_READ, msgn);
    if (m == nullptr) return r;
    std::vector<byte> text(70000, 0);
    r.first_read = MsgReadMsg(m, &r.xmsg, 0, static_cast<dword>(text.size()), text.data(), 0, nullptr);
    r.text_len = MsgGetTextLen(m);
    r.ctrl_len = MsgGetCtrlLen(m);
    if (r.first_read != 0xFFFFFFFFu) {
        r.text.assign(reinterpret_cast<const char*>(text.data()), r.first_read);
        std::vector<byte> ctrl(r.ctrl_len + 1, 0);
        if (r.ctrl_len > 0) MsgReadMsg(m, nullptr, 0, 0, nullptr, r.ctrl_len, ctrl.data());
        r.ctrl.assign(reinterpret_cast<const char*>(ctrl.data()), r.ctrl_len);
        r.ok = true;
    }
    MsgCloseMsg(m);
    return r;
}

// Whether a descriptor other than a new one of the caller's holds the byte-0
// lock of the Squish base at path (OFD locks of one process exclude each
// other as those of two processes do).
inline bool squish_locked(const std::string& path) {
    const int fd = ::open((path + ".sqd").c_str(), O_RDWR);
    if (fd < 0) return false;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}
