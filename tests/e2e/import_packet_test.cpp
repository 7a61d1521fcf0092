// The Import command from end to end: real ZIP packets made by veskutil
// mkqwk and zip, unpacked by vesk-unzip, written into real Squish and *.MSG
// areas, read back through the message-base library byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

const std::string closed = "Log closed on 01/01/00 at 09:05";
const std::string mark = " \376 Vesk-Max 1.00 \376 ";
constexpr int MESSAGE_ROW = 15;  // the status window's message line
constexpr int COUNTS_ROW = 12;   // Duplicates/Total (left) and Number (right)

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b);
}

TEST(ImportPacket, WritesHeadersTextsTagsAndPointers) {
    bbs_tree bbs;
    two_areas(bbs);
    bbs.cfg.set("HOSTTAG1", "Hub Net");
    bbs.cfg.set("ADD_SEENBY", "1:234/56");
    // FIDO_TAGS marks exported tag lines only: the host tag keeps 0xFE.
    bbs.cfg.set("FIDO_TAGS", "Y");
    bbs.write_config();
    make_packet(bbs, "packet Far Hub BBS\n" +
                         qwk_message(12, "ALL", "JOHN SMITH", "HELLO WORLD", "Hello everyone.\nSecond line.\n") +
                         qwk_message(20, "JANE DOE", "o'BRIEN", "RE: NEW PROGRAM", "Reply text.\n--- Reader 1.0\n") +
                         qwk_message(12, "SYSOP", "BOB", "ABCDEFGHIJKLMNOPQRSTUVWXY", "") +
                         qwk_message(12, "ALL", "BOB", "ORIGIN", "Hi\n * Origin: Far (1:2/3)\n"));

    run_result r = bbs.run_vesk({"I", "HUB1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    auto general = read_area(bbs.path("areas/general"), true);
    auto local = read_area(bbs.path("areas/local"), false);
    ASSERT_EQ(general.size(), 3u);
    ASSERT_EQ(local.size(), 1u);

    const std::string seenby = "SEEN-BY: 1:234/56\r";
    struct want_msg {
        const stored_message& m;
        std::string from, to, subj, text;
    };
    const want_msg wants[] = {
        {general[0], "John Smith", "All", "Hello World",
         "Hello everyone.\rSecond line.\r---\r" + mark + "Hub Net\r" + seenby},
        // No tear line and no text: one is added; SYSOP became the hub's
        // sysop; the subject kept 24 characters.
        {general[1], "Bob", "Hal Hub", "Abcdefghijklmnopqrstuvwx", "\r---\r" + mark + "Hub Net\r" + seenby},
        {general[2], "Bob", "All", "Origin", "Hi\r * Origin: Far (1:2/3)\r" + seenby},
        // The Local conference has no tag slot: only the SEEN-BY line.
        {local[0], "O'brien", "Jane Doe", "Re: New Program", "Reply text.\r--- Reader 1.0\r" + seenby},
    };
    for (const auto& w : wants) {
        EXPECT_EQ(w.m.from(), w.from);
        EXPECT_EQ(w.m.to(), w.to);
        EXPECT_EQ(w.m.subj(), w.subj);
        EXPECT_EQ(visible(w.m.text), visible(w.text)) << w.subj;
        EXPECT_EQ(w.m.x.attr & ~MSGUID, 0u) << w.subj;
        EXPECT_EQ(w.m.x.orig.net, 234);
        EXPECT_EQ(w.m.x.orig.node, 56);
        EXPECT_EQ(w.m.x.dest.net, 0);
        EXPECT_EQ(w.m.x.dest.node, 0);
        EXPECT_EQ(w.m.x.date_written.date, dos_date(1993, 12, 31));
        EXPECT_EQ(w.m.x.date_written.time, dos_time(23, 59));
        EXPECT_EQ(w.m.x.date_arrived.date, dos_date(2000, 1, 1));
        EXPECT_EQ(w.m.x.date_arrived.time, dos_time(9, 5));
    }
    EXPECT_EQ(general[0].x.orig.zone, 1);

    // Each export pointer stands at the last message the import wrote.
    auto pointers = pointers_of(bbs.read("pnt/HUB1.PNT"));
    ASSERT_EQ(pointers.size(), 1000u);
    EXPECT_EQ(pointers[0], general.back().uid);
    EXPECT_EQ(pointers[1], local.back().uid);
    EXPECT_EQ(pointers[2], 0u);

    EXPECT_TRUE(same_lines({"3 messages processed in conference 0", "1 messages processed in conference 1",
                            "4 messages processed"},
                           import_lines(bbs.log_lines())));
    EXPECT_TRUE(has_line(bbs.log_lines(), "Processing packet for HUB1"));
    screen_dump s = bbs.screen();
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(trimmed(s.text_at(COUNTS_ROW, 20, 20)), "0/4");
    EXPECT_FALSE(bbs.exists("$temp$"));
}

TEST(ImportPacket, SkipsWhatItDoesNotTakeAndGoesOn) {
    bbs_tree bbs;
    two_areas(bbs);
    bbs.cfg.add("TCAN", "spammer");
    bbs.cfg.add("TCAN", "local name");
    bbs.cfg.add("ALIAS", "Local Name,Hub Name");
    bbs.cfg.add("ALIAS", "Other Name,Net Name");
    bbs.write_config();
    const std::string two_blocks(200, 'x');
    make_packet(bbs, qwk_message(99, "ALL", "A", "NOT CONFIGURED", two_blocks + "\n") +
                         qwk_message(12, "ALL", "SPAMMER", "REFUSED SENDER", "spam\n") +
                         qwk_message(12, "ALL", "NET NAME", "ALIAS", "kept\n") +
                         qwk_message(12, "ALL", "HUB NAME", "ALIAS THEN TCAN", "refused\n") +
                         qwk_message(20, "ALL", "B", "DELETED", two_blocks + "\n", "deleted yes\n") +
                         qwk_message(20, "ALL", "C", "AFTER", "after\n"));

    run_result r = bbs.run_vesk({"I", "HUB1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    auto general = read_area(bbs.path("areas/general"), true);
    auto local = read_area(bbs.path("areas/local"), false);
    EXPECT_EQ(subjects(general), std::vector<std::string>{"Alias"});
    ASSERT_EQ(general.size(), 1u);
    EXPECT_EQ(general[0].from(), "Other Name");
    EXPECT_EQ(subjects(local), std::vector<std::string>{"After"});
    // The refused sender came right after the unconfigured conference, so
    // its area lookup still names that conference.
    EXPECT_TRUE(same_lines({"You received messages that are not in your configuration! Hub conference:99",
                            "You received messages that are not in your configuration! Hub conference:99",
                            "1 messages processed in conference 0", "1 messages processed in conference 1",
                            "2 messages processed"},
                           import_lines(bbs.log_lines())));
}

TEST(ImportPacket, LongMessagesAreWrittenWhole) {
    bbs_tree bbs;
    two_areas(bbs);
    bbs.write_config();
    std::string lines, stored;
    for (int i = 0; i < 700; ++i) {
        std::string l = "Line " + std::to_string(i) + std::string(54, '.');
        lines += l + "\n";
        stored += l + "\r";
    }
    ASSERT_GT(stored.size(), 2u * 17920u);  // more than two pieces of the read buffer
    make_packet(bbs, qwk_message(20, "ALL", "A", "FIRST", "short\n") + qwk_message(20, "ALL", "B", "LONG", lines) +
                         qwk_message(20, "ALL", "C", "LAST", "short\n"));

    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    auto local = read_area(bbs.path("areas/local"), false);
    ASSERT_EQ(subjects(local), (std::vector<std::string>{"First", "Long", "Last"}));
    EXPECT_EQ(local[1].text, stored_text(stored));
    EXPECT_EQ(local[2].text, stored_text("short\r"));
}

// What a run that met the end of MESSAGES.DAT, or a header it cannot read
// past, leaves behind. damage is the report on the message line and in the
// log ("" for a packet that ended where it should): such a run keeps what it
// stored and its pointers, logs its counts, but ends with exit code 5 so
// that a script does not take the packet as done. Imported again, the same
// packet stores nothing twice, with a duplicate check or without.
struct end_case {
    const char* name;
    std::string packet;
    std::vector<std::string> stored;  // subjects in Local
    std::string damage;
};

void expect_end(const end_case& c, bool checked) {
    SCOPED_TRACE(std::string(c.name) + (checked ? ", duplicate check" : ", no duplicate check"));
    bbs_tree bbs;
    two_areas(bbs);
    if (checked) bbs.cfg.add("CRCMETHOD", "2:1");
    bbs.write_config();
    make_packet(bbs, c.packet);
    run_result r = bbs.run_vesk({"I", "HUB1"});
    EXPECT_EQ(r.exit_code, c.damage.empty() ? 0 : 5);
    EXPECT_EQ(subjects(read_area(bbs.path("areas/local"), false)), c.stored);
    // A message cut short leaves no empty message file behind.
    EXPECT_EQ(bbs.list("areas/local").size(), c.stored.size());
    auto log = bbs.log_lines();
    EXPECT_TRUE(has_line(log, std::to_string(c.stored.size()) + " messages processed"));
    EXPECT_EQ(bbs.read("pnt/HUB1.PNT").size(), 4000u);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), closed);
    screen_dump s = bbs.screen();
    ASSERT_TRUE(s.ok);
    if (c.damage.empty()) {
        EXPECT_EQ(s.row(MESSAGE_ROW).find("Damaged"), std::string::npos);
        return;
    }
    EXPECT_TRUE(has_line(log, c.damage));
    EXPECT_EQ(trimmed(s.text_at(MESSAGE_ROW, 1, 78)), c.damage);
    // The packet stays for the sysop, and what was stored is known to the
    // record of the packet's rest (and to the duplicate check): the same
    // packet again stores nothing twice.
    EXPECT_TRUE(bbs.exists("qwk/HUB1.QWK"));
    r = bbs.run_vesk({"I", "HUB1"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(subjects(read_area(bbs.path("areas/local"), false)), c.stored);
    // Nor does anything of it go back to the hub.
    EXPECT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    EXPECT_TRUE(has_line(bbs.log_lines(), "Nothing to export!"));
}

TEST(ImportPacket, EndOfThePacketCases) {
    const std::string m1 = qwk_message(20, "ALL", "A", "ONE", "one\n");
    const std::string m2 = qwk_message(20, "ALL", "B", "TWO", "two\n");
    const std::string bad_count = "Damaged packet: message 2 at byte 384: bad block count";
    const end_case cases[] = {
        // The last message claims 9 blocks; the file ends after its first text block.
        {"file ends inside a message", m1 + qwk_message(20, "ALL", "B", "CUT", "cut\n", "blocks 9\n"), {"One"},
         "Damaged packet: message 2 at byte 384: the file ends inside it"},
        // No later header can be found behind a count that is not a number
        // of blocks, whether the message would be taken or passed over.
        {"count without digits", m1 + qwk_message(20, "ALL", "B", "DEL", "x\n", "deleted yes\nblocks xx\n") + m2,
         {"One"}, bad_count},
        {"accepted message with count 0", m1 + qwk_message(20, "ALL", "B", "ZERO", "x\n", "blocks 0\n") + m2, {"One"},
         bad_count},
        {"negative count", m1 + qwk_message(20, "ALL", "B", "NEG", "x\n", "blocks -5\n") + m2, {"One"}, bad_count},
        // A skipped message that claims far more blocks than the file holds.
        {"skipped count past the file", m1 + qwk_message(99, "ALL", "B", "HUGE", "x\n", "blocks 999999\n") + m2,
         {"One"}, "Damaged packet: message 2 at byte 384: the file ends inside it"},
        {"accepted count past the file", m1 + qwk_message(20, "ALL", "B", "HUGE", "x\n", "blocks 999999\n") + m2,
         {"One"}, "Damaged packet: message 2 at byte 384: the file ends inside it"},
        {"MESSAGES.DAT of 100 bytes", "truncate 100\n" + m1, {},
         "Damaged packet: MESSAGES.DAT ends inside its first block"},
        {"MESSAGES.DAT of 200 bytes", "truncate 200\n" + m1, {},
         "Damaged packet: message 1 at byte 128: the file ends inside it"},
        {"partial last block", m1 + m2 + "append 41 42 43\n", {"One", "Two"},
         "Damaged packet: message 3 at byte 640: the file ends inside it"},
        // A vote is passed over by its own count, which must be as sound.
        {"vote with count 0", m1 + qwk_message(20, "", "V", "", "", "status vote\nblocks 0\n") + m2, {"One"},
         bad_count},
        {"vote running past the file", m1 + qwk_message(20, "", "V", "", "", "status vote\nblocks 50\n") + m2,
         {"One"}, "Damaged packet: message 2 at byte 384: the file ends inside it"},
        // Filling after the last message is no damage.
        {"trailing block of NULs", m1 + "append " + [] {
             std::string s;
             for (int i = 0; i < 128; ++i) s += "00 ";
             return s;
         }() + "\n",
         {"One"}, ""},
    };
    for (const auto& c : cases)
        for (const bool checked : {true, false}) expect_end(c, checked);
}

TEST(ImportPacket, HostileHeaderBytes) {
    std::string ff128, nul128;
    for (int i = 0; i < 128; ++i) ff128 += "ff ", nul128 += "00 ";
    const std::string after = qwk_message(20, "ALL", "Z", "AFTER", "after\n");
    const std::string bad_count = "Damaged packet: message 1 at byte 128: bad block count";
    struct hostile_case {
        const char* name;
        std::string extra;
        std::vector<std::string> stored;
        std::string damage;
    };
    const hostile_case cases[] = {
        {"hub conference 1100 without net tag", "raw 123 4c 04\nnettag no\n", {"After"}, ""},
        {"hub conference 65535", "raw 123 ff ff\n", {"After"}, ""},
        {"names and subject of NULs", "raw 21 00\nraw 46 00\nraw 71 00\n", {"After"}, ""},
        {"names of 0xFF", "raw 21 ff ff ff ff ff ff\nraw 46 ff ff ff ff ff\nraw 71 ff ff ff ff ff\n", {"After"}, ""},
        {"date and time of 0xFF", "raw 8 ff ff ff ff ff ff ff ff ff ff ff ff ff\n", {"Hostile", "After"}, ""},
        // A whole header of 0xFF or of NULs, the block count included.
        {"whole block 0xFF", "raw 0 " + ff128 + "\n", {}, bad_count},
        {"whole block of NULs", "raw 0 " + nul128 + "\n", {}, bad_count},
    };
    for (const auto& c : cases) {
        const std::string packet = qwk_message(20, "ALL", "A", "HOSTILE", "text\n", c.extra) + after;
        expect_end({c.name, packet, c.stored, c.damage}, true);
    }
}

// Without the net tag, NETFLAGS.DAT or the door's signature a message is
// not networked and is passed over: a sysop must be able to tell that from a
// packet that held nothing. The log and the error stream say so once per hub
// conference, the first time with what makes a conference networked; the
// message line shows it for each message. A number from 256 up has no place
// in the net-status bytes at all.
TEST(ImportPacket, NetStatusDecidesForMessagesWithoutNetTag) {
    // The packet ends in a block of NULs, so the net-status bytes taken from
    // the end of MESSAGES.DAT are all zero.
    std::string nul_block = "append";
    for (int i = 0; i < 128; ++i) nul_block += " 00";
    nul_block += "\n";
    const std::string msg = qwk_message(20, "ALL", "A", "UNTAGGED", "text\n", "nettag no\n") +
                            qwk_message(300, "ALL", "B", "UNTAGGED TOO", "text\n", "nettag no\n") +
                            qwk_message(20, "ALL", "C", "UNTAGGED THREE", "text\n", "nettag no\n");
    const std::string rule =
        "A conference is networked when the packet holds NETFLAGS.DAT, its first block carries the door's signature, "
        "or the message has the '*' net mark; the messages of the others are passed over";
    struct net_case {
        const char* name;
        std::string head;
        std::size_t stored;
    };
    const net_case cases[] = {
        {"no net tag, no flags", "", 0},
        {"door signature", "door\n", 3},
        {"NETFLAGS.DAT", "netflags\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        bbs.add_area("Local", "msg", "areas/local");
        bbs.add_area("Far", "msg", "areas/far");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "20,Local,0");
        bbs.cfg.add("CONFERENCE", "300,Far,0");
        bbs.write_config();
        make_packet(bbs, c.head + msg + nul_block);
        run_result r = bbs.run_vesk({"I", "HUB1"});
        ASSERT_EQ(r.exit_code, 0);
        EXPECT_EQ(read_area(bbs.path("areas/local"), false).size() + read_area(bbs.path("areas/far"), false).size(),
                  c.stored);
        std::vector<std::string> told;
        for (const auto& l : import_lines(bbs.log_lines()))
            if (l.find("NetStatus") != l.npos || l.find("networked") != l.npos) told.push_back(l);
        const std::vector<std::string> want =
            c.stored == 0 ? std::vector<std::string>{"No NetStatus! Hub conference:20", rule,
                                                     "No NetStatus! Hub conference:300"}
                          : std::vector<std::string>{};
        EXPECT_TRUE(same_lines(want, told));
        std::string err;
        for (const auto& l : want) err += "vesk: " + l + "\n";
        EXPECT_EQ(r.err, err);
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.row(MESSAGE_ROW).find("No NetStatus!") != std::string::npos, c.stored == 0);
    }
}

}  // namespace
