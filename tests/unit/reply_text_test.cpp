// Reply text clean-up: wrapping, line ends, SEEN-BY lines, tear and tag lines.
#include "export/reply_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

bytes to_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }
std::string to_string(const bytes& b) { return std::string(b.begin(), b.end()); }

// Shows 0xE3 as "|" so that a failing case reads like the text it is.
std::string visible(std::string s) {
    for (auto& c : s)
        if (static_cast<unsigned char>(c) == 0xE3) c = '|';
    return s;
}

// A reply image: a header block of 127 blanks and '*' (its real last byte),
// then the text.
bytes image_of(const std::string& text) {
    // The text starts at offset 128. The byte before it is '*' and not a line end, so a search
    // that needs a line end in front cannot match on the first line of the text.
    bytes img(127, ' ');
    img.push_back('*');
    img.insert(img.end(), text.begin(), text.end());
    return img;
}
// Returns the text up to writepos. Bytes beyond it may still be in the buffer but no longer belong
// to the reply.
std::string text_of(const bytes& img, std::size_t writepos) {
    return std::string(img.begin() + 128, img.begin() + static_cast<long>(writepos));
}

const std::string E = "\xE3";

struct wrap_case {
    const char* name;
    std::string in;
    int width;
    std::string out;
};

TEST(WordWrap, Table) {
    // A break overwrites the blank before a word with 0xE3, so the length does not change. At
    // width 10, "aaaa bbbb" has 9 columns and stays together, while "aaaa bbbbb" would have 10 and
    // is broken. A CR already in the text stays a CR.
    const wrap_case cases[] = {
        {"short lines pass unchanged", "Hello there\rSecond line\r", 79, "Hello there\rSecond line\r"},
        {"empty text", "", 79, ""},
        {"break before the chunk that reaches the width", "aaa bbb ccc ddd", 10, "aaa bbb" + E + "ccc ddd"},
        {"a line of width - 1 columns stays", "aaaa bbbb c", 10, "aaaa bbbb" + E + "c"},
        {"a chunk that would make exactly width breaks", "aaaa bbbbb c", 10, "aaaa" + E + "bbbbb c"},
        {"over-long word at line start stays whole", "abcdefghijklmno pq", 10, "abcdefghijklmno" + E + "pq"},
        {"over-long word after a short one gets a line of its own", "ab abcdefghijkl x", 10,
         "ab" + E + "abcdefghijkl" + E + "x"},
        {"the chunk before a CR is never moved", "aaaa bbbb cccc\rdd", 10, "aaaa bbbb cccc\rdd"},
        {"a CR starts a new line count", "aaaa bbbb\rcccc dddd eeee", 10, "aaaa bbbb\rcccc dddd" + E + "eeee"},
        {"tab in white space becomes a blank", "a\tb\tc", 79, "a b c"},
        {"leading tab becomes a blank", "\tindented", 79, " indented"},
        {"line feed in white space becomes a blank", "one\ntwo", 79, "one two"},
        {"CR LF after a word: the LF opens the next chunk and becomes a blank", "word\r\nnext", 79,
         "word\r next"},
        {"CR LF after white space: the LF is passed over and stays", "word \r\nnext", 79, "word \r\nnext"},
        {"a zero byte ends the wrap", std::string("aaaa\0 bbbb cccc", 15), 5, std::string("aaaa\0 bbbb cccc", 15)},
        {"high bytes are word bytes", "\xE4\xE4\xE4 \xF6\xF6\xF6", 6, "\xE4\xE4\xE4" + E + "\xF6\xF6\xF6"},
    };
    for (const auto& c : cases) {
        bytes text = to_bytes(c.in);
        word_wrap(text, c.width);
        EXPECT_EQ(visible(to_string(text)), visible(c.out)) << c.name;
    }
}

TEST(WordWrap, LongParagraphBreaksAtBlanksIntoFullLines) {
    // 200 and more columns of ordinary words of varying length, no CR.
    std::string para;
    // Word lengths run 1, 8, 4, 11, 7 and so on. As 7 and 11 share no factor, each run of eleven
    // words has every length from 1 to 11, so the breaks fall at varied places.
    for (int i = 0; para.size() < 400; ++i) {
        if (!para.empty()) para += ' ';
        para += std::string(1 + (i * 7) % 11, static_cast<char>('a' + i % 26));
    }
    bytes text = to_bytes(para);
    word_wrap(text, REPLY_WRAP_WIDTH);

    // Breaks replace blanks one for one, which lets the loop below compare input and output by the
    // same index.
    ASSERT_EQ(text.size(), para.size());
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0xE3) {
            EXPECT_EQ(para[i], ' ') << "break at " << i << " replaced a word byte";
            lines.emplace_back();
        } else {
            EXPECT_EQ(text[i], static_cast<std::uint8_t>(para[i])) << "byte " << i;
            lines.back() += static_cast<char>(text[i]);
        }
    }
    ASSERT_GE(lines.size(), 5u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 78u) << "line " << i;
        if (i + 1 < lines.size()) {
            // Each line is as full as it may be: the next word would reach 79.
            const std::size_t next_word = lines[i + 1].find(' ');
            // The last line may consist of one word, in which case there is no blank and the whole
            // line is that word.
            const std::size_t w = next_word == std::string::npos ? lines[i + 1].size() : next_word;
            // The 1 is the blank that would have joined the word to this line. Together with the
            // limit of 78 above, this rules out both late and early breaks.
            EXPECT_GE(lines[i].size() + 1 + w, 79u) << "line " << i << " could have held the next word";
        }
    }
}

