// The message-base API: *.MSG directories and Squish bases behind one interface.
//
// Callers open an area with MsgOpenArea, lock it, create or open messages,
// read and write them with their XMSG headers, and close everything again.
// They never branch on the format: the type word decides it once, at open
// time (a Squish base when MSGTYPE_SQUISH is set, a *.MSG directory
// otherwise). Names are DOS path text; the platform layer maps them to host
// paths, case-blind.
//
// Ownership: an HAREA belongs to the caller from MsgOpenArea until
// MsgCloseArea; an HMSG from MsgOpenMsg until MsgCloseMsg, and must be
// closed before its area. MsgCloseApi closes every area still open, and the
// descriptors of the Squish bases closed that the library keeps for their
// next open (unlocked: squish_parked.h).
// Failures return the documented error value and set msgapierr (MERR_*).
//
// Numbering: in *.MSG areas a message's number is its file number and is also
// its UMSGID. In Squish bases numbers run 1..num_msg and UMSGIDs come from the
// base header's counter; both rise together.
#pragma once

#include <cstdint>

using byte = std::uint8_t;
using word = std::uint16_t;
using sword = std::int16_t;
using dword = std::uint32_t;
using UMSGID = std::uint32_t;

// MsgOpenArea modes.
constexpr word MSGAREA_NORMAL = 0;
constexpr word MSGAREA_CREATE = 1;
constexpr word MSGAREA_CRIFNEC = 2;

// Area types.
constexpr word MSGTYPE_SDM = 0x01;
constexpr word MSGTYPE_SQUISH = 0x02;
constexpr word MSGTYPE_ECHO = 0x80;

// MsgOpenMsg modes and special numbers.
constexpr word MOPEN_CREATE = 0;
constexpr word MOPEN_READ = 1;
constexpr word MOPEN_WRITE = 2;
constexpr word MOPEN_RW = 3;
constexpr dword MSGNUM_CUR = 0xFFFFFFFFu;
constexpr dword MSGNUM_PREV = 0xFFFFFFFEu;
constexpr dword MSGNUM_NEXT = 0xFFFFFFFDu;

// MsgUidToMsgn match types.
constexpr word UID_EXACT = 0;
constexpr word UID_NEXT = 1;
constexpr word UID_PREV = 2;

// Error codes in msgapierr.
constexpr word MERR_NONE = 0;
constexpr word MERR_BADH = 1;
constexpr word MERR_BADF = 2;
constexpr word MERR_NOMEM = 3;
constexpr word MERR_NODS = 4;
constexpr word MERR_NOENT = 5;
constexpr word MERR_BADA = 6;
constexpr word MERR_EOPEN = 7;
constexpr word MERR_NOLOCK = 8;
constexpr word MERR_SHARE = 9;
constexpr word MERR_EACCES = 10;
constexpr word MERR_BADMSG = 11;
constexpr word MERR_TOOBIG = 12;
constexpr word MERR_LIMIT = 14;  // the base holds as many messages as its format allows

// Attribute bits of XMSG.attr.
constexpr dword MSGPRIVATE = 0x0001;
constexpr dword MSGCRASH = 0x0002;
constexpr dword MSGREAD = 0x0004;
constexpr dword MSGSENT = 0x0008;
constexpr dword MSGFILE = 0x0010;
constexpr dword MSGFWD = 0x0020;
constexpr dword MSGORPHAN = 0x0040;
constexpr dword MSGKILL = 0x0080;
constexpr dword MSGLOCAL = 0x0100;
constexpr dword MSGHOLD = 0x0200;
constexpr dword MSGXX2 = 0x0400;
constexpr dword MSGFRQ = 0x0800;
constexpr dword MSGRRQ = 0x1000;
constexpr dword MSGCPT = 0x2000;
constexpr dword MSGARQ = 0x4000;
constexpr dword MSGURQ = 0x8000;
constexpr dword MSGSCANNED = 0x00010000;
constexpr dword MSGUID = 0x00020000;

constexpr int XMSG_FROM_SIZE = 36;
constexpr int XMSG_TO_SIZE = 36;
constexpr int XMSG_SUBJ_SIZE = 72;
constexpr int XMSG_FTSC_SIZE = 20;
constexpr int MAX_REPLY = 9;

struct NETADDR {
    word zone = 0;
    word net = 0;
    word node = 0;
    word point = 0;
};

