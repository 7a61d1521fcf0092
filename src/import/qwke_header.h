// What a hub that speaks QWKE says about a message beyond its header block,
// made into what the message base stores.
//
// The whole To, From and Subject come from the message's HEADERS.DAT section
// (To, Sender, Subject), else from its kludge lines (To:, From:, Subject:),
// else not at all (the header block's 25 bytes are used); an empty value
// counts as none. A section saying "Utf8 = true" has these values, and the
// text, converted from UTF-8 to CP437 (charset_cp437.h).
//
// The control information carries, in this order, only what the hub gave:
//
//   ^AMSGID: Message-ID, else X-FTN-MSGID, else @MSGID:
//   ^AREPLY: In-Reply-To, else X-FTN-REPLY, else @REPLY:
//   ^ATZUTC: the UTC offset of WhenWritten, "-hhmm" west, "hhmm" east
//   ^ACHRS: CP437 2    when the text was converted
//
// A hub gives every message a Message-ID and a reply its In-Reply-To; the
// X-FTN ids come beside them only for what passed through FidoNet, so a
// reply may carry an X-FTN-REPLY while its parent has only a Message-ID.
// The mail id, wherever there is one, makes the MSGID of a message and the
// REPLY of its replies the same kind of id, so that they link.
//
// An id holding a control byte (below 0x20), 0x8D or 0xE3 is dropped: it
// could split the control information or a *.MSG kludge line into items the
// hub never sent, or a message reader's line in two.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "import/header_reader.h"
#include "import/headers_dat_reader.h"
#include "import/text_kludges.h"

struct qwke_message {
    whole_names names;    // CP437
    std::string control;  // control buffer (items, then a NUL), "" for none
    bool utf8 = false;    // the text is to be converted
};

qwke_message qwke_resolve(const std::optional<headers_dat_section>& section, const text_kludges& kludges);

// The TZUTC value of a WhenWritten text ("YYYYMMDDhhmmss+hhmm ..."; blanks
// first allowed), or nothing when it gives no offset (hours 0-23, minutes
// 0-59).
std::optional<std::string> tzutc_of(std::string_view when_written);