TEST(FilterText, LineEndsAndZeros) {
    // CR and LF each become a line end of their own and the zero byte becomes a blank, while 0x8D
    // and an existing 0xE3 pass unchanged. The length is given because the literal contains a zero
    // byte.
    bytes text = to_bytes(std::string("a\rb\nc\0d\x8D\xE3z", 10));
    filter_text(text);
    EXPECT_EQ(to_string(text), std::string("a\xE3" "b\xE3" "c d\x8D\xE3z"));
}

TEST(FilterText, OnlyTheGivenLength) {
    bytes text = to_bytes(std::string("a\r\0\r", 4));
    // The span covers just "a" and the first CR. The zero byte and the second CR lie beyond it and
    // must stay.
    filter_text(std::span(text).first(2));
    EXPECT_EQ(to_string(text), std::string("a\xE3\0\r", 4));
}

struct strip_case {
    const char* name;
    std::string text;
    std::string kept;
};

TEST(StripSeenby, Table) {
    const std::string filler(2000, 'x');
    // The cut falls on the line end before the first SEEN-BY, and everything after it goes, which
    // is how PATH lines disappear too. For the 1024-byte limit, the line end and "SEEN-BY: 1" make
    // 11 bytes: with 1000 blanks that is 1011 and found, with 1020 it is 1031 and missed.
    const strip_case cases[] = {
        {"SEEN-BY and PATH lines go with the line end before them",
         "Hello" + E + "SEEN-BY: 1/2 3" + E + "PATH: 1/2" + E, "Hello"},
        {"any case", "Hi" + E + "seen-by: 1/2" + E, "Hi"},
        {"the first SEEN-BY line of several", "Hi" + E + "SEEN-BY: 1" + E + "SEEN-BY: 2" + E, "Hi"},
        {"SEEN-BY without a line end before it stays", "Hi SEEN-BY: 1/2" + E, "Hi SEEN-BY: 1/2" + E},
        {"a PATH line alone stays", "Hi" + E + "PATH: 1/2" + E, "Hi" + E + "PATH: 1/2" + E},
        {"the text's first byte is not searched", E + "SEEN-BY: 1", E + "SEEN-BY: 1"},
        {"from the second byte on it is", "x" + E + "SEEN-BY: 1", "x"},
        {"within the last 1024 bytes", filler + E + "SEEN-BY: 1" + std::string(1000, ' '), filler},
        {"beyond the last 1024 bytes", filler + E + "SEEN-BY: 1" + std::string(1020, ' '),
         filler + E + "SEEN-BY: 1" + std::string(1020, ' ')},
        {"a line end too close to the end", "Hi" + E + "SEEN-B", "Hi" + E + "SEEN-B"},
        {"empty text", "", ""},
    };
    for (const auto& c : cases) {
        const bytes img = image_of(c.text);
        // The image is const here: stripping removes no bytes, it just returns a smaller used
        // length.
        const std::size_t n = strip_seenby(img, img.size());
        EXPECT_EQ(visible(text_of(img, n)), visible(c.kept)) << c.name;
    }
}

struct tag_case {
    const char* name;
    std::string text;
    int found;
};

TEST(Checkfortag, Table) {
    // A tag line is recognised only behind a line end and near the end of the text. The mark alone
    // is not enough, as " * Not a tag at all" shows.
    const tag_case cases[] = {
        {"origin line", "Hello" + E + " * Origin: My BBS (1:2/3)" + E, 1},
        {"origin line with two blanks", "Hello" + E + "  * Origin: My BBS" + E, 1},
        {"origin line without its line end", "Hello" + E + " * Origin: My BBS", 1},
        {"relay line", "Hello" + E + "PCRelay: Node" + E, 1},
        {"tag with the 0xFE mark", "Hello" + E + " \xFE Megamail 1.0" + E, 1},
        {"network name after the mark", "Hello" + E + " * RIMENet" + E, 1},
        {"plain text", "Hello" + E + "world" + E, 0},
        {"asterisk line that is no tag", "Hello" + E + " * Not a tag at all" + E, 0},
        {"origin as the text's first line has no line end before it", " * Origin: My BBS" + E, 0},
        {"origin line further back than 600 bytes",
         "Hi" + E + " * Origin: X" + E + std::string(600, 'y') + E, 0},
        {"empty text", "", 0},
    };
    for (const auto& c : cases) {
        const bytes img = image_of(c.text);
        EXPECT_EQ(checkfortag(img, img.size()), c.found) << c.name;
    }
}

