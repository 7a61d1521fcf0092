// The QWK header block of one reply, built from the message's XMSG header.
//
// The layout is the QWK message header (import/qwk_block.h); a reply fills it
// this way (all text ASCII, blank-padded, no terminators):
//
//   OFFSET  SIZE  MEANING
//   0       1     ' ' public unread, '-' public read, '+' private unread,
//                 '*' private read (MSGPRIVATE, MSGREAD of xmsg.attr)
//   1       7     hub conference number in decimal, left-justified
//   8       8     date written, MM/DD/YY (DOS date word of date_written)
//   16      5     time written, HH:MM (DOS time word)
//   21      25    xmsg.to as reply_field gives it, ASCII letters in upper
//                 case (in its own case with name_case::as_written), cut
//                 to 25
//   46      25    xmsg.from, the same way
//   71      25    xmsg.subj as reply_field gives it, case kept, its first
//                 24 characters at most
//   96      12    blanks (password)
//   108     8     blanks (reference number)
//   116     6     block count, decimal, left-justified: set by pad_reply
//   122     1     0xE1 (active)
//   123     2     hub conference number, unsigned little-endian
//   125     2     0x20 0x00
//   127     1     '*'
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "msgapi/msgapi.h"
#include "import/qwk_block.h"

// The most characters of a subject that reach the header block and the
// status window.
constexpr std::size_t REPLY_SUBJECT_MAX = 24;

// XMSG text fields as strings: the bytes up to the first NUL or the field's end.
std::string xmsg_text(std::span<const std::uint8_t> field);

// A header field as a reply sends it, in the header block, on a QWKE kludge
// line and in HEADERS.DAT alike: its text (xmsg_text), a line end in it (CR,
// LF, 0xE3) as a blank (one_line, qwke_kludges.h), blanks and tabs at either
// end cut. A hub that speaks QWKE takes a kludge line's value only where it
// lengthens the header block's field, each cut of its blanks and tabs; sent
// from one text, they always agree.
std::string reply_field(std::span<const std::uint8_t> field);

// The subject as shown and sent: reply_field of xmsg.subj cut to
// REPLY_SUBJECT_MAX.
std::string reply_subject(const XMSG& xmsg);

// How the header block writes the names: in capitals, as every QWK door
// takes them, or as the BBS holds them, for a hub whose DOOR.ID says that
// names may keep their case (MIXEDCASE = YES), so that its readers show
// "Dana Sysop" and not "DANA SYSOP".
enum class name_case { capitals, as_written };

// Fills the 128-byte block from xmsg and hub_conf. The block-count field is
// left blank for pad_reply.
void create_qheader(const XMSG& xmsg, std::uint16_t hub_conf, std::span<std::uint8_t, qwk::BLOCK_SIZE> qwk,
                    name_case names = name_case::capitals);
