/*
 * Merges what a HEADERS.DAT section and a message's kludge lines say into the names and control
 * buffer of one qwke_message. For each field the section's sources are asked before the kludge,
 * names through first_of and ids through the stricter first_id. UTF-8 names are converted only
 * after that choice, and the NUL that closes the buffer goes in last.
 */
#include "import/qwke_header.h"

#include <algorithm>

#include "import/charset_cp437.h"
#include "import/qwk_block.h"

namespace {

using opt = std::optional<std::string>;

// The first source that has a value that is not empty.
opt first_of(std::initializer_list<const opt*> sources) {
    for (const opt* s : sources)
        if (*s && !(*s)->empty()) return *s;
    return std::nullopt;
}

// Below 0x20, and the two bytes that end a line in a message text: 0x8D
// (the soft carriage return of FidoNet texts) and 0xE3 (the QWK line end).
bool splits_lines(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x8D || b == qwk::LINE_END;
}

bool usable_id(const opt& id) { return id && !id->empty() && std::none_of(id->begin(), id->end(), splits_lines); }

// Unlike first_of, passes over a value that is present but unusable: a Message-ID holding 0x8D
// gives way to the X-FTN-MSGID.
opt first_id(std::initializer_list<const opt*> sources) {
    for (const opt* s : sources)
        if (usable_id(*s)) return *s;
    return std::nullopt;
}

bool digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> tzutc_of(std::string_view w) {
    while (!w.empty() && (w.front() == ' ' || w.front() == '\t')) w.remove_prefix(1);
    // Fourteen digits, a sign and four digits make 19; the size is tested first because w[14] is
    // read unchecked.
    if (w.size() < 19 || !digits(w.substr(0, 14)) || (w[14] != '+' && w[14] != '-') || !digits(w.substr(15, 4)))
        return std::nullopt;
    const int hours = (w[15] - '0') * 10 + (w[16] - '0');
    const int minutes = (w[17] - '0') * 10 + (w[18] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    // A zero offset loses its sign: "-0000" gives "0000", while "-0530" stays "-0530" and "+0100"
    // gives "0100".
    const bool west = w[14] == '-' && (hours != 0 || minutes != 0);
    return (west ? "-" : "") + std::string(w.substr(15, 4));
}

qwke_message qwke_resolve(const std::optional<headers_dat_section>& section, const text_kludges& k) {
    static const headers_dat_section none;
    const headers_dat_section& s = section ? *section : none;
    qwke_message m;
    m.utf8 = s.utf8;
    m.names.to = first_of({&s.to, &k.to});
    m.names.from = first_of({&s.sender, &k.from});
    m.names.subject = first_of({&s.subject, &k.subject});
    if (m.utf8) {
        for (opt* v : {&m.names.to, &m.names.from, &m.names.subject})
            if (*v) *v = utf8_to_cp437(**v);
    }

    const opt msgid = first_id({&s.message_id, &s.ftn_msgid, &k.msgid});
    const opt reply = first_id({&s.in_reply_to, &s.ftn_reply, &k.reply});
    const opt tz = s.when_written ? tzutc_of(*s.when_written) : std::nullopt;
    if (msgid) m.control += "\x01MSGID: " + *msgid;
    if (reply) m.control += "\x01REPLY: " + *reply;
    if (tz) m.control += "\x01TZUTC: " + *tz;
    // The literal is split because \x01C would be read as one hex escape.
    if (m.utf8) m.control += "\x01" "CHRS: CP437 2";
    if (!m.control.empty()) m.control.push_back('\0');
    return m;
}
