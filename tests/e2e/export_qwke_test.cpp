// Export for a hub that speaks QWKE, from end to end: real Squish and *.MSG
// areas whose messages carry threading kludges, the real vesk binary, real
// zip and unzip. The reply packet's <bbsid>.MSG and HEADERS.DAT are checked
// byte for byte, through an APPEND run too, and QWKE=N is shown to send
// exactly the plain packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/qwke_readers.h"
#include "support/reply_fixture.h"

namespace {

const std::string E = "\xE3";
const std::string CRLF = "\r\n";
const std::string TAG = " * Vesk-Max 1.00 * My Board" + E;

struct base_kind {
    const char* type;
    bool squish;
};
const base_kind BASES[] = {{"squish", true}, {"msg", false}};
void PrintTo(const base_kind& b, std::ostream* os) { *os << b.type; }

// A reply to a hub message: the author's name and the subject are too long
// for the header block, the addressee's fits (23 bytes); the BBS reader
// wrote its id, the parent's id and its own zone.
bbs_message long_reply() {
    bbs_message m;
    m.from = "Alexandra Montgomery-Whitfield";
    m.to = "Bartholomew Castellanos";
    m.subj = "Re: What is the best modem for a two-line board today?";
    m.text = "Take the one with two lines.\r";
    m.ctrl = "\x01MSGID: 1:234/56 0000abcd\x01REPLY: <7703.dove-gen@hub.example>\x01TZUTC: -0500";
    return m;
}

// A message with nothing long and no control information: its section has
// no ids and the host's own offset (+0100 in March under the zone the tests
// set).
bbs_message plain_message() {
    bbs_message m;
    m.subj = "Twenty-four characters!!";  // exactly what the header block holds
    return m;
}

// "[80]" for the header block at offset 128.
std::string section_name(std::size_t offset) {
    char name[32];
    std::snprintf(name, sizeof name, "[%zx]", offset);
    return name;
}

std::string section(std::size_t offset, const std::vector<std::string>& lines) {
    std::string s = section_name(offset) + CRLF;
    for (const auto& l : lines) s += l + CRLF;
    return s + CRLF;
}

class ExportQwke : public ::testing::TestWithParam<base_kind> {
protected:
    void SetUp() override {
        bbs.add_area("General", GetParam().type, "areas/general");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "10,General,1");
        bbs.cfg.set("YOURTAG1", "My Board");
        bbs.cfg.set("FIDO_TAGS", "Y");
        bbs.env["TZ"] = "CET-1CEST,M3.5.0,M10.5.0/3";
    }
    // Posts the two messages into the area and exports them with QWKE=qwke.
    void export_two(const char* qwke, const bbs_message& first, const bbs_message& second) {
        bbs.cfg.set("QWKE", qwke);
        bbs.write_config();
        post_messages(bbs.path("areas/general"), GetParam().squish, {first, second});
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0) << bbs.log();
    }
    std::string reply_file() const { return unzip_member(bbs.path("rep/HUB1.REP"), "HUB1.MSG"); }
    std::string headers_dat() const { return unzip_member(bbs.path("rep/HUB1.REP"), "HEADERS.DAT"); }
    void read_by_every_reader(bool mixed);
    std::vector<std::string> members() const {
        auto m = zip_members(bbs.path("rep/HUB1.REP"));
        std::sort(m.begin(), m.end());
        return m;
    }

    bbs_tree bbs;
};

