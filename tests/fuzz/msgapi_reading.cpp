// The shared reading and appending of the message-base fuzz targets.
#include "msgapi_reading.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The all-ones dword marks a failed length query in read_one, so it must be tested before the
// value is used as a size.
constexpr dword ERROR_VALUE = 0xFFFFFFFFu;
constexpr dword TEXT_ROOM = 70000;  // more than the longest fuzz input
constexpr dword CTRL_ROOM = 4096;

// Both buffers must hold at least TEXT_ROOM and CTRL_ROOM bytes, because the read sizes are capped
// by those constants and not by the vectors' sizes.
void read_one(HAREA area, dword n, std::vector<byte>& text, std::vector<byte>& ctrl) {
    // The three lookups run on whatever uid comes back, even for a number without a message. Their
    // results are dropped, since only a crash counts here.
    const UMSGID uid = MsgMsgnToUid(area, n);
    (void)MsgUidToMsgn(area, uid, UID_EXACT);
    (void)MsgUidToMsgn(area, uid + 1, UID_NEXT);
    (void)MsgUidToMsgn(area, uid - 1, UID_PREV);

    HMSG h = MsgOpenMsg(area, MOPEN_READ, n);
    if (h == nullptr) return;
    const dword len = MsgGetTextLen(h);
    const dword clen = MsgGetCtrlLen(h);
    XMSG x;
    // A failed length query still asks for a full buffer. The second read reuses want from the
    // middle: with len 100 it asks for 100 bytes at offset 50, a request that runs past the end of
    // the text.
    const dword want = len == ERROR_VALUE ? TEXT_ROOM : std::min(len, TEXT_ROOM);
    const dword cwant = clen == ERROR_VALUE ? CTRL_ROOM : std::min(clen, CTRL_ROOM);
    (void)MsgReadMsg(h, &x, 0, want, text.data(), cwant, ctrl.data());
    // Then the second half alone, without header or control information,
    // as a reader that continues a long text does.
    if (len != ERROR_VALUE && len > 1) (void)MsgReadMsg(h, nullptr, len / 2, want, text.data(), 0, nullptr);
    MsgCloseMsg(h);
}

}  // namespace

void read_every_message(HAREA area) {
    std::vector<byte> text(TEXT_ROOM), ctrl(CTRL_ROOM);
    (void)MsgGetNumMsg(area);
    (void)MsgGetCurMsg(area);
    // A high number of 0 skips the loop, and only the two end probes below it run.
    const dword high = std::min(MsgGetHighMsg(area), FUZZ_READ_LIMIT);
    for (dword n = 1; n <= high; ++n) read_one(area, n, text, ctrl);
    // The numbers around the ends, which no reader should trust blindly.
    read_one(area, 0, text, ctrl);
    // The high number is taken without the cap here, so the real end is probed even in a base of
    // more than 300 messages.
    read_one(area, MsgGetHighMsg(area) + 1, text, ctrl);
}

bool append_message(HAREA area, const appended_message& m) {
    if (MsgLock(area) != 0) return false;
    XMSG x;
    std::strcpy(reinterpret_cast<char*>(x.from), "Fuzz Sender");
    std::strcpy(reinterpret_cast<char*>(x.to), "All");
    std::strcpy(reinterpret_cast<char*>(x.subj), "Appended");
    x.attr = MSGLOCAL;
    bool ok = false;
    // Message number 0 with MOPEN_CREATE asks for a new message after the existing ones.
    if (HMSG h = MsgOpenMsg(area, MOPEN_CREATE, 0)) {
        const auto len = static_cast<dword>(m.text.size());
        ok = MsgWriteMsg(h, 0, &x, reinterpret_cast<const byte*>(m.text.data()), len, len,
                         static_cast<dword>(m.ctrl.size()), reinterpret_cast<const byte*>(m.ctrl.data())) == 0;
        // The call stands left of && so that the handle is closed even after a failed write. The
        // unlock below is ordered the same way.
        ok = MsgCloseMsg(h) == 0 && ok;
    }
    ok = MsgUnlock(area) == 0 && ok;
    return ok;
}

bool highest_is(HAREA area, const appended_message& m) {
    HMSG h = MsgOpenMsg(area, MOPEN_READ, MsgGetHighMsg(area));
    if (h == nullptr) return false;
    // The extra byte keeps the buffer from being empty when the text is.
    std::vector<byte> text(m.text.size() + 1, 0);
    const dword got = MsgReadMsg(h, nullptr, 0, static_cast<dword>(m.text.size()), text.data(), 0, nullptr);
    MsgCloseMsg(h);
    return got == m.text.size() && std::memcmp(text.data(), m.text.data(), m.text.size()) == 0;
}

void exercise_base(const std::string& path, word type, std::uint8_t options) {
    if (options & 1) type |= MSGTYPE_ECHO;
    HAREA area = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
    if (area == nullptr) return;
    read_every_message(area);
    if (options & 2) {
        // With options 0x0E, bit 0 is clear, bit 1 is set and message 3 is killed. The kill comes
        // before the append, so it cannot remove the message that highest_is looks for.
        if (MsgLock(area) == 0) {
            (void)MsgKillMsg(area, options >> 2);
            MsgUnlock(area);
        }
    }
    const appended_message m;
    const bool appended = append_message(area, m);
    // Closing first makes the check below work on a newly opened area and not on the state of the
    // old handle.
    MsgCloseArea(area);

    area = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, type);
    // The null test must come before highest_is, which uses the handle. If the append failed, a
    // base that no longer opens is accepted.
    if (appended && (area == nullptr || !highest_is(area, m))) std::abort();
    if (area != nullptr) {
        read_every_message(area);
        MsgCloseArea(area);
    }
}
