#include "import/host_tag.h"

#include <algorithm>
#include <cstring>

#include "import/qwk_text.h"
#include "platform/program_version.h"

const std::string program_mark = std::string(" \376 ") + program_name + " " + program_version + " \376 ";

namespace {

constexpr std::size_t TAG_WINDOW = 512;    // how far back from the end tags are looked for
constexpr std::size_t TEAR_SCAN = 150;     // how far past a tear line a tag is looked for
constexpr std::size_t LINE_REACH = 255;    // how far back the last line end is looked for

std::uint8_t at(const std::vector<std::uint8_t>& buf, std::size_t length, std::size_t i) {
    return i < length && i < buf.size() ? buf[i] : 0;
}

bool text_at(const std::vector<std::uint8_t>& buf, std::size_t length, std::size_t i, std::string_view s) {
    for (std::size_t k = 0; k < s.size(); ++k)
        if (at(buf, length, i + k) != static_cast<std::uint8_t>(s[k])) return false;
    return true;
}

void put(std::vector<std::uint8_t>& buf, std::size_t& length, std::string_view s) {
    if (buf.size() < length + s.size()) buf.resize(length + s.size());
    std::memcpy(buf.data() + length, s.data(), s.size());
    length += s.size();
}

// Position after the last character that is neither blank nor NUL in
// [from, length), or from when there is none.
std::size_t end_of_content(const std::vector<std::uint8_t>& buf, std::size_t from, std::size_t length) {
    std::size_t n = length;
    while (n > from && (buf[n - 1] == ' ' || buf[n - 1] == 0)) --n;
    return n;
}

}  // namespace

int tag_line_test(const std::vector<std::uint8_t>& buf, std::size_t length, std::size_t x) {
    if (!text_at(buf, length, x, "PC") && !text_at(buf, length, x, " *") && !text_at(buf, length, x, " \376"))
        return 0;
    std::size_t y = x + 3;
    if (text_at(buf, length, y, "Ori") || text_at(buf, length, y, "PC") || text_at(buf, length, y, "el") ||
        text_at(buf, length, y + 1, "Net") || text_at(buf, length, y + 2, "Net") || text_at(buf, length, y, "Meg"))
        return 2;
    return 1;
}

void add_hosttag(std::vector<std::uint8_t>& buf, std::size_t& length, std::string_view hosttag) {
    length = std::min(length, buf.size());
    std::size_t start = length - std::min(TAG_WINDOW, length);

    // A tag or origin line of its own at a line start: leave the text alone.
    for (std::size_t p = start; p < length;) {
        if (buf[p] != '\r') {
            ++p;
            continue;
        }
        int r = tag_line_test(buf, length, p + 1);
        if (r == 2) return;
        p += r == 1 ? 5 : 1;
    }

    // A tear line (or an origin or mark line standing in for one): the tag
    // goes after it, unless a recognised tag follows within reach.
    for (std::size_t p = start; p < length; ++p) {
        if (buf[p] != '\r') continue;
        bool dashes = text_at(buf, length, p + 1, "---");
        if (!dashes && !text_at(buf, length, p + 1, " * ") && !text_at(buf, length, p + 1, " \376 ")) continue;
        std::size_t s = dashes ? p + 5 : p + 1;
        std::size_t j = 0;
        while (j < TEAR_SCAN && s + j < length) {
            int r = tag_line_test(buf, length, s + j);
            if (r == 2) return;
            j += r == 1 ? 3 : 1;
        }
        std::size_t q = s + j + 1;
        while (q > p && at(buf, length, q) != '\r') --q;
        length = q + 1;
        put(buf, length, program_mark);
        put(buf, length, hosttag);
        put(buf, length, "\r");
        return;
    }

    // No tear line: cut the filling after the last line end and add one.
    std::size_t low = length > LINE_REACH ? length - LINE_REACH : 0;
    std::size_t c = low;
    for (std::size_t q = length; q > low; --q) {
        if (buf[q - 1] == '\r') {
            c = q - 1;
            break;
        }
    }
    // What follows the cut must be filling only: a last line without a line
    // end keeps its text and gets the line end here instead.
    std::size_t content_end = end_of_content(buf, c, length);
    if (content_end > c && !(buf[c] == '\r' && content_end == c + 1)) c = content_end;
    length = c;
    put(buf, length, "\r---\r");
    put(buf, length, program_mark);
    put(buf, length, hosttag);
    put(buf, length, "\r");
}

std::size_t add_seenby(std::vector<std::uint8_t>& buf, std::size_t length, std::string_view seenby_line) {
    length = unpad_length(buf, length);
    put(buf, length, seenby_line);
    return length;
}
