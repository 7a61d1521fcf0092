// The format-neutral inside of the message-base API.
//
// msgapi.cpp checks handles and forwards every call to the area or message
// object behind it; sdm_area.cpp (*.MSG) and squish_area.cpp (Squish)
// implement these two interfaces. Nothing above this layer sees them.
//
// Ownership: msgapi.cpp owns every area object from its open until
// MsgCloseArea (or MsgCloseApi) and every message object until MsgCloseMsg;
// an area keeps the list of its open messages so it can refuse, or do, a
// close while they are open. Objects are never copied.
#pragma once

#include <string>
#include <vector>

#include "msgapi/msgapi.h"

constexpr dword AREA_HANDLE_ID = 0x0201414Du;
constexpr dword MSG_HANDLE_ID = 0x0302484Du;

// Sets msgapierr. The formats report every malformed file through
// msgapi_bad_file(), so "corrupt" has one funnel.
void msgapi_fail(word error);
void msgapi_bad_file();

// What MsgOpenApi was given (def_zone fills zones in *.MSG areas).
word msgapi_def_zone();

struct MsgHandle;

struct MsgArea {
    MsgArea() = default;
    MsgArea(const MsgArea&) = delete;
    MsgArea& operator=(const MsgArea&) = delete;
    virtual ~MsgArea() = default;

    dword id = AREA_HANDLE_ID;
    word type = 0;          // as the handle exposes it
    dword cur_msg = 0;
    std::vector<MsgHandle*> open_msgs;

    // Whether MsgCloseArea closes messages still open (Squish) or refuses
    // with MERR_EOPEN while any is open (*.MSG).
    virtual bool closes_open_messages() const = 0;
    // Closes the area's files. REQUIRES: no message of the area is open.
    virtual sword close() = 0;
    virtual sword lock() = 0;
    virtual sword unlock() = 0;
    virtual MsgHandle* open_msg(word mode, dword msgn) = 0;
    virtual sword kill_msg(dword msgn) = 0;
    virtual UMSGID msgn_to_uid(dword msgn) = 0;
    virtual dword uid_to_msgn(UMSGID uid, word type) = 0;
    virtual dword high_msg() const = 0;
    virtual dword num_msg() const = 0;
};

struct MsgHandle {
    explicit MsgHandle(MsgArea* owner, word open_mode) : area(owner), mode(open_mode) {}
    MsgHandle(const MsgHandle&) = delete;
    MsgHandle& operator=(const MsgHandle&) = delete;
    virtual ~MsgHandle() = default;

    dword id = MSG_HANDLE_ID;
    MsgArea* area;
    word mode;

    virtual dword read(XMSG* xmsg, dword offset, dword bytes, byte* text, dword clen, byte* ctxt) = 0;
    virtual sword write(word append, const XMSG* xmsg, const byte* text, dword textlen, dword totlen, dword clen,
                        const byte* ctxt) = 0;
    virtual dword text_len() = 0;
    virtual dword ctrl_len() = 0;
    // Releases the message's resources; the area drops it from open_msgs.
    virtual sword close() = 0;
};

// The two formats' openers. Null with msgapierr on failure.
MsgArea* sdm_open_area(const std::string& name, word mode, word type);
MsgArea* squish_open_area(const std::string& name, word mode, word type);
// The Squish base last closed under name, its files still kept, opened and
// locked in one (MsgOpenAreaLocked); null, with nothing changed and the
// files still kept, when it cannot be taken so.
MsgArea* squish_open_kept_locked(const std::string& name, word type);
