#include "import/text_kludges.h"

#include <string_view>

#include "import/qwk_block.h"

namespace {

enum kludge_key { K_TO, K_FROM, K_SUBJECT, K_VIA, K_MSGID, K_REPLY, K_TZ, K_COUNT };

constexpr std::string_view KEYS[K_COUNT] = {"To:", "From:", "Subject:", "@VIA:", "@MSGID:", "@REPLY:", "@TZ:"};

bool line_end(std::uint8_t b) { return b == '\r' || b == '\n'; }

// The key a line starting at text[0] begins with, K_COUNT for none, or -1
// when the bytes given are too few to tell.
int key_of(std::span<const std::uint8_t> text, bool final) {
    bool undecided = false;
    for (int k = 0; k < K_COUNT; ++k) {
        const std::string_view key = KEYS[k];
        std::size_t i = 0;
        while (i < key.size() && i < text.size() && text[i] == static_cast<std::uint8_t>(key[i])) ++i;
        if (i == key.size()) {
            // The QWKE keys are followed by a blank; the @ keys by anything.
            if (key[0] == '@') return k;
            if (i < text.size()) {
                if (text[i] == ' ') return k;
            } else if (!final) {
                undecided = true;
            }
        } else if (i == text.size() && !final) {
            undecided = true;
        }
    }
    return undecided ? -1 : K_COUNT;
}

// The value of a kludge line: after the key, blanks skipped, up to the line
// end (or a NUL), trailing blanks cut, at most KLUDGE_VALUE_ROOM bytes
// (cut set when there were more).
std::string value_of(std::span<const std::uint8_t> line, std::size_t key_len, bool& cut) {
    std::size_t i = key_len;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != 0) ++end;
    while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    cut = end - i > KLUDGE_VALUE_ROOM;
    if (cut) end = i + KLUDGE_VALUE_ROOM;
    return std::string(reinterpret_cast<const char*>(line.data()) + i, end - i);
}

std::string_view field_of(std::span<const std::uint8_t> block, std::size_t ofs, std::size_t len) {
    std::string_view f(reinterpret_cast<const char*>(block.data()) + ofs, len);
    f = f.substr(0, f.find('\0'));
    // Cut as a kludge line's value is (value_of), so that the two compare.
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.remove_suffix(1);
    return f;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a To:, From: or Subject: value lengthens the header block's field.
bool lengthens(std::string_view field, std::string_view value) {
    if (field.empty() || value.size() < field.size()) return false;
    for (std::size_t i = 0; i < field.size(); ++i)
        if (lower(field[i]) != lower(value[i])) return false;
    return true;
}

}  // namespace

kludge_fields header_kludge_fields(std::span<const std::uint8_t> block) {
    return {field_of(block, qwk::TO_OFS, qwk::TO_LEN), field_of(block, qwk::FROM_OFS, qwk::FROM_LEN),
            field_of(block, qwk::SUBJ_OFS, qwk::SUBJ_LEN)};
}

text_kludges scan_text_kludges(std::span<const std::uint8_t> text, const kludge_fields& header, bool final) {
    text_kludges r;
    bool seen[K_COUNT] = {};
    std::size_t pos = 0;
    bool any = false;
    for (;;) {
        const std::span<const std::uint8_t> rest = text.subspan(pos);
        const int k = key_of(rest, final);
        if (k < 0) return r;  // too few bytes to tell: not complete
        if (k == K_COUNT || seen[k]) break;
        // The line's end: CR, LF or CR LF. Without one in the bytes given,
        // the line ends at the end of the text only when nothing follows.
        std::size_t e = 0;
        while (e < rest.size() && !line_end(rest[e])) ++e;
        std::size_t next = e;
        if (e < rest.size()) {
            next = e + 1;
            if (rest[e] == '\r') {
                if (e + 1 < rest.size()) {
                    if (rest[e + 1] == '\n') next = e + 2;
                } else if (!final) {
                    return r;  // an LF may follow
                }
            }
        } else if (!final) {
            return r;
        }
        bool cut = false;
        std::string v = value_of(rest.first(e), KEYS[k].size(), cut);
        const std::string_view* field = k == K_TO ? &header.to : k == K_FROM ? &header.from
                                        : k == K_SUBJECT ? &header.subject : nullptr;
        if (field && !lengthens(*field, v)) break;  // the user's own line
        seen[k] = true;
        any = true;
        switch (k) {
            case K_TO: r.to = v; break;
            case K_FROM: r.from = v; break;
            case K_SUBJECT: r.subject = v; break;
            case K_MSGID: if (!cut) r.msgid = v; break;
            case K_REPLY: if (!cut) r.reply = v; break;
            case K_VIA: r.via = v, r.via_cut = cut; break;
            default: break;  // @TZ: is taken out, not used
        }
        pos += next;
    }
    if (any) {
        // One empty line directly after the kludges goes with them.
        const std::span<const std::uint8_t> rest = text.subspan(pos);
        if (rest.empty()) {
            if (!final) return r;
        } else if (rest[0] == '\r') {
            if (rest.size() >= 2) pos += rest[1] == '\n' ? 2 : 1;
            else if (final) pos += 1;
            else return r;
        } else if (rest[0] == '\n') {
            pos += 1;
        }
    }
    r.length = pos;
    r.complete = true;
    return r;
}
