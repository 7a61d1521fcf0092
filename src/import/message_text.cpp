// The text of the message in hand: its blocks appended and converted, and
// for a hub that speaks QWKE its kludge lines found.
#include <algorithm>
#include <cstring>
#include <span>

#include "config/run.h"
#include "import/charset_cp437.h"
#include "import/header_reader.h"
#include "import/message_in_hand.h"
#include "import/text_kludges.h"

namespace {

// The text converted so far (all of it but for a UTF-8 text's last bytes).
std::size_t converted_length(const message_in_hand& m) { return m.utf8_text ? m.utf8_done : run.writepos; }

// Converts the rest of a UTF-8 text: no more blocks follow.
void finish_utf8_text(message_in_hand& m) {
    if (!m.utf8_text) return;
    m.utf8_done = search_utf8_text(std::span<std::uint8_t>(run.writebuf.data(), run.writepos), m.utf8_done, true);
}

// The kludge lines of the text converted so far, measured against the
// message's own header block.
text_kludges scan_converted(const message_in_hand& m, bool final, bool qwke) {
    // Without the header's fields no To:, From: or Subject: line lengthens
    // one, so each stays in the text.
    return scan_text_kludges(std::span<const std::uint8_t>(run.writebuf.data(), converted_length(m)),
                             qwke ? header_kludge_fields(m.header) : kludge_fields{}, final);
}

}  // namespace

void append_text_block(message_in_hand& m, const std::uint8_t* block) {
    if (run.writebuf.size() < run.writepos + qwk::BLOCK_SIZE)
        run.writebuf.resize(std::max(run.writebuf.size() * 2, run.writepos + qwk::BLOCK_SIZE));
    std::uint8_t* dest = run.writebuf.data() + run.writepos;
    if (m.utf8_text) {
        std::memcpy(dest, block, qwk::BLOCK_SIZE);
        run.writepos += qwk::BLOCK_SIZE;
        m.utf8_done = search_utf8_text(std::span<std::uint8_t>(run.writebuf.data(), run.writepos), m.utf8_done, false);
    } else {
        search_block(std::span<const std::uint8_t>(block, qwk::BLOCK_SIZE), dest);
        run.writepos += qwk::BLOCK_SIZE;
    }
}

std::int32_t take_kludge_blocks(message_in_hand& m, packet_reader& blocks, std::int32_t n, const headers_dat* headers,
                                bool qwke) {
    m.section = headers ? headers->section(static_cast<std::uint64_t>(m.offset)) : std::nullopt;
    m.utf8_text = m.section && m.section->utf8;
    m.utf8_done = 0;
    std::int32_t taken = 0;
    bool line_ended = true;  // scanned only when a line can have ended, so
                             // that a long line is not scanned per block
    text_kludges k;
    for (;;) {
        const bool all = taken >= n - 1;
        if (all) finish_utf8_text(m);
        if (line_ended || all) {
            k = scan_converted(m, all, qwke);
            if (k.complete) break;
        }
        const std::uint8_t* b = blocks.next();
        if (!b) {  // the file shrank while it was read: the loop reports it
            finish_utf8_text(m);
            k = scan_converted(m, true, qwke);
            break;
        }
        const std::size_t before = converted_length(m);
        append_text_block(m, b);
        ++taken;
        const std::uint8_t* text = run.writebuf.data();
        line_ended = std::any_of(text + before, text + converted_length(m),
                                 [](std::uint8_t c) { return c == '\r' || c == '\n'; });
    }
    m.scanned = true;
    m.kludge_length = k.length;
    m.via = k.via;
    m.via_cut = k.via_cut;
    m.extended = qwke_resolve(m.section, k);
    return taken;
}

void prepare_extended_text(message_in_hand& m) {
    finish_utf8_text(m);
    const std::size_t cut = std::min(m.kludge_length, run.writepos);
    std::memmove(run.writebuf.data(), run.writebuf.data() + cut, run.writepos - cut);
    run.writepos -= cut;
    if (m.extended.utf8) run.writepos = utf8_to_cp437_in_place(run.writebuf, run.writepos);
}
