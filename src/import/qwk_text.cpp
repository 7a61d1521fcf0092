#include "import/qwk_text.h"

#include <algorithm>
#include <cstdint>

#include "import/qwk_block.h"

void unpad(std::string& text) {
    std::size_t n = text.size();
    while (n > 1 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    text.resize(n);
}

std::size_t unpad_length(std::span<const std::uint8_t> text, std::size_t length) {
    std::size_t n = std::min(length, text.size());
    while (n > 1 && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
    return n;
}

void fixdate(std::string& date) {
    for (std::size_t i = 1; i < date.size(); ++i) {
        // Where char is signed, 0xC4 would be negative and never match without this cast.
        auto b = static_cast<std::uint8_t>(date[i]);
        if (b == '-' || b == 0xC4) date[i] = '/';
    }
}

namespace {

// Without branches, so the compiler does many bytes at once.
std::uint8_t text_byte(std::uint8_t c) {
    c = c == 0 ? std::uint8_t{' '} : c;
    return c == qwk::LINE_END ? std::uint8_t{'\r'} : c;
}

}  // namespace

void search_block(std::span<std::uint8_t> block) {
    for (auto& b : block) b = text_byte(b);
}

void search_block(std::span<const std::uint8_t> block, std::uint8_t* to) {
    for (std::size_t i = 0; i < block.size(); ++i) to[i] = text_byte(block[i]);
}

std::size_t search_utf8_text(std::span<std::uint8_t> text, std::size_t from, bool final) {
    auto continuation = [](std::uint8_t b) { return b >= 0x80 && b <= 0xBF; };
    std::size_t i = from;
    while (i < text.size()) {
        std::uint8_t& b = text[i];
        if (b == 0) {
            b = ' ';
        } else if (b == qwk::LINE_END || b == '\r') {
            if (b == qwk::LINE_END) {
                if (i + 2 >= text.size() && !final) return i;
                if (i + 2 < text.size() && continuation(text[i + 1]) && continuation(text[i + 2])) {
                    i += 3;
                    continue;
                }
                b = '\r';
            } else if (i + 1 >= text.size() && !final) {
                return i;
            }
            // A line feed right after a line end is its second half.
            i += i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            continue;
        } else if (b == '\n') {
            b = '\r';  // writers of UTF-8 texts end lines with a line feed
        }
        ++i;
    }
    return i;
}

std::int32_t parse_block_count(std::string_view text) {
    // Six characters at most, so the value always fits 32 bits; the loop
    // still stops growing it, as the field is untrusted.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        // Clamping each round keeps v * 10 + 9 far inside 64 bits, however many digits follow.
        if (v > INT32_MAX) v = INT32_MAX;
    }
    if (negative || v < 1) return 0;
    return static_cast<std::int32_t>(v);
}

