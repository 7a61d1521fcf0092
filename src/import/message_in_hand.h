// The message in hand: what the block loop of the import knows about one
// message of the packet, from its header block to its store.
//
// The loop (packet_intake.cpp) makes one record per header block and hands
// it down: the text functions fill the message's text in run.writebuf (up
// to run.writepos) and note in the record how far it is converted and what
// a hub that speaks QWKE said about it; store_message() then stores it. No
// state of one message outlives its record, so nothing a function learns
// about a message can be taken for the next one's.
//
// The text itself stays in the run's work buffer (run.writebuf), which the
// driver owns and grows; the area is the run-wide `area` (config/areas.h),
// opened only for a message that will be stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "import/headers_dat_reader.h"
#include "import/packet_reader.h"
#include "import/qwk_block.h"
#include "import/qwke_header.h"

struct message_in_hand {
    std::int64_t number = 0;  // its header's place in the packet, from 1 (votes count)
    std::int64_t offset = 0;  // where its header block starts in MESSAGES.DAT
    // A copy of the header block: taking text blocks may reuse the read
    // buffer that next() returned it in.
    std::uint8_t header[qwk::BLOCK_SIZE] = {};

    // A hub that speaks QWKE (QWKE=Y): the message's HEADERS.DAT section,
    // the bytes of kludge lines at the start of its text, and what both say
    // (whole names, control information, a UTF-8 text).
    std::optional<headers_dat_section> section;
    std::size_t kludge_length = 0;
    qwke_message extended;
    // Its kludge lines were looked for (a hub that speaks QWKE, or a
    // netmail from any hub): they leave the text once it is complete.
    bool scanned = false;
    // The @VIA: line of a netmail (import/netmail_in.h), as written.
    std::optional<std::string> via;
    bool via_cut = false;

    // A UTF-8 text keeps the 0xE3 that starts a character
    // (search_utf8_text), so its line ends are converted once the bytes
    // after each 0xE3 are in: the text is converted up to utf8_done.
    bool utf8_text = false;
    std::size_t utf8_done = 0;
};

// Appends one text block to the text in run.writebuf, converted for the base
// (0xE3 to CR; for a UTF-8 text as far as its characters are whole). The
// buffer grows as a long message needs it.
void append_text_block(message_in_hand& m, const std::uint8_t* block);

// A hub that speaks QWKE, and a netmail from any hub: takes the message's
// first text blocks into the text until its kludge lines are known, and
// works out its whole names and control information from them and from its
// HEADERS.DAT section (headers may be null: the packet has no HEADERS.DAT).
// Without qwke (a netmail from a hub that sends the plain packet) only the
// @ lines count as kludge lines; a To:, From: or Subject: line is text.
// REQUIRES: all n blocks of the message (its block count, header included; 0
// when they are not all in the file) lie in the file. Returns the text
// blocks taken.
std::int32_t take_kludge_blocks(message_in_hand& m, packet_reader& blocks, std::int32_t n, const headers_dat* headers,
                                bool qwke);

// Once all text blocks are in, for a message whose kludge lines were looked
// for: they leave the text (with the empty line after them) and a UTF-8 text
// becomes CP437, before anything else looks at it.
void prepare_extended_text(message_in_hand& m);

// What became of an accepted message whose text is complete.
enum class store_outcome {
    stored,      // in its area, counted
    duplicate,   // dropped by the duplicate check (logged there)
    not_stored,  // its area could not take it (reported)
};

// The message's text is complete (run.writebuf, run.xmsg made): the
// additions, the duplicate check, the write, the pointer and the counts.
// REQUIRES: findconf() found its area (area.cur_conf and the area's path
// set). The area is closed again on every way out that lets the run go on.
store_outcome store_message(message_in_hand& m);
