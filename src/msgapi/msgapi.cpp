// The message-base API: handle checks and dispatch to the two formats.
//
// Every handle a caller passes is looked up among the live ones first, so a
// stale or foreign pointer gets MERR_BADH instead of being followed.

#include "msgapi/msgapi.h"

#include <algorithm>
#include <string>
#include <vector>

#include "msgapi/msgapi_area.h"
#include "msgapi/sdm_kludge.h"
#include "msgapi/squish_parked.h"

// Keeps two process-wide lists, the open areas and the open messages, and checks handles against
// them before calling the virtual method behind each one. A message stands in two places, the
// global list and its area's open_msgs; MsgOpenMsg fills both and MsgCloseMsg empties both.
// Closing runs from the inside out: messages, then their area, then the Squish descriptors kept
// for reuse.
word msgapierr = MERR_NONE;

namespace {

struct api_state {
    word def_zone = 0;
    word req_version = 0;
    std::vector<MsgArea*> areas;
    std::vector<MsgHandle*> msgs;
};

api_state api;

// Compares pointer values only, so a handle already deleted is turned away without its memory
// being read.
bool live_area(HAREA a) {
    if (a == nullptr || std::find(api.areas.begin(), api.areas.end(), a) == api.areas.end()) {
        msgapierr = MERR_BADH;
        return false;
    }
    return true;
}

bool live_msg(HMSG m) {
    // Searched from the back, where the messages opened last stand.
    if (m == nullptr || std::find(api.msgs.rbegin(), api.msgs.rend(), m) == api.msgs.rend()) {
        msgapierr = MERR_BADH;
        return false;
    }
    return true;
}

// Takes the pointer out of the list without deleting the object; a pointer not found changes
// nothing.
template <typename T>
void drop(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it != v.end()) v.erase(it);
}

// Closes every message of the area, then the area itself.
sword close_area_fully(MsgArea* a) {
    while (!a->open_msgs.empty()) MsgCloseMsg(a->open_msgs.back());
    // The loop above ends because MsgCloseMsg removes each message from open_msgs even when its
    // close fails. The result is kept here since the object is gone before the return.
    sword rc = a->close();
    drop(api.areas, a);
    delete a;
    return rc;
}

}  // namespace

void msgapi_fail(word error) { msgapierr = error; }
void msgapi_bad_file() { msgapierr = MERR_BADF; }
word msgapi_def_zone() { return api.def_zone; }

sword MsgOpenApi(_minf* minf) {
    if (minf != nullptr) {
        api.req_version = minf->req_version;
        api.def_zone = minf->def_zone;
        // Record locks are always available on this host.
        minf->haveshare = 1;
    }
    msgapierr = MERR_NONE;
    return 0;
}

sword MsgCloseApi() {
    while (!api.areas.empty()) close_area_fully(api.areas.back());
    // Comes after the loop, because closing a Squish area can itself leave descriptors kept.
    squish_close_parked();
    return 0;
}

HAREA MsgOpenArea(const char* name, word mode, word type) {
    if (name == nullptr || *name == '\0') {
        msgapierr = MERR_BADA;
        return nullptr;
    }
    if (mode != MSGAREA_NORMAL && mode != MSGAREA_CREATE && mode != MSGAREA_CRIFNEC) {
        msgapierr = MERR_BADA;
        return nullptr;
    }
    // The Squish bit alone decides: 0x82 (echo and Squish) opens a Squish base, 0x80 a *.MSG
    // directory. A failed opener has set msgapierr itself.
    MsgArea* a = (type & MSGTYPE_SQUISH) ? squish_open_area(name, mode, type) : sdm_open_area(name, mode, type);
    if (a != nullptr) api.areas.push_back(a);
    return a;
}

HAREA MsgOpenAreaLocked(const char* name, word mode, word type) {
    // Null and empty names fall through to MsgOpenArea, which reports them as MERR_BADA.
    if (name != nullptr && *name != '\0' && mode != MSGAREA_CREATE && (type & MSGTYPE_SQUISH)) {
        if (MsgArea* a = squish_open_kept_locked(name, type)) {
            api.areas.push_back(a);
            return a;
        }
    }
    HAREA a = MsgOpenArea(name, mode, type);
    if (a != nullptr) (void)MsgLock(a);
    return a;
}

