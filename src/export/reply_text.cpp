// Reply text clean-up and tag lines; see reply_text.h.
#include "export/reply_text.h"

#include <algorithm>
#include <cstring>

#include "import/qwk_block.h"
#include "platform/program_version.h"

namespace {

constexpr std::uint8_t LINE_END = qwk::LINE_END;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t TAB = 0x09;

bool is_white(std::uint8_t b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

// A byte of the image; past the vector's end the buffer held zeros.
std::uint8_t at(const std::vector<std::uint8_t>& image, std::size_t i) {
    return i < image.size() ? image[i] : 0;
}

bool starts_with(const std::vector<std::uint8_t>& image, std::size_t i, std::string_view s) {
    for (std::size_t k = 0; k < s.size(); ++k)
        if (at(image, i + k) != static_cast<std::uint8_t>(s[k])) return false;
    return true;
}

void append(std::vector<std::uint8_t>& image, std::size_t& writepos, std::string_view bytes) {
    if (image.size() < writepos + bytes.size()) image.resize(writepos + bytes.size());
    // An empty view may have no data at all, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(image.data() + writepos, bytes.data(), bytes.size());
    writepos += bytes.size();
}

// The chunk at p: a run of white space and the word after it. Tabs and line
// feeds in the white space become blanks on the way; a carriage return ends
// the chunk (counted), and so does the first white-space or zero byte after
// the word (not counted). Returns the chunk's column count, 0 at the end.
std::size_t measure_chunk(std::span<std::uint8_t> text, std::size_t p) {
    std::size_t i = p;
    if (i >= text.size() || text[i] == 0) return 0;
    while (i < text.size() && is_white(text[i])) {
        if (text[i] == TAB || text[i] == LF) text[i] = ' ';
        if (text[i] == CR) return i + 1 - p;
        ++i;
    }
    while (i < text.size() && text[i] != 0 && !is_white(text[i])) ++i;
    return i - p;
}

}  // namespace

std::string tag_prefix(std::uint8_t fido_mark) {
    std::string mark(1, static_cast<char>(fido_mark));
    return " " + mark + " " + program_name + " " + program_version + " " + mark + " ";
}

void word_wrap(std::span<std::uint8_t> text, int width) {
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    std::size_t line_start = 0;  // S
    std::size_t columns = 0;     // L
    for (;;) {
        const std::size_t c = line_start + columns;
        const std::size_t f = measure_chunk(text, c);
        if (f == 0) return;
        // A carriage return in the chunk or just after it ends the line there;
        // the chunk stays where it is, however long the line has grown.
        bool cr = false;
        for (std::size_t k = c + f + 1; k-- > c;)
            if (k < text.size() && text[k] == CR) {
                cr = true;
                break;
            }
        if (cr) {
            line_start = c + f + 1;
            columns = 0;
        } else if (columns != 0 && columns + f >= w) {
            // Break in front of the chunk: its first byte is white space here.
            text[c] = LINE_END;
            line_start = c + 1;
            columns = 0;
        } else {
            // The chunk joins the line. At the start of a line this also keeps
            // a chunk of width or more whole; the next chunk breaks after it.
            columns += f;
        }
    }
}

void filter_text(std::span<std::uint8_t> text) {
    for (auto& b : text) {
        if (b == CR || b == LF)
            b = LINE_END;
        else if (b == 0)
            b = ' ';
    }
}

std::size_t strip_seenby(std::span<const std::uint8_t> image, std::size_t length) {
    static constexpr char SEEN_BY[] = "SEEN-BY";
    if (length < qwk::BLOCK_SIZE + 1) return length;
    const std::size_t text = length - qwk::BLOCK_SIZE;
    const std::size_t n = text >= 1024 ? 1024 : text - 1;
    for (std::size_t k = n; k >= 8; --k) {
        const std::size_t p = length - k;
        if (image[p] != LINE_END) continue;
        bool match = true;
        for (std::size_t i = 0; i < 7 && match; ++i) {
            std::uint8_t b = image[p + 1 + i];
            if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 'a' + 'A');
            match = b == static_cast<std::uint8_t>(SEEN_BY[i]);
        }
        if (match) return p;
    }
    return length;
}

int checkfortag(const std::vector<std::uint8_t>& image, std::size_t writepos) {
    const std::size_t start = writepos - std::min<std::size_t>(600, writepos);
    std::size_t i = start;
    while (i < writepos) {
        if (at(image, i) != LINE_END) {
            ++i;
            continue;
        }
        const std::size_t l = i + 1;
        const bool first = starts_with(image, l, "PC") || starts_with(image, l, " *") ||
                           starts_with(image, l, "  *") || starts_with(image, l, " \xFE");
        if (!first) {
            i = l;
            continue;
        }
        const std::size_t m = l + 3;
        const bool second = starts_with(image, m, "Ori") || starts_with(image, m, " Ori") ||
                            starts_with(image, m, "PC") || starts_with(image, m, "el") ||
                            starts_with(image, m + 1, "Net") || starts_with(image, m + 2, "Net") ||
                            starts_with(image, m, "Meg") || starts_with(image, m + 3, "Net") ||
                            starts_with(image, m + 4, "Net");
        if (second) return 1;
        i = l + 4;
    }
    return 0;
}

void checkfortear(std::vector<std::uint8_t>& image, std::size_t& writepos, std::uint8_t fido_mark) {
    const std::string prefix = tag_prefix(fido_mark);
    bool found = false;
    for (std::size_t i = writepos - std::min<std::size_t>(300, writepos); i < writepos && !found; ++i) {
        if (at(image, i) != LINE_END) continue;
        const std::size_t l = i + 1;
        found = starts_with(image, l, "---") || starts_with(image, l + 4, "Net");
    }
    if (!found) {
        append(image, writepos, "\xE3---\xE3");
    } else {
        // The last run of line ends at or before writepos (the byte at writepos
        // counts: it is the line end that strip_seenby cut at, if it cut).
        std::size_t j = 0;
        while (j < 150 && j <= writepos && at(image, writepos - j) != LINE_END) ++j;
        if (j <= writepos && at(image, writepos - j) == LINE_END) {
            while (j <= writepos && at(image, writepos - j) == LINE_END) ++j;
            writepos = writepos - j + 2;
        } else {
            // No line end near the end: keep the whole text rather than cut
            // into its last line, and end that line.
            append(image, writepos, "\xE3");
        }
    }
    append(image, writepos, prefix);
}

void add_tag(std::vector<std::uint8_t>& image, std::size_t& writepos, std::string_view tag) {
    const auto nul = tag.find('\0');
    if (nul != std::string_view::npos) tag = tag.substr(0, nul);
    append(image, writepos, tag);
    append(image, writepos, "\xE3");
}
