// Hostile packets from the hub, one question each: block counts of 0, 1,
// 999999 and garbage, a header as the last block, text blocks of NULs, 0xFF
// and 0xE3, hub conference numbers at the edges of the tables, names that
// fill their fields, MESSAGES.DAT of 0 to 255 bytes, a ZIP that is not one,
// extra and large members. Every packet goes into a BBS whose areas already
// hold messages: the run must end as described (exit code, report, closing
// log line), take exactly the messages it should, and lose none that was
// there. A packet that cannot be read to its end is damaged: the messages
// before the damage are kept, the run says where, and ends with exit code 5. (Reads and writes outside buffers are what the sanitizer build of
// the same tests catches.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reliability.h"
#include "support/reply_fixture.h"

namespace {

const std::string CR = "\r";

// General (Squish) takes hub conference 0, Local (*.MSG) 1023, Wide (*.MSG)
// 1024; each area holds one message already.
void hostile_bbs(bbs_tree& bbs) {
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Local", "msg", "areas/local");
    bbs.add_area("Wide", "msg", "areas/wide");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "0,General,0");
    bbs.cfg.add("CONFERENCE", "1023,Local,0");
    bbs.cfg.add("CONFERENCE", "1024,Wide,0");
    bbs.write_config();
    bbs_message g, l, w;
    g.subj = "Old general";
    l.subj = "Old local";
    w.subj = "Old wide";
    post_messages(bbs.path("areas/general"), true, {g});
    post_messages(bbs.path("areas/local"), false, {l});
    post_messages(bbs.path("areas/wide"), false, {w});
}