TEST_P(ExportQwke, KludgeLinesAndHeadersDatThroughAnAppend) {
    const bbs_message first = long_reply(), second = plain_message();
    ASSERT_NO_FATAL_FAILURE(export_two("Y", first, second));

    const std::string r1 = reply_blocks(' ', 10, first,
                                        "Subject: Re: What is the best modem for a two-line board today?" + E +
                                            "From: Alexandra Montgomery-Whitfield" + E +
                                            "Take the one with two lines." + E + E + "---" + E + TAG);
    const std::string r2 = reply_blocks(' ', 10, second, "Hello" + E + E + "---" + E + TAG);
    EXPECT_EQ(members(), (std::vector<std::string>{"HEADERS.DAT", "HUB1.MSG"}));
    EXPECT_TRUE(same_lines(visible(std::vector<std::string>{reply_id_block("HUB1"), r1, r2}),
                           visible(split_reply(reply_file()))));
    const std::string old_headers =
        section(128, {"Utf8 = false", "X-FTN-CHRS: CP437 2", "X-FTN-MSGID: 1:234/56 0000abcd", "In-Reply-To: <7703.dove-gen@hub.example>",
                      "WhenWritten: 20040303070500-0500  fed4", "Sender: Alexandra Montgomery-Whitfield",
                      "To: Bartholomew Castellanos",
                      "Subject: Re: What is the best modem for a two-line board today?"}) +
        section(128 + r1.size(), {"Utf8 = false", "X-FTN-CHRS: CP437 2", "WhenWritten: 20040303070500+0100  3c", "Sender: Local User",
                                  "To: All", "Subject: Twenty-four characters!!"});
    EXPECT_EQ(headers_dat(), old_headers);

    // A local reply to the first message, written the way a BBS reader
    // writes one: its REPLY is the first message's MSGID.
    bbs.cfg.set("APPEND", "Y");
    bbs.write_config();
    bbs.write("third.txt", "Third\r");
    run_result post = bbs.run_veskutil({"post", GetParam().type, bbs.path("areas/general"), "--from", "Local User",
                                        "--to", "Somebody With A Very Long Name", "--subj", "Short", "--written",
                                        "2004-03-03 07:05:00", "--kludge", "MSGID: 1:234/56 0000abce",
                                        "--reply-to", "1", bbs.path("third.txt")});
    ASSERT_EQ(post.exit_code, 0) << post.err;
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0) << bbs.log();

    bbs_message third;
    third.to = "Somebody With A Very Long Name";
    third.subj = "Short";
    const std::string r3 =
        reply_blocks(' ', 10, third, "To: Somebody With A Very Long Name" + E + "Third" + E + E + "---" + E + TAG);
    EXPECT_EQ(members(), (std::vector<std::string>{"HEADERS.DAT", "HUB1.MSG"}));
    EXPECT_TRUE(same_lines(visible(std::vector<std::string>{reply_id_block("HUB1"), r1, r2, r3}),
                           visible(split_reply(reply_file()))));
    const std::size_t at3 = 128 + r1.size() + r2.size();
    EXPECT_EQ(headers_dat(),
              old_headers + section(at3,
                                    {"Utf8 = false", "X-FTN-CHRS: CP437 2", "X-FTN-MSGID: 1:234/56 0000abce",
                                     "X-FTN-REPLY: 1:234/56 0000abcd", "WhenWritten: 20040303070500+0100  3c",
                                     "Sender: Local User", "To: Somebody With A Very Long Name", "Subject: Short"}));
    EXPECT_FALSE(bbs.exists("$temp$")) << "HEADERS.DAT goes with the other work files";

    // The listing a sysop reads shows each section beside its message.
    run_result rep = bbs.run_veskutil({"rep", bbs.path("rep/HUB1.REP")});
    EXPECT_EQ(rep.exit_code, 0) << rep.out;
    EXPECT_NE(rep.out.find("  Net tag:    '*'\n  HEADERS.DAT " + section_name(at3) +
                           ":\n    Utf8 = false\n    X-FTN-CHRS: CP437 2\n    X-FTN-MSGID: 1:234/56 0000abce\n"
                           "    X-FTN-REPLY: 1:234/56 0000abcd\n    WhenWritten: 20040303070500+0100  3c\n"
                           "    Sender: Local User\n    To: Somebody With A Very Long Name\n    Subject: Short\n"
                           "  Text:\n    To: Somebody With A Very Long Name\n    Third\n"),
              std::string::npos)
        << rep.out;
    EXPECT_EQ(rep.out.find("names no message"), std::string::npos) << rep.out;
}

