// Control messages from the command line: veskutil control queues them, the
// next export puts them into the reply packet after the BBS's own replies,
// To the hub's control name, the command as the subject, in the conference
// it acts on (for a QWKE hub also as TODOOR.EXT lines), and each goes once:
// only a packet that took its name with its pointers takes them off the
// queue. No BBS area ever holds one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

// The header fields a sysop looks at, and the text, of each reply.
struct reply_view {
    std::string to, subject, conference, nettag, text;
    bool operator==(const reply_view&) const = default;
};
void PrintTo(const reply_view& r, std::ostream* os) {
    *os << "{" << r.to << ", " << r.subject << ", conf " << r.conference << ", tag '" << r.nettag << "', "
        << visible(r.text) << "}";
}

std::string field(const std::string& block, std::size_t at, std::size_t n) {
    std::string s = block.substr(at, n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The pending pointers a run stopped just after its packet took its name
// leaves: the pointers as the pointer file has them (with the CRC of their
// table, and an entry for each that is not 0), no anchors, and the number of
// the last command in the packet.
std::string pending_naming(const bbs_tree& bbs, std::uint8_t through) {
    std::string table = bbs.exists("pnt/HUB1.PNT") ? bbs.read("pnt/HUB1.PNT") : "";
    table.resize(4000, '\0');
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(table.data()), static_cast<uInt>(table.size())));
    std::string head("VPNA\x01\x00\x24\x00", 8);
    for (int i = 0; i < 4; ++i) head += static_cast<char>((crc >> (8 * i)) & 0xFF);
    std::string anchors = head + std::string(8, '\0') + table;
    // An entry, with no anchors and no area known, for each pointer not 0.
    for (std::size_t k = 0; k < 1000; ++k)
        if (table.compare(4 * k, 4, std::string(4, '\0')) != 0)
            anchors += std::string({static_cast<char>(k & 0xFF), static_cast<char>(k >> 8)}) + std::string(34, '\0');
    const std::size_t n = anchors.size();
    std::string length = {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), '\0', '\0'};
    return "VPNP\x01" + std::string(3, '\0') + length + anchors + std::string(1, static_cast<char>(through)) +
           std::string(3, '\0');
}

std::vector<reply_view> replies_of(const std::string& rep) {
    std::vector<reply_view> out;
    const auto parts = split_reply(unzip_member(rep, "HUB1.MSG"));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& m = parts[i];
        out.push_back({field(m, 21, 25), field(m, 71, 25), field(m, 1, 7), m.substr(127, 1), field(m, 128, std::string::npos)});
    }
    return out;
}

void hub_tree(bbs_tree& bbs, bool qwke, const std::string& door_id) {
    two_areas(bbs);
    if (qwke) bbs.cfg.set("QWKE", "Y");
    bbs.write_config();
    if (!door_id.empty()) {
        // The hub's last packet brought its DOOR.ID; the import kept it.
        make_packet(bbs, "door-id\n" + door_id + "\n.\n" + qwk_message(12, "ALL", "HUB", "HI", "Hi.\n"));
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        std::filesystem::remove(bbs.path("qwk/HUB1.QWK"));
    }
}

run_result control(bbs_tree& bbs, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"control", "HUB1"};
    all.insert(all.end(), args.begin(), args.end());
    return bbs.run_veskutil(all);
}