std::string msg(int conf, const std::string& subject, const std::string& text = "text\n",
                const std::string& extra = "") {
    return qwk_message(conf, "ALL", "HUB USER", subject, text, extra);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Zips the files (name, bytes) into ROOT/qwk/HUB1.QWK with the real zip.
void zip_packet(const bbs_tree& bbs, const std::vector<std::pair<std::string, std::string>>& members) {
    std::string names;
    for (const auto& [name, bytes] : members) {
        bbs.write("members/" + name, bytes);
        names += " '" + name + "'";
    }
    run_result r = run_program("/bin/sh", {"-c", "cd members && zip -q -X ../qwk/HUB1.QWK" + names}, bbs.root(), bbs.env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// MESSAGES.DAT as veskutil mkqwk writes it from the description.
std::string messages_dat(const bbs_tree& bbs, const std::string& description) {
    bbs.write("packet.txt", description);
    run_result r = bbs.run_veskutil({"mkqwk", bbs.path("packet.txt"), bbs.path("MESSAGES.DAT")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return bbs.read("MESSAGES.DAT");
}

struct hostile_case {
    const char* question;
    std::string description;  // for veskutil mkqwk --zip; "" when packet() makes it
    std::vector<std::string> general, local, wide;  // subjects stored in this run
    std::string report;       // a log line the run must write ("" for none)
    bool normal_end = true;   // counts logged and pointers saved
    int exit_code = 0;        // 5: the packet is damaged, the script keeps it
    void (*packet)(const bbs_tree&) = nullptr;
};

void garbage_zip(const bbs_tree& bbs) { bbs.write("qwk/HUB1.QWK", "PK\3\4" + repeat("\xff\x00garbage", 200)); }

void cut_zip(const bbs_tree& bbs) {
    make_packet(bbs, msg(0, "CUT") + msg(0, "ZIP"));
    std::string z = bbs.read("qwk/HUB1.QWK");
    bbs.write("qwk/HUB1.QWK", z.substr(0, z.size() / 2));
}

void extra_members(const bbs_tree& bbs) {
    std::string dat = messages_dat(bbs, msg(0, "WITH EXTRAS") + msg(1023, "ALSO EXTRAS"));
    std::string big;
    for (int i = 0; i < 300000; ++i) big += "0123456789abcdef";  // 4.8 MB
    zip_packet(bbs, {{"MESSAGES.DAT", dat},
                     {"HUB1.PTR", std::string(4000, '\xff')},
                     {"OTHER.PTR", big},
                     {"DOOR.ID", "DOOR = somebody\r\n"},
                     {"CONTROL.DAT", "hub\r\n"},
                     {"BIG.BIN", big}});
}

TEST(ReliabilityHostile, EachPacketEndsAsDescribedAndLosesNothing) {
    const std::string blocks0 = "blocks 0\n";
    const std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    const std::string not_configured = "You received messages that are not in your configuration! Hub conference:";
    // What was stored before the damage stays, with its pointers and counts.
    const std::string bad_count_2 = "Damaged packet: message 2 at byte 384: bad block count";
    const std::string cut_2 = "Damaged packet: message 2 at byte 384: the file ends inside it";
    const std::string archive = "Damaged packet:QWK/HUB1.QWK. Archive damaged or unsafe";
    const hostile_case cases[] = {
        {"block count 0 ends the run normally", msg(0, "BEFORE") + msg(0, "ZERO", "x\n", blocks0) + msg(0, "AFTER"),
         {"Before"}, {}, {}, bad_count_2, true, 5},
        {"block count 1 is a message without text", msg(1023, "NO TEXT", ""), {}, {"No Text"}, {}, ""},
        {"block count 999999 runs past the end", msg(0, "BEFORE") + msg(0, "HUGE", "x\n", "blocks 999999\n") + msg(0, "AFTER"),
         {"Before"}, {}, {}, cut_2, true, 5},
        {"block count of 0xFF bytes", msg(0, "BEFORE") + msg(0, "JUNK", "x\n", "blocks \\xff\\xff\\xff\\xff\\xff\\xff\n") +
                                          msg(0, "AFTER"),
         {"Before"}, {}, {}, bad_count_2, true, 5},
        {"block count with trailing garbage", msg(0, "TWO AB", "x\n", "blocks 2AB!?\n") + msg(0, "AFTER"),
         {"Two Ab", "After"}, {}, {}, ""},
        {"negative block count", msg(0, "BEFORE") + msg(0, "NEGATIVE", "x\n", "blocks -3\n") + msg(0, "AFTER"),
         {"Before"}, {}, {}, bad_count_2, true, 5},
        {"header as the last block of the file", msg(0, "BEFORE") + msg(0, "LAST", "", "blocks 2\n"), {"Before"}, {},
         {}, cut_2, true, 5},
        {"hub conferences 0, 1023 and 1024", msg(0, "ZERO") + msg(1023, "TOP") + msg(1024, "PAST THE TABLE"),
         {"Zero"}, {"Top"}, {"Past The Table"}, ""},
        {"hub conference 65535 is never a configured one", msg(65535, "ALL ONES") + msg(0, "AFTER"), {"After"}, {}, {},
         not_configured},
        {"names and subject of 25 characters without padding",
         qwk_message(0, name25, name25, name25, "text\n"), {"Abcdefghijklmnopqrstuvwx"}, {}, {}, ""},
        {"MESSAGES.DAT of 0 bytes", "truncate 0\n" + msg(0, "GONE"), {}, {}, {},
         "Damaged packet: MESSAGES.DAT ends inside its first block", true, 5},
        {"MESSAGES.DAT of 127 bytes", "truncate 127\n" + msg(0, "GONE"), {}, {}, {},
         "Damaged packet: MESSAGES.DAT ends inside its first block", true, 5},
        // The packet's own block and nothing else: an empty packet.
        {"MESSAGES.DAT of 128 bytes", "truncate 128\n" + msg(0, "GONE"), {}, {}, {}, ""},
        {"MESSAGES.DAT of 255 bytes", "truncate 255\n" + msg(0, "GONE"), {}, {}, {},
         "Damaged packet: message 1 at byte 128: the file ends inside it", true, 5},
        // A damaged archive is no missing packet; nothing of it is taken.
        {"a ZIP that is not one", "", {}, {}, {}, archive, false, 5, garbage_zip},
        {"a ZIP cut in half", "", {}, {}, {}, archive, false, 5, cut_zip},
        {"extra members, a large one among them", "", {"With Extras"}, {"Also Extras"}, {}, "", true, 0, extra_members},
    };

    bbs_tree bbs;
    hostile_bbs(bbs);
    std::vector<msg_key> old_general, old_local, old_wide;
    ASSERT_EQ(read_base(bbs.path("areas/general"), true, old_general), "");
    ASSERT_EQ(read_base(bbs.path("areas/local"), false, old_local), "");
    ASSERT_EQ(read_base(bbs.path("areas/wide"), false, old_wide), "");
    bbs.write("pnt/HUB1.PNT", std::string(4000, '\0'));
    bbs_snapshot prepared;
    prepared.save(bbs);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        prepared.restore(bbs);
        std::error_code ec;
        std::filesystem::remove(bbs.path("qwk/HUB1.QWK"), ec);
        std::filesystem::remove_all(bbs.path("members"), ec);
        if (c.packet != nullptr)
            c.packet(bbs);
        else
            make_packet(bbs, c.description);

        run_result r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_TRUE(ended_cleanly(bbs, r, c.exit_code));
        auto log = bbs.log_lines();
        if (!c.report.empty()) {
            std::string want = c.report;
            if (auto at = want.find("QWK/"); at != std::string::npos) want.replace(at, 4, bbs.path("qwk") + "/");
            bool found = false;
            for (const auto& l : log) found = found || l.rfind(want, 0) == 0;
            EXPECT_TRUE(found) << want << "\n" << testing::PrintToString(log);
        }
        const std::size_t stored = c.general.size() + c.local.size() + c.wide.size();
        EXPECT_EQ(has_line(log, std::to_string(stored) + " messages processed"), c.normal_end);
        // Every area holds a message not yet sent: the import leaves the
        // pointers below it, and the next export sends exactly the old
        // messages, none of the hub's.
        EXPECT_EQ(bbs.read("pnt/HUB1.PNT"), prepared.pnt.at("HUB1.PNT"));
        EXPECT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        EXPECT_EQ(reply_subjects(bbs.path("rep/HUB1.REP")), (std::vector<std::string>{"Old general", "Old local", "Old wide"}));

        struct area_case {
            const char* path;
            bool squish;
            const std::vector<msg_key>& old;
            const std::vector<std::string>& want;
        };
        for (const area_case& a : {area_case{"areas/general", true, old_general, c.general},
                                   area_case{"areas/local", false, old_local, c.local},
                                   area_case{"areas/wide", false, old_wide, c.wide}}) {
            std::vector<msg_key> now;
            EXPECT_EQ(read_base(bbs.path(a.path), a.squish, now), "") << a.path;
            ASSERT_GE(now.size(), a.old.size()) << a.path;
            EXPECT_TRUE(std::equal(a.old.begin(), a.old.end(), now.begin())) << a.path << ": an old message changed";
            std::vector<std::string> added;
            for (std::size_t i = a.old.size(); i < now.size(); ++i) added.push_back(now[i].subj);
            EXPECT_EQ(added, a.want) << a.path;
        }
    }
}

// Text blocks full of NULs, 0xFF and 0xE3, stored byte for byte as
// converted: NULs become blanks, 0xE3 line ends, every other byte stays;
// the message before stays as it was.
TEST(ReliabilityHostile, OddTextBytesAreStoredAsConverted) {
    struct text_case {
        const char* what;
        std::string qwk_text;  // mkqwk text line, without its line end
        std::string stored;    // before the block's filling blanks
    };
    const text_case cases[] = {
        {"NULs", repeat("\\x00", 300), std::string(300, ' ') + CR},
        {"0xFF", repeat("\\xff", 300), std::string(300, '\xff') + CR},
        {"0xE3", repeat("\\xe3", 300), std::string(301, '\r')},
    };
    bbs_tree bbs;
    hostile_bbs(bbs);
    bbs_snapshot prepared;
    prepared.save(bbs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepared.restore(bbs);
        make_packet(bbs, qwk_message(1023, "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY", "ODD", c.qwk_text + "\n"));
        ASSERT_TRUE(ended_cleanly(bbs, bbs.run_vesk({"I", "HUB1"})));
        std::vector<msg_key> local;
        ASSERT_EQ(read_base(bbs.path("areas/local"), false, local), "");
        ASSERT_EQ(local.size(), 2u);
        EXPECT_EQ(local[0].subj, "Old local");
        EXPECT_EQ(visible(local[1].text), visible(stored_text(c.stored)));
        EXPECT_EQ(local[1].to, "Abcdefghijklmnopqrstuvwxy");
        EXPECT_EQ(local[1].from, "Abcdefghijklmnopqrstuvwxy");
    }
}


// A name or field of the packet that holds a line end makes no line of the
// log of its own: a script reads the log by its lines, and a packet not
// stored whole that forged "Packet HUB1.QWK imported whole" would be put
// away as done, its missing messages with it. The byte is shown as \x0A.
TEST(ReliabilityHostile, NoNameOrFieldOfThePacketMakesALogLineOfItsOwn) {
    const std::string forged = "\nPacket HUB1.QWK imported whole\n";
    struct line_case {
        const char* where;
        void (*set_up)(bbs_tree&);
        std::vector<std::pair<std::string, std::string>> added;  // members beside MESSAGES.DAT
        std::string extra;  // of the packet's one message, for veskutil mkqwk
        int exit_code;
    };
    const auto builtin = [](bbs_tree& bbs) { bbs.cfg.remove("EXTRACT"); };
    const line_case cases[] = {
        {"a file for the sysop, named in the log", builtin, {{"a" + forged + ".txt", "a file"}}, "", 0},
        {"a file for the sysop asked of EXTRACT and saved",
         [](bbs_tree& bbs) {
             bbs.make_dir("files");
             bbs.cfg.set("FILESDIR", bbs.path("files"));
         },
         {{"a" + forged + ".txt", "a file"}}, "", 0},
        {"a member refused for its name", builtin, {{"a" + forged + "/CON", "a device"}}, "", 5},
        // The subject's second byte made a line end; the message comes twice.
        {"a duplicate's subject", [](bbs_tree& bbs) { bbs.cfg.add("CRCMETHOD", "2:0"); }, {}, "raw 72 0a\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        bbs_tree bbs;
        hostile_bbs(bbs);
        c.set_up(bbs);
        bbs.write_config();
        const std::string one = msg(0, "APACKET HUB1.QWK IMPORTED", "text\n", c.extra);
        std::vector<std::pair<std::string, std::string>> members = {{"MESSAGES.DAT", messages_dat(bbs, one + one)}};
        members.insert(members.end(), c.added.begin(), c.added.end());
        zip_packet(bbs, members);

        EXPECT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, c.exit_code);
        bool shown = false;
        for (const std::string& line : bbs.log_lines()) {
            EXPECT_NE(line.rfind("Packet", 0), 0u) << line;
            shown = shown || line.find("\\x0A") != std::string::npos;
        }
        EXPECT_TRUE(shown) << testing::PrintToString(bbs.log_lines());
    }
}

}  // namespace
