// QWKE kludge lines of a reply; see qwke_kludges.h.
#include "export/qwke_kludges.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "export/reply_header.h"
#include "import/qwk_block.h"

namespace {

// What some reader takes at the start of a line, compared without case.
constexpr std::string_view READER_KEYS[] = {"to:",     "from:",    "subject:", "@via:",
                                            "@msgid:", "@reply:", "@replyto:", "@tz:"};

// Folds A to Z only and ignores the locale; a byte above 0x7F passes unchanged and matches no key.
char lower(std::uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// A line is taken when it begins with a key, whatever follows: "TO:x" matches "to:", "Today" does
// not. len leaves out the line end, and the length test keeps a short line such as "to" from being
// read past its end.
bool reader_takes(const std::uint8_t* line, std::size_t len) {
    return std::any_of(std::begin(READER_KEYS), std::end(READER_KEYS), [&](std::string_view key) {
        if (len < key.size()) return false;
        for (std::size_t i = 0; i < key.size(); ++i)
            if (lower(line[i]) != key[i]) return false;
        return true;
    });
}

}  // namespace

std::string one_line(std::string value) {
    // The cast matters where char is signed: there 0xE3 would be negative and never equal
    // LINE_END. Each byte is replaced one for one, so the length stays the same.
    for (char& c : value)
        if (c == '\r' || c == '\n' || static_cast<std::uint8_t>(c) == qwk::LINE_END) c = ' ';
    return value;
}

std::string qwke_kludge_lines(const XMSG& xmsg) {
    struct field {
        const char* key;
        std::string value;
        std::size_t room;  // what the header block carries of it
    };
    const field fields[] = {
        {"Subject: ", reply_field(xmsg.subj), REPLY_SUBJECT_MAX},
        {"To: ", reply_field(xmsg.to), qwk::TO_LEN},
        {"From: ", reply_field(xmsg.from), qwk::FROM_LEN},
    };
    std::string lines;
    for (const auto& f : fields) {
        // A value that just fills its room needs no line: a name of 25 bytes gives none, one of 26
        // does.
        if (f.value.size() <= f.room) continue;
        lines += f.key;
        lines += f.value;
        lines += static_cast<char>(qwk::LINE_END);
    }
    return lines;
}

std::size_t protect_text_top(std::vector<std::uint8_t>& image, std::size_t& writepos, bool after_kludges) {
    // Where the blanks go, found first, then put in with one move from the
    // back.
    std::vector<std::size_t> at;
    // The positions gathered here are those before any blank goes in. A last line without a line
    // end takes start past writepos, which ends the loop.
    for (std::size_t start = qwk::BLOCK_SIZE; start < writepos;) {
        const std::uint8_t* line = image.data() + start;
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(line, qwk::LINE_END, writepos - start));
        const std::size_t len = end ? static_cast<std::size_t>(end - line) : writepos - start;
        if (len == 0) {
            if (after_kludges) at.push_back(start);
        } else if (reader_takes(line, len)) {
            at.push_back(start);
        } else {
            break;
        }
        start += len + 1;
    }
    if (at.empty()) return 0;
    if (image.size() < writepos + at.size()) image.resize(writepos + at.size());
    std::size_t from = writepos;
    // Working from the back, each stretch moves once, into space already vacated. With at = {128,
    // 140} and writepos 150, bytes 140 to 149 move to 142 and a blank goes to 141; then 128 to 139
    // move to 129 and a blank goes to 128.
    for (std::size_t k = at.size(); k-- > 0;) {
        // The bytes from at[k] up to the next blank's place move up by k+1.
        std::memmove(image.data() + at[k] + k + 1, image.data() + at[k], from - at[k]);
        image[at[k] + k] = ' ';
        from = at[k];
    }
    writepos += at.size();
    return at.size();
}

void insert_kludge_lines(std::vector<std::uint8_t>& image, std::size_t& writepos, const std::string& lines) {
    if (lines.empty()) return;
    if (image.size() < writepos + lines.size()) image.resize(writepos + lines.size());
    // Taken only after the resize, which may move the vector's storage.
    std::uint8_t* text = image.data() + qwk::BLOCK_SIZE;
    std::memmove(text + lines.size(), text, writepos - qwk::BLOCK_SIZE);
    std::memcpy(text, lines.data(), lines.size());
    writepos += lines.size();
}

void add_qwke_lines(std::vector<std::uint8_t>& image, std::size_t& writepos, const XMSG& xmsg) {
    const std::string lines = qwke_kludge_lines(xmsg);
    // Must come before the insertion: afterwards the kludge lines themselves would be at the top
    // and get the blank. The lines are built first because whether there are any decides how empty
    // lines are treated.
    protect_text_top(image, writepos, !lines.empty());
    insert_kludge_lines(image, writepos, lines);
}