TEST(ExportControl, QueuedCommandsGoAfterTheRepliesOnce) {
    const std::string E = "\xE3";
    struct control_case {
        const char* name;
        bool qwke;
        std::string door_id;
        bool local_post;
        std::string to;
        std::string todoor;  // TODOOR.EXT as the packet holds it
        bool builtin;        // packed by vesk itself (no COMPRESS)
    };
    const control_case cases[] = {
        {"no DOOR.ID kept, plain hub", false, "", true, "SBBS", "", false},
        {"the hub's control name, QWKE", true, "DOOR = TESTHUB\nCONTROLNAME = VERT", true, "VERT",
         "AREA 12 a\r\nAREA 20 D\r\nRESET 20 50\r\n", false},
        {"nothing but commands", false, "CONTROLNAME = SBBS", false, "SBBS", "", false},
        // No reply, so no HEADERS.DAT: the packet holds the commands alone,
        // whoever packs it.
        {"nothing but commands, QWKE", true, "CONTROLNAME = VERT", false, "VERT",
         "AREA 12 a\r\nAREA 20 D\r\nRESET 20 50\r\n", false},
        {"nothing but commands, QWKE, packed by vesk", true, "CONTROLNAME = VERT", false, "VERT",
         "AREA 12 a\r\nAREA 20 D\r\nRESET 20 50\r\n", true},
        {"a control name of 200 characters is refused", false, "CONTROLNAME = " + std::string(200, 'X'), false,
         "SBBS", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        hub_tree(bbs, c.qwke, c.door_id);
        if (c.builtin) {
            bbs.cfg.remove("COMPRESS");
            bbs.write_config();
        }
        ASSERT_EQ(bbs.run_vesk({"S", "HUB1", "a", "0"}).exit_code, 0);
        bbs_message post;
        post.subj = "Local post";
        post.text = "Hello hub.\r";
        if (c.local_post) post_messages(bbs.path("areas/general"), true, {post});
        const auto general_before = read_area(bbs.path("areas/general"), true).size();
        const auto local_before = read_area(bbs.path("areas/local"), false).size();

        run_result r = control(bbs, {"add", "General"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("The next export of HUB1 sends them to " + c.to), std::string::npos) << r.out;
        EXPECT_EQ(control(bbs, {"drop", "20"}).exit_code, 0);
        EXPECT_EQ(control(bbs, {"reset", "Local", "--count", "50"}).exit_code, 0);
        r = control(bbs, {"list"});
        EXPECT_NE(r.out.find("3 control message(s) wait"), std::string::npos) << r.out;

        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        std::vector<reply_view> want;
        if (c.local_post) want.push_back({"ALL", "Local post", "12", "*", ""});
        want.push_back({c.to, "ADD", "12", " ", "ADD" + E});
        want.push_back({c.to, "DROP", "20", " ", "DROP" + E});
        want.push_back({c.to, "RESET 50", "20", " ", "RESET 50" + E});
        std::vector<reply_view> got = replies_of(bbs.path("rep/HUB1.REP"));
        if (c.local_post && !got.empty()) got[0].text.clear();  // the reply's own text is tested elsewhere
        EXPECT_EQ(got, want);
        EXPECT_EQ(unzip_member(bbs.path("rep/HUB1.REP"), "TODOOR.EXT"), c.todoor);
        const auto log = bbs.log_lines();
        EXPECT_TRUE(has_line(log, "Control message to " + c.to + ": ADD, hub conference 12" +
                                      (c.qwke ? " (TODOOR.EXT: AREA 12 a)" : "")));
        // Never in a BBS area, and gone from the queue.
        EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), general_before);
        EXPECT_EQ(read_area(bbs.path("areas/local"), false).size(), local_before);
        EXPECT_NE(control(bbs, {"list"}).out.find("No control message waits"), std::string::npos);

        // Sent once: the next export has nothing.
        const std::string packet = bbs.read("rep/HUB1.REP");
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        EXPECT_TRUE(has_line(bbs.log_lines(), "Nothing to export!"));
        EXPECT_EQ(bbs.read("rep/HUB1.REP"), packet);
    }
}