TEST(TagPrefix, Marks) {
    EXPECT_EQ(tag_prefix('*'), " * Vesk-Max 1.00 * ");
    EXPECT_EQ(tag_prefix(0xFE), " \xFE Vesk-Max 1.00 \xFE ");
    // The mark is a single byte on either side, so the prefix is 19 bytes long; the line length
    // check further down builds on that.
    EXPECT_EQ(tag_prefix(0xFE).size(), 19u);
}

struct tear_case {
    const char* name;
    std::string text;
    bool strip;        // run strip_seenby first, as export does
    std::string ends;  // the text after checkfortear and add_tag
};

TEST(TearAndTag, Table) {
    const std::string tag = " * Vesk-Max 1.00 * My Board" + E;
    // A last line without a line end of its own, the line end before it 150
    // bytes before the end (still cut) or 151 (too far: nothing is cut).
    const std::string tear_149 = "--- " + std::string(145, 'x');
    const std::string tear_150 = "--- " + std::string(146, 'x');
    // A missing tear line is added as a line end, "---" and another line end. After "Hello" with
    // its own line end this gives an empty line; after stripping, which took that line end away,
    // it does not. Of several line ends behind a tear line one is kept, and an unterminated tear
    // line within reach is cut back to the line end before it.
    const tear_case cases[] = {
        {"no tear line: one is added", "Hello" + E, false, "Hello" + E + E + "---" + E + tag},
        {"after SEEN-BY and PATH lines are dropped", "Hello" + E + "SEEN-BY: 1/2" + E + "PATH: 1/2" + E, true,
         "Hello" + E + "---" + E + tag},
        {"tear line, its line end and three empty lines", "Hi" + E + "--- Editor" + E + E + E + E, false,
         "Hi" + E + "--- Editor" + E + tag},
        {"tear line as last line without a line end is dropped", "Hi" + E + "--- Editor", false, "Hi" + E + tag},
        {"tear line before SEEN-BY lines keeps its line end", "Hi" + E + "--- Ed" + E + "SEEN-BY: 1/1" + E, true,
         "Hi" + E + "--- Ed" + E + tag},
        {"a network line counts as a tear line", "Hi" + E + "abcdNet x" + E, false, "Hi" + E + "abcdNet x" + E + tag},
        {"tear line more than 300 bytes back", "Hi" + E + "--- Ed" + E + std::string(300, 'z') + E, false,
         "Hi" + E + "--- Ed" + E + std::string(300, 'z') + E + E + "---" + E + tag},
        {"line end 150 bytes before the end: the last line is cut", "Hi" + E + tear_149, false, "Hi" + E + tag},
        {"no line end within 150 bytes of the end: nothing is cut", "Hi" + E + tear_150, false,
         "Hi" + E + tear_150 + E + tag},
        {"empty text", "", false, E + "---" + E + tag},
    };
    for (const auto& c : cases) {
        bytes img = image_of(c.text);
        std::size_t writepos = img.size();
        // Stripping has to come first, since the tear line is looked for near the end of what is
        // left. It only lowers writepos, so the line end it cut off is still in the buffer just
        // behind the text.
        if (c.strip) writepos = strip_seenby(img, writepos);
        // checkfortear also appends the tag prefix with the given mark. add_tag then adds just the
        // board name and the closing line end, so the tag line needs both calls in this order.
        checkfortear(img, writepos, '*');
        add_tag(img, writepos, "My Board");
        EXPECT_EQ(visible(text_of(img, writepos)), visible(c.ends)) << c.name;
    }
}

TEST(TearAndTag, LastLineLengthWithFidoMark) {
    bytes img = image_of("Text" + E);
    std::size_t writepos = img.size();
    checkfortear(img, writepos, '*');
    add_tag(img, writepos, "My Board");
    const std::string text = text_of(img, writepos);
    // The text ends in a line end, so the search starts one byte before it and finds the line end
    // that precedes the tag line.
    const std::size_t last = text.rfind('\xE3', text.size() - 2);
    // 19 bytes of prefix and 8 of "My Board" make 27, not counting the line end.
    EXPECT_EQ(text.size() - 1 - (last + 1), 27u);
}

TEST(AddTag, StopsAtNul) {
    bytes img = image_of("x");
    std::size_t writepos = img.size();
    // The view is five bytes long with a zero in the middle. Only "ab" is taken, and the line end
    // still follows.
    add_tag(img, writepos, std::string_view("ab\0cd", 5));
    EXPECT_EQ(visible(text_of(img, writepos)), "xab|");
}

}  // namespace
