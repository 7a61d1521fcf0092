// veskutil mkqwk: the packets that tests, the demo and sysops make, byte for
// byte, and the descriptions it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/reply_fixture.h"

namespace {

std::string field(const std::string& s, std::size_t n) { return padded(s, n); }

// Writes the description to d.txt in the caller's tree and runs the command on it, options ahead
// of the two paths. The result is returned unchecked, so a test can expect success or refusal. The
// output name depends only on whether extra is empty: MESSAGES.DAT without options, HUB1.QWK with
// them, and callers must look for that name.
run_result mkqwk(const temp_tree& t, const std::string& description, const std::vector<std::string>& extra = {}) {
    t.write("d.txt", description);
    std::vector<std::string> args = {"mkqwk"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(t.path("d.txt"));
    args.push_back(t.path(extra.empty() ? "MESSAGES.DAT" : "HUB1.QWK"));
    return run_program(VESKUTIL_BIN, args, t.root(), clean_env(t.root()));
}

// The first message sets most header fields and has a body; the second has no body and leaves out
// date, time and status, so its header shows the defaults. Together with the packet's opening
// block that makes four blocks of 128 bytes.
TEST(VeskutilMkqwk, BuildsTheBlocksFieldByField) {
    temp_tree t;
    run_result r = mkqwk(t,
                         "# a comment\n"
                         "packet Far Hub BBS\n"
                         "message\n"
                         "conf 258\n"
                         "to ALL\n"
                         "from JOHN SMITH\n"
                         "subject Hello\n"
                         "date 12-31-93\n"
                         "time 23:59\n"
                         "status private\n"
                         "text\n"
                         "Line one\n"
                         "..dot\n"
                         "nul\\x00 and \\\\ and \\q\n"
                         "no end\\c\n"
                         ".\n"
                         "message\n"
                         "conf 1\n"
                         "to A\n"
                         "from B\n"
                         "subject\n"
                         "nettag no\n"
                         "deleted yes\n"
                         "number 77\n"
                         "blocks 12AB\n"
                         "raw 125 41 42\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const std::string E = "\xE3";
    std::string want = field("Far Hub BBS", 128);
    // The widths must add up to one 128-byte block: 1+7+8+5, three names of 25, 20, 6, 1, 4 and 1.
    // Conference 258 is 0x0102, stored low byte first as 02 01. The block count is 2, the header
    // plus one block of text. The explicit length 4 keeps the NUL that would otherwise end the
    // literal.
    want += "+" + field("1", 7) + "12-31-93" + "23:59" + field("ALL", 25) + field("JOHN SMITH", 25) +
            field("Hello", 25) + field("", 20) + field("2", 6) + "\xE1" + std::string("\x02\x01\x01\x00", 4) + "*";
    // Each line ends in E3 instead of a newline, except the last, whose "\c" drops it. "\x00"
    // becomes a real NUL, a doubled backslash becomes one, and the unknown "\q" stays as written.
    // The length 17 counts the NUL and what follows it.
    want += field("Line one" + E + ".dot" + E + std::string("nul\0 and \\ and \\q", 17) + E + "no end", 128);
    // "blocks 12AB" goes in as text, replacing the computed count. "raw 125 41 42" puts "AB" at
    // offsets 125 and 126, just after the two conference bytes at 123, and leaves the last byte to
    // "nettag no".
    want += " " + field("77", 7) + "01-01-00" + "00:00" + field("A", 25) + field("B", 25) + field("", 25) +
            field("", 20) + field("12AB", 6) + "\xE2" + std::string("\x01\x00", 2) + "AB" + " ";
    EXPECT_EQ(visible(t.read("MESSAGES.DAT")), visible(want));
}

TEST(VeskutilMkqwk, ZipPacketWithUpperCaseMembers) {
    for (bool netflags : {false, true}) {
        temp_tree t;
        std::string d = std::string(netflags ? "netflags\n" : "") + "door\nmessage\nconf 1\nto A\nfrom B\nsubject C\n";
        // A file already under the output name must be replaced: the member list below is compared
        // whole, in order.
        t.write("HUB1.QWK", "stale contents");
        run_result r = mkqwk(t, d, {"--zip"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> members = {"MESSAGES.DAT"};
        if (netflags) members.push_back("NETFLAGS.DAT");
        EXPECT_EQ(zip_members(t.path("HUB1.QWK")), members);
        std::string dat = unzip_member(t.path("HUB1.QWK"), "MESSAGES.DAT");
        // Two blocks: the packet's opening one and the header of a message without text.
        ASSERT_EQ(dat.size(), 256u);
        EXPECT_EQ(dat.substr(0, 38), "Telvoran and Ubix, The Logical Choice!");
    }
}

TEST(VeskutilMkqwk, RefusesBadDescriptions) {
    struct bad_case {
        std::string description;
        std::string message;
    };
    const bad_case cases[] = {
        {"message\nconf 70000\n", "line 2: conf needs a number 0-65535"},
        {"message\nconf 1\nto A\nfrom B\n", "line 1: message without \"subject\""},
        {"message\nto A\nfrom B\nsubject C\n", "line 1: message without \"conf\""},
        {"message\nconf 1\nto ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "line 3: to longer than 25 characters"},
        {"message\nconf 1\ncolour red\n", "line 3: \"colour\" is not a message keyword"},
        {"to A\n", "line 1: \"to\" is not a packet keyword"},
        {"message\nconf 1\nto A\nfrom B\nsubject C\ntext\nno end\n", "line 6: text without its closing \".\" line"},
        {"message\nconf 1\nraw 127 00 00\n", "line 3: raw bytes run past the end of the header block"},
        {"message\nconf 1\nto \\xZZ\n", "line 3: \\x needs two hex digits"},
        {"message\nconf 1\nnettag maybe\n", "line 3: nettag is yes or no"},
        {"message\nconf 1\nheaders\nTo: X\n", "line 3: headers without its closing \".\" line"},
        {"headers-raw\n[80]\n", "line 1: headers-raw without its closing \".\" line"},
        {"message\nconf 1\nutf8 maybe\n", "line 3: utf8 is yes or no"},
    };
    for (const auto& c : cases) {
        // A fresh tree for each case, so that a MESSAGES.DAT found afterwards can only come from
        // this description.
        temp_tree t;
        run_result r = mkqwk(t, c.description);
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(t.exists("MESSAGES.DAT")) << c.message;
    }
    // Bad use of the command line, here one path where two are needed, ends with 2, while a
    // description that was read and refused ends with 1.
    temp_tree t;
    run_result r = run_program(VESKUTIL_BIN, {"mkqwk", "only-one"}, t.root(), clean_env(t.root()));
    EXPECT_EQ(r.exit_code, 2);
    r = run_program(VESKUTIL_BIN, {"mkqwk", "--help"}, t.root(), clean_env(t.root()));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("raw OFFSET HEX"), std::string::npos);
    EXPECT_NE(r.out.find("kludge LINE"), std::string::npos);
}

// What a hub of the extended packet sends: a vote, kludge lines before the
// body, a HEADERS.DAT section per message named by its header block's
// offset, the UTF-8 flag, and raw lines after the sections.
TEST(VeskutilMkqwk, ExtendedPacketParts) {
    // "\x0a\c" ends the To: line with a bare LF: the escape supplies the LF and "\c" holds back
    // the usual CR LF.
    const std::string description =
        "message\nconf 1\nto ALL\nfrom B\nsubject Long\n"
        "kludge Subject: Long subject\nkludge\n"
        "headers\nMessage-ID: <1@hub>\nTo: lf only\\x0a\\c\n.\n"
        "text\nBody\n.\n"
        "message\nconf 1\nstatus vote\nto\nfrom VOTER\nsubject\n"
        "message\nconf 2\nto A\nfrom B\nsubject C\nutf8 yes\ntext\nGr\xc3\xbc\xc3\x9f\n.\n"
        "headers-raw\n[0]\nSubject: for no message\n.\n";
    // The same bytes are expected whether the parts lie loose in the directory or are members of
    // the zip.
    for (bool zip : {false, true}) {
        temp_tree t;
        run_result r = mkqwk(t, description, zip ? std::vector<std::string>{"--zip"} : std::vector<std::string>{});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string dat = zip ? unzip_member(t.path("HUB1.QWK"), "MESSAGES.DAT") : t.read("MESSAGES.DAT");
        const std::string headers = zip ? unzip_member(t.path("HUB1.QWK"), "HEADERS.DAT") : t.read("HEADERS.DAT");
        if (zip) {
            EXPECT_EQ(zip_members(t.path("HUB1.QWK")), (std::vector<std::string>{"MESSAGES.DAT", "HEADERS.DAT"}));
        }
        // Opening block at 0, first message at 128 with its body at 256, the vote at 384, third
        // message at 512 with its body at 640: six blocks, on which the offsets below rest.
        ASSERT_EQ(dat.size(), 128u * 6);
        const std::string E = "\xE3";
        // The kludge lines come first in the body, and the empty "kludge" adds the bare E3 that
        // separates them from the text.
        EXPECT_EQ(visible(dat.substr(256, 128)), visible(field("Subject: Long subject" + E + E + "Body" + E, 128)));
        EXPECT_EQ(dat[384], 'V');
        // The block count sits at offset 116 of a header; the vote has no body, so it counts 1.
        EXPECT_EQ(dat.substr(384 + 116, 6), field("1", 6));
        EXPECT_EQ(dat.substr(640, 6), "Gr\xc3\xbc\xc3\x9f");
        // Section names are header offsets in hexadecimal: 0x80 is 128 and 0x200 is 512. The vote
        // at 384 (0x180) has neither headers nor the UTF-8 flag and gets no section. The raw
        // section comes last although its name is the lowest.
        EXPECT_EQ(headers, "[80]\r\nMessage-ID: <1@hub>\r\nTo: lf only\n"
                           "[200]\r\nUtf8 = true\r\n"
                           "[0]\r\nSubject: for no message\r\n");
    }
}

// The hub's own files, for the tests of what the import keeps: lines end in
// CR LF, "\c" leaves the last one open, "..": a line starting with ".".
TEST(VeskutilMkqwk, DoorIdAndControlDat) {
    const std::string description = "door-id\nDOOR = X\nCONTROLNAME = SBBS\\c\n.\n"
                                    "control-dat\nHub\n..dotted\n.\n"
                                    "message\nconf 1\nto A\nfrom B\nsubject C\n";
    for (bool zip : {false, true}) {
        temp_tree t;
        run_result r = mkqwk(t, description, zip ? std::vector<std::string>{"--zip"} : std::vector<std::string>{});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        if (zip) {
            // MESSAGES.DAT comes first in the archive even though the description gives the two
            // other files before its message.
            EXPECT_EQ(zip_members(t.path("HUB1.QWK")),
                      (std::vector<std::string>{"MESSAGES.DAT", "DOOR.ID", "CONTROL.DAT"}));
        }
        auto member = [&](const char* name) { return zip ? unzip_member(t.path("HUB1.QWK"), name) : t.read(name); };
        EXPECT_EQ(member("DOOR.ID"), "DOOR = X\r\nCONTROLNAME = SBBS");
        EXPECT_EQ(member("CONTROL.DAT"), "Hub\r\n.dotted\r\n");
    }
}

}  // namespace
