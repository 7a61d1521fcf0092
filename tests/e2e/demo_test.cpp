// The sample BBS of "make demo": the demo script run on its own inputs in a
// temporary directory, and what a sysop is told to look for in its output
// checked from the files it leaves: the logs of the runs, the areas and the
// reply packets' own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Built when the program starts, from the source directory fixed at compile time. Only test and
// set-up bodies use it, and they run later.
const std::string DEMO_SCRIPT = std::string(VESK_SOURCE_DIR) + "/demo/run-demo.sh";

// Resumes one character after each hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Changes only the ASCII letters A to Z, whatever the locale; bytes above 127 stay as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// One message of a reply message file, read straight from its blocks.
struct reply_message {
    // First byte of the header. The tests below expect a space for a public message and '+' for a
    // private one.
    char status = 0;
    std::string to, from, subject;
    // The hub's conference number, not the local one that the log lines use.
    unsigned conference = 0;
    std::vector<std::string> lines;  // the text split at the QWK line ends
};

// Strips only the blanks that pad a fixed-width header field, so an all-blank field becomes an
// empty string. The offset must lie within the block, or substr throws; the callers pass a full
// header of 128 bytes.
std::string field(const std::string& block, std::size_t offset, std::size_t size) {
    std::string s = block.substr(offset, size);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The messages after the BBS ID block; an empty list when the file does not
// hold whole, well-formed messages.
std::vector<reply_message> reply_messages(const std::string& file) {
    std::vector<reply_message> out;
    // An empty file passes the modulo test, since 0 % 128 is 0, so the smallest size needs its own
    // test.
    if (file.size() % 128 != 0 || file.size() < 128) return {};
    std::size_t pos = 128;
    while (pos < file.size()) {
        std::string header = file.substr(pos, 128);
        // The count is decimal text and includes the header block itself. A blank or non-numeric
        // field gives 0, which the next line refuses.
        int blocks = std::atoi(field(header, 116, 6).c_str());
        // A count of 0 would leave pos where it is and loop forever; one too large would run past
        // the end. Either way the messages read so far are dropped as well, so a caller never sees
        // half a file.
        if (blocks < 1 || pos + static_cast<std::size_t>(blocks) * 128 > file.size()) return {};
        reply_message m;
        m.status = header[0];
        m.to = field(header, 21, 25);
        m.from = field(header, 46, 25);
        m.subject = field(header, 71, 25);
        // The low byte comes first: 0x65 0x00 is 101, and 0x2C 0x01 is 300. Without the casts a
        // byte above 127 would turn negative where char is signed.
        m.conference = static_cast<unsigned char>(header[123]) | static_cast<unsigned char>(header[124]) << 8;
        // One block fewer than the count, because the header was counted. A message of one block
        // has no text, and substr accepts a start exactly at the end of the file.
        std::string text = file.substr(pos + 128, static_cast<std::size_t>(blocks - 1) * 128);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        std::string line;
        for (char c : text) {
            if (c == '\xE3') {
                m.lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        // Keeps a last line that has no line end. The padding was stripped above, so it does not
        // show up as a line of blanks.
        if (!line.empty()) m.lines.push_back(line);
        out.push_back(m);
        pos += static_cast<std::size_t>(blocks) * 128;
    }
    return out;
}

// The demo script runs once for the whole suite, and each test reads what that run left behind. A
// test that changed the tree could break those after it, so the tests here only read.
class demo_run : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree = new temp_tree;
        auto env = clean_env(tree->root());
        // A fixed clock, so the dates in the logs and in HEADERS.DAT can be compared as literal
        // text.
        env["VESK_NOW"] = "2026-12-22 06:30:00";
        // The outcome is only stored here; the first test checks the exit code and prints the
        // output on a failure.
        result = new run_result(
            run_program("/bin/sh", {DEMO_SCRIPT, VESK_TOOLS_DIR, tree->path("run")}, tree->root(), env));
    }
    static void TearDownTestSuite() {
        delete result;
        delete tree;
    }
    static std::string read(const std::string& rel) { return tree->read("run/" + rel); }

    static temp_tree* tree;
    static run_result* result;
};

temp_tree* demo_run::tree = nullptr;
run_result* demo_run::result = nullptr;

TEST_F(demo_run, RunsToTheEndAndFindsEveryBehaviour) {
    EXPECT_EQ(result->exit_code, 0) << result->out << result->err;
    // Off a terminal the warnings of the runs reach the error stream too.
    EXPECT_EQ(result->err, "vesk: You received messages that are not in your configuration! Hub conference:999\n");
    // A script that printed nothing would also show no FAIL, so the exit code and the summary text
    // are checked too.
    EXPECT_EQ(count_of(result->out, "  FAIL "), 0u) << result->out;
    EXPECT_NE(result->out.find("What the demo shows"), std::string::npos);
}

TEST_F(demo_run, ChecksTheConfigurationBeforeTheFirstRun) {
    const std::string check = read("check.txt");
    // The space before the 0 matters: without it, "10 warnings, 0 errors" would match as well.
    EXPECT_NE(check.find(" 0 warnings, 0 errors: nothing would stop a run of vesk"), std::string::npos) << check;
    EXPECT_EQ(count_of(check, "does not exist yet: the first import creates it"), 6u) << check;
    EXPECT_LT(result->out.find("veskutil check DEMOHUB"), result->out.find("vesk import DEMOHUB"));
}

TEST_F(demo_run, LogsBothRuns) {
    // One log holds both runs, the import first and then the export. The totals are the sums of
    // the conference counts: 5 + 4 + 3 + 2 + 2 + 1 = 17, then 1 + 1 + 1 = 3. The messages for
    // conference 999 are in neither.
    EXPECT_TRUE(same_lines(
        {
            "Log file opened on 12/22/26 at 06:30",
            "Processing packet for DEMOHUB",
            "Rebuilding CRC file - General Conference",
            "Duplicate message found",
            "Conference 0, To: All, Subject: Welcome To Demonet",
            "Rebuilding CRC file - Tech Conference",
            "Rebuilding CRC file - Chatter Conference",
            "Rebuilding CRC file - Sysops Conference",
            "You received messages that are not in your configuration! Hub conference:999",
            "You received messages that are not in your configuration! Hub conference:999",
            "5 messages processed in conference 0",
            "4 messages processed in conference 1",
            "3 messages processed in conference 2",
            "2 messages processed in conference 3",
            "2 messages processed in conference 4",
            "1 messages processed in conference 8",
            "17 messages processed",
            "Log closed on 12/22/26 at 06:30",
            "Log file opened on 12/22/26 at 06:30",
            "Exporting packet:DEMOHUB",
            "0 messages processed in conference 0",
            "1 messages processed in conference 1",
            "0 messages processed in conference 2",
            "0 messages processed in conference 3",
            "1 messages processed in conference 4",
            "1 messages processed in conference 8",
            "3 messages processed",
            "Log closed on 12/22/26 at 06:30",
        },
        crlf_lines(read("vesk.log"))));
}

TEST_F(demo_run, AppliesTheNameRulesAndDropsTheDuplicate) {
    const std::string general = read("dump-General.txt");
    ASSERT_NE(general, "");
    EXPECT_EQ(count_of(general, "subj: \"Welcome To Demonet\""), 1u) << "the duplicate is dropped";
    EXPECT_NE(general.find("to: \"Dana Sysop\""), std::string::npos) << "ALIAS DANA S";

    const std::string sysops = read("dump-Sysops.txt");
    // Matching both lines as one string ties the sender and the addressee to the same message.
    EXPECT_NE(sysops.find("from: \"Leo Hart\"\n  to: \"Hub Operator\""), std::string::npos) << "to SYSOP";

    for (const char* area : {"General", "Tech", "Chatter", "Announce", "Sysops"}) {
        const std::string dump = read(std::string("dump-") + area + ".txt");
        // Needed because an empty dump would pass the next check without proving anything.
        EXPECT_NE(dump, "") << area;
        EXPECT_EQ(lower(dump).find("bulk mailer"), std::string::npos) << "the refused sender in " << area;
    }
}

TEST_F(demo_run, SendsTheRepliesWithTheirTagLines) {
    // With -p unzip writes the bare bytes of the members to its output, so what comes back can be
    // parsed as the message file.
    run_result unzip = run_program("/usr/bin/env", {"unzip", "-p", tree->path("run/outbound/DEMOHUB.REP")},
                                   tree->root(), clean_env(tree->root()));
    ASSERT_EQ(unzip.exit_code, 0) << unzip.err;
    ASSERT_EQ(unzip.out.substr(0, 8), "DEMOHUB ");
    std::vector<reply_message> replies = reply_messages(unzip.out);
    // Stops the test here if the count is wrong, as the lines below index the list directly.
    ASSERT_EQ(replies.size(), 3u);

    // Conference number order: Tech (1) before Sysops (4), then Netmail (8).
    const reply_message& tech = replies[0];
    EXPECT_EQ(tech.to, "FRANK OSEI");
    EXPECT_EQ(tech.from, "DANA SYSOP");
    // The hub's number for Tech; the log counts the same reply under the local number 1.
    EXPECT_EQ(tech.conference, 101u);
    EXPECT_EQ(tech.status, ' ');
    // Guards the index size() - 2, which would wrap around for a shorter text.
    ASSERT_GE(tech.lines.size(), 2u);
    EXPECT_EQ(tech.lines[tech.lines.size() - 2], "---");
    EXPECT_EQ(tech.lines.back(), " * Vesk-Max 1.00 * Dana's Den BBS, Springfield - home of the demo");
    // The quoted paragraph of 300 columns arrives broken into lines.
    EXPECT_EQ(tech.lines[0], "FO> I have been comparing the two message base formats on my system for a");
    EXPECT_GT(tech.lines.size(), 10u);

    const reply_message& sysops = replies[1];
    EXPECT_EQ(sysops.to, "LEO HART");
    EXPECT_EQ(sysops.conference, 104u);
    EXPECT_EQ(sysops.status, '+') << "private, and sent because Sysops is PRIVATE";
    ASSERT_GE(sysops.lines.size(), 2u);
    EXPECT_EQ(sysops.lines[sysops.lines.size() - 2], "---");
    EXPECT_EQ(sysops.lines.back(), " * Vesk-Max 1.00 * Dana's Den BBS - sysop desk");

    // The answer to the netmail goes back by the route the netmail came by.
    const reply_message& netmail = replies[2];
    // The header carries only the word NETMAIL and conference 0. The real addressee is the first
    // text line, whose part after the @ is the ORBIT of the stored route DEMOHUB/ORBIT.
    EXPECT_EQ(netmail.to, "NETMAIL");
    EXPECT_EQ(netmail.conference, 0u);
    EXPECT_EQ(netmail.status, '+');
    ASSERT_GE(netmail.lines.size(), 2u);
    EXPECT_EQ(netmail.lines[0], "Maya Chen@ORBIT");
    EXPECT_EQ(netmail.lines[1], "Hi Maya, thanks for the note. The new number is 555-0142, day and night.");
}

// The netmail for the sysop, stored private with its route; after the
// export the answer beside it is marked sent.
TEST_F(demo_run, TheNetmailComesInAndItsAnswerIsMarkedSent) {
    const std::string netmail = read("dump-Netmail.txt");
    EXPECT_NE(netmail.find("attr: 0x00000001\n  from: \"Maya Chen\"\n  to: \"Dana Sysop\""), std::string::npos)
        << netmail;
    // The dump spells the control byte out, so the doubled backslash looks for the four characters
    // \x01.
    EXPECT_NE(netmail.find("|\\x01VESK-ROUTE: DEMOHUB/ORBIT"), std::string::npos) << netmail;
    EXPECT_EQ(netmail.find("@VIA"), std::string::npos) << netmail;
    // 0x9 is the private bit 0x1 together with the sent bit 0x8.
    EXPECT_NE(netmail.find("attr: 0x00000009\n  from: \"Dana Sysop\"\n  to: \"Maya Chen\""), std::string::npos)
        << netmail;
}

// The second hub speaks QWKE: its votes are no messages, and the answer to
// one of its messages goes back with the whole names and subject, in kludge
// lines and in HEADERS.DAT.
TEST_F(demo_run, TheQwkeHubGetsItsReplyWithKludgeLinesAndHeadersDat) {
    // This hub has a log of its own, so its lines do not mix with those of DEMOHUB.
    EXPECT_TRUE(same_lines(
        {
            "Log file opened on 12/22/26 at 06:30",
            "Processing packet for NOVAHUB",
            "Rebuilding CRC file - Lounge Conference",
            "Rebuilding CRC file - Gated Conference",
            "2 messages processed in conference 6",
            "2 messages processed in conference 7",
            "0 messages processed in conference 9",
            "4 messages processed",
            "Log closed on 12/22/26 at 06:30",
            "Log file opened on 12/22/26 at 06:30",
            "Exporting packet:NOVAHUB",
            "1 messages processed in conference 6",
            "0 messages processed in conference 7",
            "0 messages processed in conference 9",
            "1 messages processed",
            "Log closed on 12/22/26 at 06:30",
        },
        crlf_lines(read("novahub.log"))));

    const std::string packet = tree->path("run/outbound/NOVAHUB.REP");
    // The member is named because this packet also holds HEADERS.DAT, whose text would spoil the
    // block structure.
    run_result msg = run_program("/usr/bin/env", {"unzip", "-p", packet, "NOVAHUB.MSG"}, tree->root(),
                                 clean_env(tree->root()));
    ASSERT_EQ(msg.exit_code, 0) << msg.err;
    const std::vector<reply_message> replies = reply_messages(msg.out);
    ASSERT_EQ(replies.size(), 1u);
    // The name is cut at the 25 characters of the header field. The whole name is expected in the
    // To: line of the text below.
    EXPECT_EQ(replies[0].to, "Alexandra Montgomery-Whit") << "the hub's DOOR.ID allows names in their case";
    EXPECT_EQ(replies[0].subject, "Re: Best modem for a two");
    ASSERT_GE(replies[0].lines.size(), 3u);
    EXPECT_EQ(replies[0].lines[0], "Subject: Re: Best modem for a two-line board today?");
    EXPECT_EQ(replies[0].lines[1], "To: Alexandra Montgomery-Whitfield");
    EXPECT_EQ(replies[0].lines.back(), " * Vesk-Max 1.00 * Dana's Den BBS, Springfield - on NovaNet");

    run_result headers = run_program("/usr/bin/env", {"unzip", "-p", packet, "HEADERS.DAT"}, tree->root(),
                                     clean_env(tree->root()));
    ASSERT_EQ(headers.exit_code, 0) << headers.err;
    const std::vector<std::string> lines = crlf_lines(headers.out);
    // Five lines up to In-Reply-To, the time, three more fields and the blank line at the end make
    // ten. The iterator ranges below rely on that.
    ASSERT_EQ(lines.size(), 10u) << headers.out;
    // The reply answers the hub's message by the id the import stored; its
    // own id, a FidoNet one, goes as such.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"[80]", "Utf8 = false", "X-FTN-CHRS: CP437 2", "X-FTN-MSGID: 1:234/56 6a1b2c3d",
                                        "In-Reply-To: <1001.lounge@novahub.example>"}));
    // The 27 characters are the 13 of "WhenWritten: " and 14 digits of date and time, equal to
    // VESK_NOW. The rest of the line is not compared.
    EXPECT_EQ(lines[5].substr(0, 27), "WhenWritten: 20261222063000") << "the time the reply was written";
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
              (std::vector<std::string>{"Sender: Dana Sysop", "To: Alexandra Montgomery-Whitfield",
                                        "Subject: Re: Best modem for a two-line board today?", ""}));
}