// A DOS date and time stamp (date word: day 0-4, month 5-8, years since 1980
// 9-15; time word: seconds/2 0-4, minutes 5-10, hours 11-15).
struct SCOMBO {
    word date = 0;
    word time = 0;
};

// The message header as callers see it. The on-disk encodings (238 bytes in a
// Squish frame, 190 bytes of a *.MSG file) are written field by field by the
// format modules; this struct is never copied to or from disk as a whole.
struct XMSG {
    dword attr = 0;
    byte from[XMSG_FROM_SIZE] = {};
    byte to[XMSG_TO_SIZE] = {};
    byte subj[XMSG_SUBJ_SIZE] = {};
    NETADDR orig;
    NETADDR dest;
    SCOMBO date_written;
    SCOMBO date_arrived;
    sword utc_ofs = 0;
    UMSGID replyto = 0;
    UMSGID replies[MAX_REPLY] = {};
    UMSGID umsgid = 0;
    byte __ftsc_date[XMSG_FTSC_SIZE] = {};
};

// The library's start-up record.
struct _minf {
    word req_version = 0;
    word def_zone = 0;
    word haveshare = 0;  // filled in by MsgOpenApi
};

struct MsgArea;   // opaque
struct MsgHandle; // opaque
using HAREA = MsgArea*;
using HMSG = MsgHandle*;

// The last error (MERR_*). Calls set it on failure.
extern word msgapierr;

sword MsgOpenApi(_minf* minf);
sword MsgCloseApi();

// Opens (and with MSGAREA_CRIFNEC creates when missing) an area. Returns
// nullptr with msgapierr on failure. Opening never changes an existing base.
HAREA MsgOpenArea(const char* name, word mode, word type);
// Lets the area go: its lock is released at once, and the next open reads
// it anew.
sword MsgCloseArea(HAREA area);
sword MsgLock(HAREA area);
sword MsgUnlock(HAREA area);
// MsgOpenArea, then MsgLock (whose failure leaves the area open, unlocked),
// for a caller that locks every area it opens. A Squish base closed a moment
// ago is taken back under its lock at once: its names are looked at and its
// header read under the lock only, not once before it as well, which is
// what opening a base costs for nearly every message of a packet that
// interleaves its conferences. Where that cannot be (the lock is held, the
// names lead elsewhere, the header changed and fails its checks), the two
// calls are made as they are.
HAREA MsgOpenAreaLocked(const char* name, word mode, word type);

HMSG MsgOpenMsg(HAREA area, word mode, dword msgn);
sword MsgCloseMsg(HMSG msg);
// Reads the header (xmsg may be null), up to bytes of text from offset into
// text (may be null), and up to clen bytes of control information into ctxt
// (may be null). Returns the number of text bytes placed, or 0xFFFFFFFF.
dword MsgReadMsg(HMSG msg, XMSG* xmsg, dword offset, dword bytes, byte* text, dword clen, byte* ctxt);
// Writes the header (xmsg may be null after the first write), textlen bytes of
// text (total length totlen sizes a new Squish frame) and clen bytes of
// control information. The caller's XMSG is never changed. 0 or -1.
sword MsgWriteMsg(HMSG msg, word append, const XMSG* xmsg, const byte* text, dword textlen, dword totlen,
                  dword clen, const byte* ctxt);
dword MsgGetTextLen(HMSG msg);
// Where the text that an area of this type word gives back begins, for a
// message written (header and text in its first write) with xmsg, ctxt and
// text: an offset into text. A *.MSG area stores control information as
// kludge lines above the text and reads back every kludge line at the top
// of the body as control information, the text's own leading ones too; a
// Squish base keeps the two apart and gives back the whole text (0).
dword MsgTextReadBack(word type, const XMSG* xmsg, const byte* ctxt, dword clen, const byte* text, dword textlen);
dword MsgGetCtrlLen(HMSG msg);
// Deletes message msgn (*.MSG: the file of that number; Squish: its frame goes
// to the free chain and later numbers move down by one). 0 or -1.
sword MsgKillMsg(HAREA area, dword msgn);

UMSGID MsgMsgnToUid(HAREA area, dword msgn);
dword MsgUidToMsgn(HAREA area, UMSGID uid, word type);
dword MsgGetHighMsg(HAREA area);
dword MsgGetNumMsg(HAREA area);
dword MsgGetCurMsg(HAREA area);
