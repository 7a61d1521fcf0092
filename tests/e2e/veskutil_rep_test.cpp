// veskutil rep: the listing of reply packets and reply message files, and
// its reports on malformed ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/reply_fixture.h"

namespace {

// Builds a small reply file in memory, has veskutil list it bare and zipped, and compares the
// output line by line with one expected listing. sample_file() and SAMPLE_LISTING describe the
// same message and must change together. The malformed cases damage copies of that sample at fixed
// offsets, so they rely on its block layout too. E is the byte that ends a line in the message
// text.
const std::string E = "\xE3";

// Marks a last line that lacks its newline, so "a\nb" gives "a" and "b<no line end>" and a listing
// cut short cannot pass. Empty output gives no lines.
std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> v;
    std::string line;
    for (char c : out) {
        if (c == '\n') {
            v.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) v.push_back(line + "<no line end>");
    return v;
}

// The text is 18 bytes and fits one 128-byte block, which with the header makes the 2 blocks
// listed. Two E in a row give the blank line between the texts.
std::string sample_file() {
    bbs_message m;
    m.to = "All";
    m.from = "Joe Sysop";
    m.subj = "Hello";
    return reply_id_block("HUB1") + reply_blocks('+', 123, m, "First line" + E + E + "Third" + E);
}

const std::vector<std::string> SAMPLE_LISTING = {
    "BBS ID: HUB1",
    "",
    "Message 1 (block 1)",
    "  Status:     '+'",
    "  Number:     123",
    "  Date:       03/03/04",
    "  Time:       07:05",
    "  To:         ALL",
    "  From:       JOE SYSOP",
    "  Subject:    Hello",
    "  Password:   ",
    "  Reference:  ",
    "  Blocks:     2",
    "  Active:     0xE1",
    "  Conference: 123",
    "  Logical:    0x20 0x00",
    "  Net tag:    '*'",
    "  Text:",
    "    First line",
    "    ",
    "    Third",
    "",
    "1 message",
};

TEST(VeskutilRep, ListsAReplyMessageFile) {
    temp_tree t;
    t.write("HUB1.MSG", sample_file());
    run_result r = run_program(VESKUTIL_BIN, {"rep", t.path("HUB1.MSG")}, t.root(), clean_env(t.root()));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(same_lines(SAMPLE_LISTING, lines_of(r.out)));
}

TEST(VeskutilRep, ListsAReplyPacket) {
    temp_tree t;
    t.write("work/HUB1.MSG", sample_file());
    // -j drops the work/ directory, so the archive holds HUB1.MSG at its top level.
    ASSERT_EQ(run_program("/usr/bin/zip", {"-j", "-q", t.path("HUB1.REP"), t.path("work/HUB1.MSG")}, t.root(),
                          clean_env(t.root()))
                  .exit_code,
              0);
    run_result r = run_program(VESKUTIL_BIN, {"rep", t.path("HUB1.REP")}, t.root(), clean_env(t.root()));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(same_lines(SAMPLE_LISTING, lines_of(r.out)));
}

struct malformed_case {
    const char* name;
    std::string file;
    // Empty selects the search for the ZIP message instead of an exact match.
    std::string last_line;  // the report, after what could be listed
};

TEST(VeskutilRep, ReportsMalformedFiles) {
    const std::string good = sample_file();
    std::string too_many = good;
    // The BBS ID block takes 128 bytes and the block count is the six characters at 116 in the
    // header after it. Each replacement is six characters long, so the file keeps its size and 2
    // blocks really remain where 9 are claimed.
    too_many.replace(128 + 116, 6, "9     ");
    std::string no_number = good;
    no_number.replace(128 + 116, 6, "x2    ");
    std::string zero = good;
    zero.replace(128 + 116, 6, "0     ");
    const malformed_case cases[] = {
        {"shorter than the BBS ID block", "HUB1", "F: malformed: 4 bytes, too short for the BBS ID block"},
        {"block count past the end", too_many, "F: malformed: message 1 at offset 128 claims 9 blocks, the file holds 2 more"},
        {"block count that is no number", no_number,
         "F: malformed: message 1 at offset 128: block count \"x2\" is not a count of blocks"},
        {"block count 0", zero, "F: malformed: message 1 at offset 128: block count \"0\" is not a count of blocks"},
        {"bytes after the last block", good + "xyz", "F: malformed: 3 bytes after the last whole block"},
        {"a packet that is no archive", "PK garbage", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_tree t;
        t.write("F", c.file);
        run_result r = run_program(VESKUTIL_BIN, {"rep", "F"}, t.root(), clean_env(t.root()));
        EXPECT_EQ(r.exit_code, 1);
        const auto lines = lines_of(r.out);
        // Stops the test here, as back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        if (!c.last_line.empty())
            EXPECT_EQ(lines.back(), c.last_line);
        else
            EXPECT_NE(lines.back().find("malformed: not a readable ZIP archive"), std::string::npos) << lines.back();
    }
}

}  // namespace