TEST_F(demo_run, LeavesEverythingInItsRunDirectory) {
    // Anything the script had written beside its run directory would appear in this list.
    EXPECT_EQ(tree->list(""), std::vector<std::string>{"run"});
    for (const char* file : {"pointers/DEMOHUB.PNT", "crc/general.CRC", "crc/tech.CRC", "crc/chatter.CRC",
                             "crc/sysops.CRC", "import-screen.txt", "export-screen.txt", "pointers/NOVAHUB.PNT",
                             "crc/lounge.CRC", "crc/gated.CRC"})
        EXPECT_TRUE(tree->exists("run/" + std::string(file))) << file;
    EXPECT_FALSE(tree->exists("run/work")) << "TEMPDIR is removed at the end";
    EXPECT_FALSE(tree->exists("run/work-nova")) << "the QWKE hub's TEMPDIR, with its HEADERS.DAT, too";
}

// Uses a tree of its own, not the fixture's, because it needs a run directory that already holds a
// file.
TEST(demo_script, RefusesARunDirectoryThatIsNotEmpty) {
    temp_tree tree;
    tree.write("run/keep.txt", "mine");
    run_result r =
        run_program("/bin/sh", {DEMO_SCRIPT, VESK_TOOLS_DIR, tree.path("run")}, tree.root(), clean_env(tree.root()));
    EXPECT_EQ(r.exit_code, 1);
    // The refusal must come before anything is cleared or overwritten, so the file keeps its
    // content.
    EXPECT_EQ(tree.read("run/keep.txt"), "mine");
}

}  // namespace