// A packet that never reaches the mailer takes nothing off the queue: the
// next export sends the commands. Pending pointers whose packet took its
// name take off exactly the commands they account for, whichever run
// settles them, and an export that finds them sends only the others.
TEST(ExportControl, OnlyADeliveredPacketTakesThemOff) {
    struct settle_case {
        const char* name;
        std::vector<std::string> run;
        std::vector<std::string> sent;  // "conference subject" of the packet the run makes
    };
    const settle_case cases[] = {
        {"settled by a set", {"S", "HUB1", "1", "0"}, {}},
        {"settled by an export", {"E", "HUB1"}, {"13 ADD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        hub_tree(bbs, false, "");
        ASSERT_EQ(control(bbs, {"add", "12", "13"}).exit_code, 0);
        bbs.cfg.set("COMPRESS", "false");
        bbs.write_config();
        EXPECT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        EXPECT_FALSE(bbs.exists("rep/HUB1.REP"));
        EXPECT_NE(control(bbs, {"list"}).out.find("2 control message(s) wait"), std::string::npos);
        bbs.cfg.set("COMPRESS", "zip -j -q");
        bbs.write_config();

        // A stop just after the packet took its name: the pending pointers
        // name the queue's commands up to 1.
        bbs.write("pnt/HUB1.PNP", pending_naming(bbs, 1));
        run_result r = control(bbs, {"list"});
        EXPECT_NE(r.out.find("1 of them in a reply packet already"), std::string::npos) << r.out;
        ASSERT_EQ(bbs.run_vesk(c.run).exit_code, 0);
        EXPECT_FALSE(bbs.exists("pnt/HUB1.PNP"));
        std::vector<std::string> sent;
        if (bbs.exists("rep/HUB1.REP"))
            for (const auto& v : replies_of(bbs.path("rep/HUB1.REP"))) sent.push_back(v.conference + " " + v.subject);
        EXPECT_EQ(sent, c.sent);
        r = control(bbs, {"list"});
        if (c.sent.empty()) {
            EXPECT_NE(r.out.find("1 control message(s) wait"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("hub conference 13"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find("No control message waits"), std::string::npos) << r.out;
        }
    }
}

// Pending pointers cut short, or whose anchors' image is none, are damaged
// as a whole: reported, their pointers are not taken, and neither is the
// queue's number in them, so the command they name goes again rather than
// being taken off unsent.
TEST(ExportControl, DamagedPendingPointersNameNoCommand) {
    bbs_tree bbs;
    hub_tree(bbs, false, "");
    ASSERT_EQ(control(bbs, {"add", "12"}).exit_code, 0);
    std::string foreign = pending_naming(bbs, 1);
    foreign[12] = 'X';  // the anchors' image in it is none
    for (const std::string& pending : {pending_naming(bbs, 1).substr(0, 12), pending_naming(bbs, 1).substr(0, 4030), foreign}) {
        SCOPED_TRACE(pending.size());
        bbs.write("pnt/HUB1.PNP", pending);
        EXPECT_EQ(control(bbs, {"list"}).out.find("in a reply packet already"), std::string::npos);
    }
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    EXPECT_FALSE(bbs.exists("pnt/HUB1.PNP"));
    EXPECT_TRUE(has_line(bbs.log_lines(), "Pending pointers " + bbs.path("pnt") +
                                              "/HUB1.PNP are damaged; the replies they pass go again"));
    std::vector<std::string> sent;
    for (const auto& v : replies_of(bbs.path("rep/HUB1.REP"))) sent.push_back(v.conference + " " + v.subject);
    EXPECT_EQ(sent, std::vector<std::string>{"12 ADD"});
}

// A queued command is cancelled by the number list shows; one a delivered
// packet holds is not; and a command queued after "cancel all" gets a new
// number, never one that pending pointers could take off unsent.
TEST(ExportControl, CancelTakesWaitingCommandsOff) {
    bbs_tree bbs;
    hub_tree(bbs, false, "");
    ASSERT_EQ(control(bbs, {"add", "12", "13", "40"}).exit_code, 0);
    run_result r = control(bbs, {"list"});
    EXPECT_NE(r.out.find("#2    ADD       hub conference 13"), std::string::npos) << r.out;
    r = control(bbs, {"cancel", "2"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("cancelled: #2 ADD hub conference 13"), std::string::npos) << r.out;
    r = control(bbs, {"cancel", "2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("no command #2 waits"), std::string::npos) << r.err;
    EXPECT_EQ(control(bbs, {"cancel", "two"}).exit_code, 2);

    // A stop just after a packet holding #1 took its name.
    bbs.write("pnt/HUB1.PNP", pending_naming(bbs, 1));
    r = control(bbs, {"cancel", "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("#1 ADD hub conference 12 (General, conference 0) is in a reply packet already"),
              std::string::npos) << r.err;
    r = control(bbs, {"cancel", "all"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("not cancelled: #1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cancelled: #3"), std::string::npos) << r.out;
    ASSERT_EQ(control(bbs, {"add", "41"}).exit_code, 0);
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);  // settles #1, sends #4
    std::vector<std::string> sent;
    for (const auto& v : replies_of(bbs.path("rep/HUB1.REP"))) sent.push_back(v.conference + " " + v.subject);
    EXPECT_EQ(sent, std::vector<std::string>{"41 ADD"});
    EXPECT_NE(control(bbs, {"list"}).out.find("No control message waits"), std::string::npos);
}

// What veskutil control takes and refuses, and a queue it cannot trust.
TEST(ExportControl, TheCommandLine) {
    bbs_tree bbs;
    hub_tree(bbs, false, "");
    struct use_case {
        std::vector<std::string> args;
        int exit_code;
        std::string says;
    };
    const use_case cases[] = {
        {{"add", "77"}, 0, "warning: no CONFERENCE line names hub conference 77: its mail is not stored until"},
        {{"add", "77"}, 0, "already waits: ADD hub conference 77"},
        {{"add", "Nowhere"}, 2, "\"Nowhere\" is no hub conference number and no CONFERENCE line's area"},
        {{"add", "70000"}, 2, "hub conference 70000 is above 65534"},
        // 65535 marks an area that takes no part: no CONFERENCE line can name it.
        {{"reset", "65535"}, 2, "hub conference 65535 is above 65534"},
        {{"drop"}, 2, "needs at least one CONFERENCE"},
        {{"add", "12", "--count", "5"}, 2, "--count goes with reset only"},
        {{"reset", "12", "--count", "many"}, 2, "--count takes a number"},
        {{"subscribe", "12"}, 2, "is not add, drop, reset, list or cancel"},
    };
    for (const auto& c : cases) {
        run_result r = control(bbs, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    }
    bbs.write("pnt/HUB1.SUB", "damaged");
    run_result r = control(bbs, {"add", "12"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("is damaged"), std::string::npos) << r.err;
    EXPECT_EQ(bbs.read("pnt/HUB1.SUB"), "damaged");
    EXPECT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    EXPECT_TRUE(has_line(bbs.log_lines(), "Control queue " + bbs.path("pnt") + "/HUB1.SUB is damaged: no control "
                                          "message is sent"));
    EXPECT_EQ(bbs.read("pnt/HUB1.SUB"), "damaged");
}

}  // namespace