sword MsgCloseArea(HAREA area) {
    if (!live_area(area)) return -1;
    // Refused before anything is closed, so the area and its messages stay usable.
    if (!area->open_msgs.empty() && !area->closes_open_messages()) {
        msgapierr = MERR_EOPEN;
        return -1;
    }
    return close_area_fully(area);
}

sword MsgLock(HAREA area) { return live_area(area) ? area->lock() : -1; }
sword MsgUnlock(HAREA area) { return live_area(area) ? area->unlock() : -1; }

HMSG MsgOpenMsg(HAREA area, word mode, dword msgn) {
    if (!live_area(area)) return nullptr;
    if (mode > MOPEN_RW) {
        msgapierr = MERR_BADA;
        return nullptr;
    }
    MsgHandle* m = area->open_msg(mode, msgn);
    if (m == nullptr) return nullptr;
    area->open_msgs.push_back(m);
    api.msgs.push_back(m);
    return m;
}

sword MsgCloseMsg(HMSG msg) {
    if (!live_msg(msg)) return -1;
    sword rc = msg->close();
    // Both lists must let go of the message before the delete, and msg->area can be read only
    // until then. The handle is gone even when rc is -1; a second close gets MERR_BADH.
    drop(msg->area->open_msgs, msg);
    drop(api.msgs, msg);
    delete msg;
    return rc;
}

dword MsgReadMsg(HMSG msg, XMSG* xmsg, dword offset, dword bytes, byte* text, dword clen, byte* ctxt) {
    if (!live_msg(msg)) return 0xFFFFFFFFu;
    // A null buffer counts as length 0, so the formats never get a null pointer with a size to
    // fill.
    if (text == nullptr) bytes = 0;
    if (ctxt == nullptr) clen = 0;
    return msg->read(xmsg, offset, bytes, text, clen, ctxt);
}

sword MsgWriteMsg(HMSG msg, word append, const XMSG* xmsg, const byte* text, dword textlen, dword totlen,
                  dword clen, const byte* ctxt) {
    if (!live_msg(msg)) return -1;
    if (text == nullptr) textlen = 0;
    if (ctxt == nullptr) clen = 0;
    return msg->write(append, xmsg, text, textlen, totlen, clen, ctxt);
}

dword MsgGetTextLen(HMSG msg) { return live_msg(msg) ? msg->text_len() : 0xFFFFFFFFu; }
dword MsgTextReadBack(word type, const XMSG* xmsg, const byte* ctxt, dword clen, const byte* text, dword textlen) {
    if ((type & MSGTYPE_SQUISH) || text == nullptr) return 0;
    const std::span<const std::uint8_t> control(ctxt, ctxt ? clen : 0);
    // Uses the default zone that the *.MSG writer also passes on when it makes its zone and point
    // lines.
    return static_cast<dword>(text_read_back(xmsg, api.def_zone, control, {text, textlen}));
}

dword MsgGetCtrlLen(HMSG msg) { return live_msg(msg) ? msg->ctrl_len() : 0xFFFFFFFFu; }

sword MsgKillMsg(HAREA area, dword msgn) { return live_area(area) ? area->kill_msg(msgn) : -1; }

UMSGID MsgMsgnToUid(HAREA area, dword msgn) { return live_area(area) ? area->msgn_to_uid(msgn) : 0; }
dword MsgUidToMsgn(HAREA area, UMSGID uid, word type) {
    return live_area(area) ? area->uid_to_msgn(uid, type) : 0;
}
dword MsgGetHighMsg(HAREA area) { return live_area(area) ? area->high_msg() : 0; }
// An empty area gives 0 just as a bad handle does; only the latter sets MERR_BADH.
dword MsgGetNumMsg(HAREA area) { return live_area(area) ? area->num_msg() : 0; }
dword MsgGetCurMsg(HAREA area) { return live_area(area) ? area->cur_msg : 0; }
