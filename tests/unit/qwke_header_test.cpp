/*
 * Checks how the time zone, the names and the control lines of a QWKE message are worked out. The
 * zone parser is tested alone on timestamp strings; the resolver then gets an optional header
 * section and the kludge lines found in the text, and its names, control string and UTF-8 flag are
 * compared. The second test builds on one section step by step, so its later expectations depend
 * on the values set earlier.
 */
#include "import/qwke_header.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using opt = std::optional<std::string>;

TEST(QwkeHeader, TzutcOfWhenWritten) {
    struct tz_case {
        const char* when;
        std::optional<std::string> want;
    };
    // The plus sign is dropped and the minus kept, but a zero offset loses its minus too. What
    // follows the offset is ignored. Hour 24, minute 60, or a letter among the timestamp's digits
    // gives no zone at all.
    const tz_case cases[] = {
        {"20260101094700-0500  412c", "-0500"},
        {"  20260116030515+0100  3c", "0100"},
        {"20260116030515+0000", "0000"},
        {"20260116030515-0000", "0000"},
        {"20260116030515+0545", "0545"},
        {"20260116030515", {}},
        {"20260116030515 0100", {}},
        {"20260116030515+2400", {}},
        {"20260116030515-0160", {}},
        {"2026011603051x+0100", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tzutc_of(c.when), c.want) << c.when;
}

TEST(QwkeHeader, SourcesInOrder) {
    headers_dat_section s;
    text_kludges k;
    k.to = "Kludge To";
    k.from = "Kludge From";
    k.subject = "Kludge Subject";
    k.msgid = "<k@old>";
    k.reply = "<r@old>";

    // Kludge lines alone.
    qwke_message m = qwke_resolve(std::nullopt, k);
    EXPECT_EQ(m.names.to, "Kludge To");
    EXPECT_EQ(m.names.from, "Kludge From");
    EXPECT_EQ(m.names.subject, "Kludge Subject");
    // The closing NUL is added as a char, so that it counts in the comparison.
    EXPECT_EQ(m.control, std::string("\x01MSGID: <k@old>\x01REPLY: <r@old>") + '\0');

    // The section wins; an empty value counts as none.
    s.to = "";
    s.sender = "Section Sender";
    s.subject = "Section Subject";
    s.message_id = "<m@hub>";
    s.ftn_msgid = "1:2/3 abc";
    s.when_written = "20260101094700-0500  412c";
    m = qwke_resolve(s, k);
    EXPECT_EQ(m.names.to, "Kludge To");
    EXPECT_EQ(m.names.from, "Section Sender");
    EXPECT_EQ(m.names.subject, "Section Subject");
    // Each field finds its own source: the section has no reply id, so REPLY still comes from the
    // kludge line.
    EXPECT_EQ(m.control, std::string("\x01MSGID: <m@hub>\x01REPLY: <r@old>\x01TZUTC: -0500") + '\0');
    EXPECT_FALSE(m.utf8);

    // UTF-8: names converted, the character set named.
    s.utf8 = true;
    s.sender = "J\xc3\xbcrgen";
    m = qwke_resolve(s, text_kludges{});
    EXPECT_TRUE(m.utf8);
    EXPECT_EQ(m.names.from, "J\x81rgen");
    // The literal is split before CHRS because C is a hex digit and would be read as part of the
    // \x01 escape.
    EXPECT_EQ(m.control, std::string("\x01MSGID: <m@hub>\x01TZUTC: -0500\x01" "CHRS: CP437 2") + '\0');

    // Nothing given, nothing made up.
    m = qwke_resolve(headers_dat_section{}, text_kludges{});
    EXPECT_FALSE(m.names.to || m.names.from || m.names.subject);
    EXPECT_EQ(m.control, "");
}

// The mail id wherever the section has one, so that a reply's REPLY and its
// parent's MSGID are the same kind of id; an id that could split a line is
// none, and the next source is tried.
TEST(QwkeHeader, IdsMailFirstAndWhole) {
    struct id_case {
        const char* name;
        opt mail, ftn, kludge;
        opt want;
    };
    const id_case cases[] = {
        {"the mail id over the FidoNet one", "<7703.gen@hub>", "1:234/56 1a2b", "<k@old>", "<7703.gen@hub>"},
        {"the FidoNet id when there is no mail id", {}, "1:234/56 1a2b", "<k@old>", "1:234/56 1a2b"},
        {"the kludge line last", {}, {}, "<k@old>", "<k@old>"},
        {"a control byte", "<a\x01" "AREA:X@hub>", "1:2/3 c", {}, "1:2/3 c"},
        {"a soft carriage return", "<a\x8d@hub>", {}, "<k@old>", "<k@old>"},
        {"a QWK line end", "<a\xe3@hub>", "1:2/3 \xe3", {}, {}},
        {"an empty one", "", "1:2/3 c", {}, "1:2/3 c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headers_dat_section s;
        text_kludges k;
        // The id and the reply get the same sources, so one expected value checks both lines.
        s.message_id = s.in_reply_to = c.mail;
        s.ftn_msgid = s.ftn_reply = c.ftn;
        k.msgid = k.reply = c.kludge;
        const qwke_message m = qwke_resolve(s, k);
        EXPECT_EQ(m.control, c.want ? "\x01MSGID: " + *c.want + "\x01REPLY: " + *c.want + '\0' : "");
    }
}

}  // namespace
