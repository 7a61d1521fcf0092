// The QWKE kludge lines of a reply: the whole To, From and Subject of a
// message whose header block cannot hold them.
//
// The header block keeps 25 bytes of a name and 24 of a subject (see
// reply_header.h). A hub that speaks QWKE reads the whole value from a line
// at the very start of the text instead:
//
//   "To: " value 0xE3      when xmsg.to is longer than 25 bytes
//   "From: " value 0xE3    when xmsg.from is longer than 25 bytes
//   "Subject: " value 0xE3 when xmsg.subj is longer than 24 bytes
//
// in that order, only for the fields that do not fit, each value as the BBS
// holds it (case kept). The lines go in front of the body after the body has
// been wrapped, cleaned and signed, so the wrap, tear and tag rules see the
// same text as without them.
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

// Puts lines between the header block and the text of the reply image:
// image[128 .. writepos) moves up by lines.size() (the vector grows as
// needed) and writepos grows with it.
// REQUIRES: writepos >= 128 (the header block is in place).
void insert_kludge_lines(std::vector<std::uint8_t>& image, std::size_t& writepos, const std::string& lines);
