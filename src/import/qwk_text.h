// The small text conversions of QWK fields and text blocks.
//
// Pure functions on the caller's text; nothing here reads past the text it
// is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Cuts trailing blanks and NULs, never the first character: "   " becomes
// " ", "" stays "".
void unpad(std::string& text);
// The same cut on a byte buffer of the given length; returns the new length.
std::size_t unpad_length(std::span<const std::uint8_t> text, std::size_t length);

// Every '-' and every byte 0xC4 from position 1 on becomes '/'.
void fixdate(std::string& date);

// Converts a text block in place: NUL becomes a blank, 0xE3 a carriage
// return; nothing else changes.
void search_block(std::span<std::uint8_t> block);
// The same conversion as the block is copied to to (block.size() bytes, not
// overlapping it). Done on the copy, it reads each byte once and never one
// just written, which the processor would have to wait for.
void search_block(std::span<const std::uint8_t> block, std::uint8_t* to);

// search_block() for a UTF-8 text, over text[from ..): a 0xE3 that starts a
// UTF-8 character (two bytes 0x80-0xBF after it, U+3000-U+3FFF) is kept; any
// other becomes a carriage return, and so does a line feed (the line end of
// UTF-8 writers), but for one right after a line end (CR LF, 0xE3 LF: one
// line end); a NUL becomes a blank. Without final, a 0xE3 in the last two
// bytes, or a carriage return in the last, waits for the bytes after it.
// Returns how far the text is converted.
std::size_t search_utf8_text(std::span<std::uint8_t> text, std::size_t from, bool final);

// The block count field read like strtol (leading blanks, a sign, digits up
// to the first non-digit); a value below 1 gives 0.
std::int32_t parse_block_count(std::string_view text);