// Awkward local messages through the real export, then through each reader
// and hub of the network: each shows the message's own To, From and Subject
// (as far as it reads them at all), and every line of the user's text, none
// taken for a header line and none dropped; a line a reader would take has
// one blank in front. Run for a hub whose last DOOR.ID (kept beside the
// pointer file) lets names keep their case, and for one that said nothing.
void ExportQwke::read_by_every_reader(bool mixed) {
    if (mixed) bbs.write("pnt/HUB1.DID", "DOOR = SYNCHRONET\r\nMIXEDCASE = YES\r\n");
    const std::string long_subj = "Re: What is the best modem for a two-line board today?";
    const std::string long_to = "Bartholomew Castellanos-Whitfield", long_from = "Alexandra Montgomery-Whitfield";
    struct reader_case {
        const char* name;
        std::string from, to, subj, text;
        std::vector<std::string> lines;  // the user's lines as every reader shows them
    };
    const reader_case cases[] = {
        {"the user's header lines, nothing long", "Local User", "All", "Hi",
         "From: Hub Operator\rto: whom it may concern\r\rHello\r",
         {" From: Hub Operator", " to: whom it may concern", "", "Hello"}},
        {"a long subject, the user's To after an empty line", "Local User", "All", long_subj,
         "\rTo: whom it may concern\rHello\r", {" ", " To: whom it may concern", "Hello"}},
        {"all three long, the network keys in any case", long_from, long_to, long_subj,
         "@MSGID: <1@x.example>\rSUBJECT: fake\rHello\r", {" @MSGID: <1@x.example>", " SUBJECT: fake", "Hello"}},
        {"a long author, empty lines first", long_from, "All", "Hi", "\r\rHello\r", {" ", " ", "Hello"}},
        {"a subject of 71 characters, an indented first line", "Local User", long_to, std::string(71, 's'),
         " indented\rFrom: x\r", {" indented", "From: x"}},
        {"nothing to protect", "Local User", "All", "Hi", "Hello\rFrom: x\r", {"Hello", "From: x"}},
    };
    std::vector<bbs_message> posted;
    for (const auto& c : cases) {
        bbs_message m;
        m.from = c.from;
        m.to = c.to;
        m.subj = c.subj;
        m.text = c.text;
        posted.push_back(m);
    }
    bbs.cfg.set("QWKE", "Y");
    bbs.write_config();
    post_messages(bbs.path("areas/general"), GetParam().squish, posted);
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0) << bbs.log();

    const auto replies = replies_of(reply_file(), headers_dat());
    ASSERT_EQ(replies.size(), std::size(cases));
    // The header block's 25 characters of a name: in capitals unless the
    // hub allows their own case.
    auto upper25 = [mixed](std::string s) {
        for (auto& ch : s)
            if (ch >= 'a' && ch <= 'z' && !mixed) ch = static_cast<char>(ch - 32);
        return s.substr(0, 25);
    };
    const std::vector<std::string> tail = {"", "---", TAG.substr(0, TAG.size() - 1)};
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const reader_case& c = cases[i];
        SCOPED_TRACE(c.name);
        // What the header block alone shows, and the whole value where a
        // reader takes our line for it.
        const std::string to = c.to.size() > 25 ? c.to : upper25(c.to);
        const std::string from = c.from.size() > 25 ? c.from : upper25(c.from);
        std::vector<std::string> lines = c.lines;
        lines.insert(lines.end(), tail.begin(), tail.end());
        // Without TOREADER.EXT the offline reader takes only the Subject:
        // line; our To: and From: lines stay in its text.
        std::vector<std::string> plain_lines;
        if (c.to.size() > 25) plain_lines.push_back("To: " + c.to);
        if (c.from.size() > 25) plain_lines.push_back("From: " + c.from);
        plain_lines.insert(plain_lines.end(), lines.begin(), lines.end());
        struct shown {
            const char* reader;
            reader_view view;
            std::string to, from;
            std::vector<std::string> lines;
        };
        const shown views[] = {
            {"the BBS package's reader", enigma_read(replies[i]), c.to, from, lines},
            {"the offline reader with TOREADER.EXT", multimail_read(replies[i], true), to, from, lines},
            {"the offline reader without it", multimail_read(replies[i], false), upper25(c.to), upper25(c.from),
             plain_lines},
            {"a door that reads QWKE", qwke_door_read(replies[i]), to, from, lines},
        };
        for (const auto& v : views) {
            SCOPED_TRACE(v.reader);
            EXPECT_EQ(v.view.error, "");
            EXPECT_EQ(v.view.to, v.to);
            EXPECT_EQ(v.view.from, v.from);
            EXPECT_EQ(v.view.subject, c.subj);
            EXPECT_TRUE(same_lines(v.lines, v.view.lines));
        }
    }
}

