// Outside text put into one line of the log, the screen or standard error.
//
// A name or field from the hub's packet (a member's name, a subject) may
// hold any byte. Written as it is, a line end in it would end the line and
// begin one of the packet's making, which a script reading the log by its
// lines takes for the program's own ("Packet HUB1.QWK imported whole" puts
// a packet away as done). So every byte below 0x20, and 0x7F, is shown as
// \xHH; every other byte stays as it is, so that text in code page 437
// reads as it always did.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ONE_LINE_GROWTH bytes at most for each byte of the text.
constexpr std::size_t ONE_LINE_GROWTH = 4;

std::string one_line(std::string_view text);

// The same written to out, for a line put together by hand; returns the
// bytes written. REQUIRES: out has room for ONE_LINE_GROWTH * text.size().
std::size_t one_line_into(std::string_view text, char* out);
