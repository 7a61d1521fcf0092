/*
 * Checks the conversion of UTF-8 text to CP437 through two entry points: one returns a new string,
 * the other rewrites the caller's buffer and returns the length of the result. The expected values
 * are raw CP437 bytes.
 */
#include "import/charset_cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CharsetCp437, Utf8Texts) {
    struct conv_case {
        const char* name;
        std::string in, want;
    };
    // Some literals are split because a hex escape takes every hex digit that follows: joined,
    // "\x9f" "e" would read as one escape, \x9fe. Question marks count characters, not bytes, so
    // the three bytes e2 82 ac give one.
    const conv_case cases[] = {
        {"ASCII stays", "Hello, world!\r", "Hello, world!\r"},
        {"letters CP437 has", "Gr\xc3\xbc\xc3\x9f" "e K\xc3\xb6ln \xc3\xa9t\xc3\xa9 \xc3\x85",
         "Gr\x81\xE1" "e K\x94ln \x82t\x82 \x8F"},
        {"box drawing and symbols", "\xe2\x94\x80\xe2\x95\x90 \xc2\xbd \xc2\xb0 \xcf\x80", "\xC4\xCD \xAB \xF8 \xE3"},
        {"accents dropped where CP437 lacks the letter", "\xc3\x80 \xc3\xb5 \xc5\x81\xc3\xb3" "d\xc5\xba \xc5\x93uvre",
         "A o L\xA2" "dz oeuvre"},
        {"typographic quotes, dashes and the ellipsis made plain",
         "\xe2\x80\x9cyes\xe2\x80\x9d \xe2\x80\x98no\xe2\x80\x99 a\xe2\x80\x93" "b\xe2\x80\x94" "c\xe2\x80\xa6",
         "\"yes\" 'no' a-b-c..."},
        {"no obvious form: a question mark", "\xe2\x82\xac \xe4\xb8\xad \xf0\x9f\x98\x80", "? ? ?"},
        {"bytes that are not UTF-8 are kept", "\xfe CP437 \x81\xe3 \xc3", "\xfe CP437 \x81\xe3 \xc3"},
        {"overlong forms and surrogates are not characters", "\xc0\xaf \xed\xa0\x80", "\xc0\xaf \xed\xa0\x80"},
        {"a character cut at the end stays as bytes", "ok \xe2\x80", "ok \xe2\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_to_cp437(c.in), c.want) << c.name;
}

TEST(CharsetCp437, InPlaceNeverGrows) {
    std::string s = "\xe2\x80\xa6\xe2\x80\xa6 end";  // the ellipsis is as long as its three dots
    std::size_t n = utf8_to_cp437_in_place(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(s.data()), s.size()),
                                           s.size());
    // The call cannot resize the string, so only the first n bytes are compared; here 3 + 3 + 4
    // bytes go in and 10 come out.
    EXPECT_EQ(s.substr(0, n), "...... end");
}

}  // namespace
