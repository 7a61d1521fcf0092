/*
 * Checks how the text of a HEADERS.DAT turns into sections that can be looked up by offset. The
 * helper writes the text to a temporary tree, opens it and indexes it once under a size limit; a
 * test then asks for one offset and compares the optional fields it gets back. One table covers
 * the line syntax and its edge cases, and two further tests cover fields outside that table and
 * the size of the index.
 */
#include "import/headers_dat_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/dos_file.h"
#include "support/harness.h"

namespace {

using opt = std::optional<std::string>;

// The file written to a temporary directory, indexed for a MESSAGES.DAT of
// limit bytes, its section for offset read.
struct indexed {
    temp_tree tree;
    int fd = -1;
    headers_dat h;
    // The default limit is 1048576 bytes, or 0x100000, so the table's [200000] lies past it.
    indexed(const std::string& text, std::uint64_t limit = 1 << 20) {
        tree.write("HEADERS.DAT", text);
        fd = dos_open(tree.path("HEADERS.DAT"), DOS_RDONLY);
        // A fatal ASSERT_ cannot be used in a constructor, so a failed open is only recorded here
        // and the test goes on.
        EXPECT_GE(fd, 0);
        h.index(fd, limit);
    }
    // The destructor's body runs before the members go, so the file is closed before tree is
    // destroyed.
    ~indexed() { dos_close(fd); }
};

struct section_case {
    const char* name;
    std::string text;
    std::uint64_t offset;
    bool found;
    // An opt left out of a case means the field must be absent, which is not the same as present
    // and empty.
    opt subject = {}, to = {}, sender = {}, msgid = {}, reply = {};
    bool utf8 = false;
};

TEST(HeadersDatReader, SectionTexts) {
    const std::string big(5000, 'b');
    const section_case cases[] = {
        {"a section among others, CR LF and LF mixed",
         "[80]\r\nSubject: First\r\n[100]\nSubject: Second one\nTo: Bob\r\nSender: Al\n[180]\nSubject: Third\n", 0x100,
         true, "Second one", "Bob", "Al"},
        {"upper-case hex and leading zeros", "[0A00]\nTo: X\n", 0xa00, true, {}, "X"},
        {"the first of a repeated key counts",
         "[80]\nSender: Full Name\nMessage-ID: <1@a>\nSender: mail@example\nMessage-ID: <2@b>\n", 0x80, true, {}, {},
         "Full Name", "<1@a>"},
        {"the first of a repeated section counts", "[80]\nTo: One\n[80]\nTo: Two\nSubject: S\n", 0x80, true, {}, "One"},
        {"continuation lines join with a blank", "[80]\nSubject: Long\n  subject\n\tgoes on\nTo: T\n", 0x80, true,
         "Long subject goes on", "T"},
        {"flags and ids", "[80]\nUtf8 = TRUE\nIn-Reply-To: <0@x>\nUtf8 = false\n", 0x80, true, {}, {}, {}, {}, "<0@x>",
         true},
        {"blanks around the separator", "[80]  \nTo :  Spaced  \nWhenWritten:  20260101094700-0500  412c\n", 0x80,
         true, {}, "Spaced"},
        {"a broken name ends the section before it", "[80]\nTo: A\n[80\nSubject: stray\n", 0x80, true, {}, "A"},
        {"no such section", "[80]\nTo: A\n", 0x100, false},
        {"offsets that name no header block are not kept", "[0]\nTo: A\n[81]\nTo: B\n[200000]\nTo: C\n", 0, false},
        {"hex longer than 16 digits", "[00000000000000000080]\nTo: A\n", 0x80, false},
        {"a value past the room is cut, an id dropped",
         "[80]\nSubject: " + big + "\nMessage-ID: <" + big + ">\nTo: T\n", 0x80, true,
         std::string(HEADER_VALUE_ROOM, 'b'), "T"},
        {"a NUL ends a value", std::string("[80]\nTo: A\0B\n", 13), 0x80, true, {}, "A"},
        {"lines without a key are passed over", "[80]\n: x\nnonsense\n\x01\xff\nTo: Z\n", 0x80, true, {}, "Z"},
        {"empty file", "", 0x80, false},
        {"no line end at the end", "[80]\nTo: Last", 0x80, true, {}, "Last"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        indexed x(c.text);
        auto s = x.h.section(c.offset);
        ASSERT_EQ(s.has_value(), c.found);
        if (!s) continue;
        EXPECT_EQ(s->subject, c.subject);
        EXPECT_EQ(s->to, c.to);
        EXPECT_EQ(s->sender, c.sender);
        EXPECT_EQ(s->message_id, c.msgid);
        EXPECT_EQ(s->in_reply_to, c.reply);
        EXPECT_EQ(s->utf8, c.utf8);
    }
}

TEST(HeadersDatReader, WhenWrittenAndFtnIds) {
    indexed x("[80]\nWhenWritten:  20260101094700-0500  412c\nX-FTN-MSGID: 1:2/3 abc\nX-FTN-REPLY: 1:2/4 def\n");
    auto s = x.h.section(0x80);
    ASSERT_TRUE(s);
    // The blanks before the value go; the two inside it stay.
    EXPECT_EQ(s->when_written, "20260101094700-0500  412c");
    EXPECT_EQ(s->ftn_msgid, "1:2/3 abc");
    EXPECT_EQ(s->ftn_reply, "1:2/4 def");
}

TEST(HeadersDatReader, TheIndexGrowsWithTheMessagesNotTheFile) {
    // 100,000 sections for one block and a few thousand for blocks past the
    // packet's end keep one entry.
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "[80]\nTo: x\n";
    // The decimal digits are read as hex: the first name, [10000000], is 0x10000000. Each name is
    // a multiple of 0x100 and so the start of a block, which leaves the limit of 0x1000 as the
    // reason to drop it.
    for (int i = 0; i < 3000; ++i) text += "[" + std::to_string(100000 + i) + "00]\n";
    indexed x(text, 0x1000);
    EXPECT_EQ(x.h.sections(), 1u);
    EXPECT_EQ(x.h.section(0x80)->to, "x");
}

}  // namespace
