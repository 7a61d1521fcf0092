// UTF-8 text made CP437, the character set of the BBS's message bases.
//
// A hub marks a message whose text and names are UTF-8; readers on the BBS
// show CP437. Every well-formed UTF-8 character becomes its CP437 byte
// (glibc's iconv decides which exist), or else its closest plain form where
// one is obvious (accents dropped, typographic quotes, dashes and the
// ellipsis made plain), or else '?'. Bytes that are not well-formed UTF-8
// are kept as they are: they were most likely CP437 already, and dropping
// them would lose text. ASCII stays as it is.
//
// The result is never longer than the input, so a text converts in place.
// Pure function on the caller's bytes; nothing is read outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The converted copy of text.
std::string utf8_to_cp437(std::string_view text);

// Converts buf[0 .. length) in place; returns the new length (<= length).
std::size_t utf8_to_cp437_in_place(std::span<std::uint8_t> buf, std::size_t length);