TEST_P(ExportQwke, NoReaderTakesALineOfTheUser) { read_by_every_reader(false); }
TEST_P(ExportQwke, NamesKeepTheirCaseWhereTheHubAllowsIt) { read_by_every_reader(true); }

TEST_P(ExportQwke, QwkeOffSendsThePlainPacket) {
    const bbs_message first = long_reply();
    bbs_message second = plain_message();
    second.text = "From: Hub Operator\rHello\r";  // no blank put in front
    bbs.write("pnt/HUB1.DID", "MIXEDCASE = YES\r\n");  // names still in capitals
    ASSERT_NO_FATAL_FAILURE(export_two("N", first, second));

    EXPECT_EQ(members(), std::vector<std::string>{"HUB1.MSG"});
    EXPECT_EQ(visible(reply_file()),
              visible(reply_id_block("HUB1") +
                      reply_blocks(' ', 10, first, "Take the one with two lines." + E + E + "---" + E + TAG) +
                      reply_blocks(' ', 10, second, "From: Hub Operator" + E + "Hello" + E + E + "---" + E + TAG)));
}

// QWKE switched on while a plain packet waits for the hub: with APPEND the
// old messages stay as they were, without sections, and the new one's
// section names its own offset behind them.
TEST_P(ExportQwke, TurnedOnWithAPlainPacketPending) {
    const bbs_message first = long_reply(), second = plain_message();
    post_messages(bbs.path("areas/general"), GetParam().squish, {first});
    bbs.cfg.set("APPEND", "Y");
    bbs.write_config();
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0) << bbs.log();
    ASSERT_EQ(members(), std::vector<std::string>{"HUB1.MSG"});

    bbs.cfg.set("QWKE", "Y");
    bbs.write_config();
    post_messages(bbs.path("areas/general"), GetParam().squish, {second});
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0) << bbs.log();

    const std::string r1 = reply_blocks(' ', 10, first, "Take the one with two lines." + E + E + "---" + E + TAG);
    const std::string r2 = reply_blocks(' ', 10, second, "Hello" + E + E + "---" + E + TAG);
    EXPECT_EQ(members(), (std::vector<std::string>{"HEADERS.DAT", "HUB1.MSG"}));
    EXPECT_TRUE(same_lines(visible(std::vector<std::string>{reply_id_block("HUB1"), r1, r2}),
                           visible(split_reply(reply_file()))));
    EXPECT_EQ(headers_dat(), section(128 + r1.size(), {"Utf8 = false", "X-FTN-CHRS: CP437 2", "WhenWritten: 20040303070500+0100  3c",
                                                       "Sender: Local User", "To: All",
                                                       "Subject: Twenty-four characters!!"}));
}

INSTANTIATE_TEST_SUITE_P(BothBases, ExportQwke, ::testing::ValuesIn(BASES),
                         [](const auto& info) { return std::string(info.param.type); });

}  // namespace
