// The QWKE kludge lines of a reply: the whole To, From and Subject of a
// message whose header block cannot hold them, and a text whose own first
// lines no reader can take for them.
//
// The header block keeps 25 bytes of a name and 24 of a subject (see
// reply_header.h). A hub that speaks QWKE reads the whole value from a line
// at the very start of the text instead:
//
//   "Subject: " value 0xE3 when xmsg.subj is longer than 24 bytes
//   "To: " value 0xE3      when xmsg.to is longer than 25 bytes
//   "From: " value 0xE3    when xmsg.from is longer than 25 bytes
//
// in that order, only for the fields that do not fit, each value as the BBS
// holds it (case kept) and as the header block has it (reply_field,
// reply_header.h: a line end a blank, no blank or tab at either end), so
// that it lengthens the header block's field. The subject comes first because one offline reader
// takes a Subject: line only as the text's first line.
//
// The readers and hubs that take such lines take them from the top of any
// text, whoever wrote them: each its own way (exact case or any, a blank
// after the colon or none, empty lines passed over or the search ended
// there), but none takes a line that starts with a blank, and each ends its
// search there. So a user's line that some reader would take ("From: Hub
// Operator", "to: whom it may concern", "@MSGID: ...") goes out with one
// blank in front; it stays in the text, as the user wrote it but for that
// blank, and can never become the header of the message. The lines looked
// at are those at the top of the text up to its first line that is neither
// empty nor such a line (where every reader's search ends). When kludge
// lines go before the text, an empty line there gets the blank too: after a
// kludge line, readers drop the empty lines that follow it, and a hub drops
// the one it takes for the end of the kludges.
//
// The lines go in front of the body after the body has been wrapped,
// cleaned and signed, so the wrap, tear and tag rules see the same text as
// without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"

// A field's value kept on one line: CR, LF and the QWK line end 0xE3 become
// blanks, so a stray byte in a name cannot start a line of its own at the hub.
std::string one_line(std::string value);

// The kludge lines for xmsg, "" when every field fits.
std::string qwke_kludge_lines(const XMSG& xmsg);

// Puts one blank in front of each line at the top of the reply text
// image[128 .. writepos) that a reader could take for a kludge line: To:,
// From:, Subject:, @VIA:, @MSGID:, @REPLY:, @REPLYTO: or @TZ:, letters in
// any case, at the very start of the line. With after_kludges, the empty
// lines among them get it as well. The vector grows as needed, writepos
// with it. Returns the blanks put in.
// REQUIRES: writepos >= 128 (the header block is in place).
std::size_t protect_text_top(std::vector<std::uint8_t>& image, std::size_t& writepos, bool after_kludges);

// Puts lines between the header block and the text of the reply image:
// image[128 .. writepos) moves up by lines.size() (the vector grows as
// needed) and writepos grows with it.
// REQUIRES: writepos >= 128 (the header block is in place).
void insert_kludge_lines(std::vector<std::uint8_t>& image, std::size_t& writepos, const std::string& lines);

// The whole QWKE treatment of a reply image for xmsg: its text's top
// protected (protect_text_top), then its kludge lines put in front.
// REQUIRES: writepos >= 128.
void add_qwke_lines(std::vector<std::uint8_t>& image, std::size_t& writepos, const XMSG& xmsg);
