#include "import/charset_cp437.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>

namespace {

// The decoder for one character at a time. Opened once for the run; a
// system without the CP437 table gets the plain forms and '?' only.
iconv_t converter() {
    static iconv_t cd = iconv_open("CP437", "UTF-8");
    return cd;
}

// Base letters of U+0100 to U+017F, one per code point, except the
// ligatures, which are two letters (handled before the table).
constexpr std::string_view LATIN_EXT_A =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi"  // U+0100-0131
    "??"                                                  // U+0132-0133 (ligatures)
    "JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo"                      // U+0134-0151
    "??"                                                  // U+0152-0153 (ligatures)
    "RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";       // U+0154-017F
static_assert(LATIN_EXT_A.size() == 0x80);

// Base letters of U+00C0 to U+00FF ('?' where none is obvious; the ones
// CP437 has never get here).
constexpr std::string_view LATIN_1 =
    "AAAAAA?CEEEEIIIIDNOOOOOxOUUUUY??"   // U+00C0-00DF
    "aaaaaa?ceeeeiiiidnooooo?ouuuuy?y";  // U+00E0-00FF
static_assert(LATIN_1.size() == 0x40);

// The closest plain form of a character CP437 lacks, or "" for none. Never
// longer than the character's UTF-8 form.
std::string_view plain_form(char32_t cp) {
    switch (cp) {
        case 0x00C6: return "AE";
        case 0x00E6: return "ae";
        case 0x0132: return "IJ";
        case 0x0133: return "ij";
        case 0x0152: return "OE";
        case 0x0153: return "oe";
        case 0x00B4: case 0x02B9: case 0x02BC: case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032:
            return "'";
        case 0x02BA: case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
        case 0x2039: return "<";
        case 0x203A: return ">";
        case 0x2026: return "...";
        case 0x2002: case 0x2003: case 0x2009: case 0x200A: case 0x202F: case 0x3000: return " ";
        default: break;
    }
    if (cp >= 0x00C0 && cp <= 0x00FF && LATIN_1[cp - 0x00C0] != '?') return LATIN_1.substr(cp - 0x00C0, 1);
    if (cp >= 0x0100 && cp <= 0x017F && LATIN_EXT_A[cp - 0x0100] != '?') return LATIN_EXT_A.substr(cp - 0x0100, 1);
    return "";
}

// The length of the well-formed UTF-8 character at in[0] (2 to 4) and its
// code point, or 0 when the bytes there are not one (overlong forms,
// surrogates and values past U+10FFFF included).
std::size_t decode_one(const std::uint8_t* in, std::size_t left, char32_t& cp) {
    const std::uint8_t b = in[0];
    std::size_t len = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07, min = 0x10000;
    else return 0;
    if (left < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((in[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (in[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// The CP437 byte of one well-formed character, through iconv; false when
// CP437 has none.
bool cp437_byte(const std::uint8_t* in, std::size_t len, std::uint8_t& out) {
    iconv_t cd = converter();
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char src[4];
    std::memcpy(src, in, len);
    char dst[4];
    char* ip = src;
    char* op = dst;
    std::size_t il = len, ol = sizeof dst;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 || sizeof dst - ol != 1) return false;
    out = static_cast<std::uint8_t>(dst[0]);
    return true;
}

}  // namespace

std::size_t utf8_to_cp437_in_place(std::span<std::uint8_t> buf, std::size_t length) {
    length = std::min(length, buf.size());
    std::size_t r = 0, w = 0;
    while (r < length) {
        const std::uint8_t b = buf[r];
        char32_t cp = 0;
        const std::size_t len = b < 0x80 ? 0 : decode_one(buf.data() + r, length - r, cp);
        if (len == 0) {  // ASCII, or a byte that is not UTF-8: kept
            buf[w++] = b;
            ++r;
            continue;
        }
        std::uint8_t one = 0;
        if (cp437_byte(buf.data() + r, len, one)) {
            buf[w++] = one;
        } else {
            std::string_view plain = plain_form(cp);
            if (plain.empty()) plain = "?";
            // plain is never longer than len, so w stays at or behind r.
            std::memcpy(buf.data() + w, plain.data(), plain.size());
            w += plain.size();
        }
        r += len;
    }
    return w;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out(text);
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    out.resize(utf8_to_cp437_in_place(std::span<std::uint8_t>(p, out.size()), out.size()));
    return out;
}
