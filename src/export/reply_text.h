// Reply text clean-up: a message text from the BBS brought into QWK form.
//
// Export runs these steps once per message, in this order: word_wrap and
// filter_text on the text as read from the message base; then, once the
// header block and the text stand in the reply image (header block at offset
// 0, text from offset 128), strip_seenby, checkfortag and, where the
// conference has a tag line and the message carries none yet, checkfortear
// and add_tag. The result is a text of lines ended by the QWK line-end byte
// 0xE3, wrapped at 79 columns, without SEEN-BY lines, closed by a tear line
// and the program's tag line with the sysop's text.
//
// White space is the bytes 0x09-0x0D and 0x20; every other byte (0x80-0xFF
// included) belongs to a word.
//
// The image operations read a few bytes past the image's end where a probe
// reaches beyond it, as the image buffer always held them. REQUIRES (for
// checkfortag and checkfortear): the bytes after `writepos` are those that
// strip_seenby cut off followed by zero bytes, or the vector ends there (a
// missing byte reads as zero). The operations that append grow the vector
// when it is too short; they never shrink it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int REPLY_WRAP_WIDTH = 79;

// The program tag prefix: " %c Vesk-Max 1.00 %c " with the tag character
// (fido_mark: '*' with FIDO_TAGS=Y, otherwise 0xFE). 19 bytes.
std::string tag_prefix(std::uint8_t fido_mark);

// Breaks lines longer than width by turning the white-space byte in front of
// a word into 0xE3. Carriage returns stay (filter_text converts them). The
// text ends at its first zero byte or at the end of the span. A word that
// alone fills width columns or more at the start of a line stays whole on a
// line of its own.
void word_wrap(std::span<std::uint8_t> text, int width);

// CR and LF become 0xE3, NUL becomes a blank; every other byte stays.
void filter_text(std::span<std::uint8_t> text);

// The length of the image without its SEEN-BY lines: searches the last 1,024
// bytes of the text (never the header block) for 0xE3 followed by "SEEN-BY"
// in any case and returns the offset of that 0xE3, or length when there is
// none. REQUIRES: length <= image.size().
std::size_t strip_seenby(std::span<const std::uint8_t> image, std::size_t length);

// 1 when one of the lines starting in the last 600 bytes of the image looks
// like a tag or origin line, else 0.
int checkfortag(const std::vector<std::uint8_t>& image, std::size_t writepos);

// Makes the text end with a tear line and appends the program tag prefix:
// with a tear line in the last 300 bytes, the text is cut just after the
// first line end of the last run of line ends (trailing empty lines go, as
// does a last line without a line end of its own); when no line end lies
// within the last 150 bytes nothing is cut and a line end is added. Without
// a tear line, 0xE3 "---" 0xE3 is appended.
void checkfortear(std::vector<std::uint8_t>& image, std::size_t& writepos, std::uint8_t fido_mark);

// Appends the sysop's tag text (up to a NUL, if it holds one) and 0xE3.
void add_tag(std::vector<std::uint8_t>& image, std::size_t& writepos, std::string_view tag);

// The most bytes checkfortear and add_tag append to a text, so that callers
// can size the image once per message.
constexpr std::size_t REPLY_TAIL_ROOM = 5 + 19 + 80 + 1;
