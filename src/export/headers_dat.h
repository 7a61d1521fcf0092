// HEADERS.DAT of a reply packet: the full header of every reply, for a hub
// that speaks QWKE.
//
// A text file beside <bbsid>.MSG in the reply packet, one section per reply,
// named by the offset of the reply's header block in <bbsid>.MSG in lower-case
// hexadecimal ("[80]" is the first reply, after the BBS ID block). Lines end
// in CR LF; an empty line closes each section. A section reads:
//
//   [80]
//   Utf8 = false                           the BBS's texts are CP437,
//   X-FTN-CHRS: CP437 2                    said both ways, so no hub guesses
//   Message-ID: <value of ^AMSGID>         only when the message has one
//   In-Reply-To: <value of ^AREPLY>        only when the message has one
//                                          (X-FTN-MSGID, X-FTN-REPLY: below)
//   WhenWritten: 20040303070500-0500  fed4
//   Sender: xmsg.from
//   To: xmsg.to
//   ToNetAddr: ROUTE                       a netmail that leaves by a route:
//                                          To is then NETMAIL, as in its
//                                          header block
//   Subject: xmsg.subj
//
// Message-ID and In-Reply-To carry mail ids ("<7703.gen@hub.example>", see
// mail_id) and nothing else: a hub threads by them and passes them on as
// mail headers. An id of another kind (a FidoNet one, "1:234/56 6a1b2c3d",
// which the BBS's own readers and tossers write) goes as X-FTN-MSGID or
// X-FTN-REPLY instead, the way hubs carry FidoNet ids.
//
// WhenWritten is date_written as YYYYMMDDhhmmss, the writer's offset from
// UTC (the message's ^ATZUTC, else the host's own at that time) as +hhmm or
// -hhmm, two blanks and the same offset as a zone code: the signed minutes
// as a 16-bit number in lower-case hex. Names and subject are whole, case
// kept, as the header block has them (reply_field, reply_header.h); every
// value stays on its line (one_line, qwke_kludges.h).
//
// With APPEND the file taken from the old packet is continued, so its
// sections keep naming the old messages and the new ones follow.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgapi/msgapi.h"

// Whether an id is a mail id: "<", a local part, "@", a domain, ">", with
// no blank, control character or further angle bracket.
bool mail_id(std::string_view id);

// The section of the reply whose header block stands at offset in the reply
// message file; ctrl is its control information (control_info.h), possibly
// empty; to_net_addr the route of a netmail that leaves by one
// (netmail_out.h), "" for any other message.
std::string headers_section(std::uint32_t offset, const XMSG& xmsg, std::span<const std::uint8_t> ctrl,
                            std::string_view to_net_addr = {});

// Opens the HEADERS.DAT work file for the replies of this run; -1 when it
// cannot be opened. continue_old keeps what the file holds (the old packet's
// sections) and makes sure it ends with a line end; otherwise it starts
// empty. Every write goes to its end.
int open_headers_file(const std::string& name, bool continue_old);

// Appends one section; false when not all of it was written.
bool write_headers_section(int handle, const std::string& section);
