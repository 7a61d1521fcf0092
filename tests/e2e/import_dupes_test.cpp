// Duplicate detection from end to end: the CRC file beside the area (or in
// CRCDIR), duplicates across runs and within a packet, the rebuild of a
// missing or damaged file from the messages already stored, and faults of
// the file that must never cost a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"
#include "import/crc_file.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

constexpr int COUNTS_ROW = 12;

void one_area(bbs_tree& bbs, const std::string& crcmethod) {
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,0");
    bbs.cfg.add("CONFERENCE", "20,Local,0");
    if (!crcmethod.empty()) bbs.cfg.add("CRCMETHOD", crcmethod);
    bbs.write_config();
}

std::vector<std::string> dupe_lines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const auto& l : log)
        if (l == "Duplicate message found" || l.rfind("Conference ", 0) == 0 || l.rfind("Rebuilding", 0) == 0 ||
            l.rfind("Error on CRC", 0) == 0)
            out.push_back(l);
    return out;
}

crc_entries crc_file_entries(const bbs_tree& bbs, const std::string& rel) {
    std::string bytes = bbs.read(rel);
    crc_entries e;
    std::vector<std::uint8_t> b(bytes.begin(), bytes.end());
    EXPECT_EQ(decode_crc_file(b, static_cast<long>(b.size()), e), crc_file_status::ok) << rel;
    return e;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

const std::string hello = qwk_message(12, "ALL", "JOHN SMITH", "HELLO", "Hello all\n--- Reader\n");
const std::string hello_bob = qwk_message(12, "BOB", "JOHN SMITH", "HELLO", "Hello all\n--- Reader\n");

TEST(ImportDupes, SecondRunOfTheSamePacketDropsEverything) {
    for (const char* method : {"1:0", "2:0"}) {
        SCOPED_TRACE(method);
        bbs_tree bbs;
        one_area(bbs, method);
        make_packet(bbs, hello + hello_bob);  // same text to another addressee: no duplicate

        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        ASSERT_EQ(read_area(bbs.path("areas/general"), true).size(), 2u);
        const std::string pointers = bbs.read("pnt/HUB1.PNT");
        EXPECT_EQ(crc_file_entries(bbs, "areas/general.CRC").size(), 2u);
        EXPECT_TRUE(same_lines({"Rebuilding CRC file - General Conference"}, dupe_lines(bbs.log_lines())));

        bbs.write("vesk.log", "");
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), 2u);
        EXPECT_TRUE(same_lines({"Duplicate message found", "Conference 0, To: All, Subject: Hello",
                                "Duplicate message found", "Conference 0, To: Bob, Subject: Hello"},
                               dupe_lines(bbs.log_lines())));
        EXPECT_TRUE(has_line(bbs.log_lines(), "0 messages processed"));
        EXPECT_EQ(trimmed(bbs.screen().text_at(COUNTS_ROW, 20, 20)), "2/0");
        EXPECT_EQ(bbs.read("pnt/HUB1.PNT"), pointers);
        EXPECT_EQ(crc_file_entries(bbs, "areas/general.CRC").size(), 2u);
    }
}

TEST(ImportDupes, DuplicateLeavesNoTraceInAMsgArea) {
    bbs_tree bbs;
    one_area(bbs, "1:1");
    const std::string m = qwk_message(20, "ALL", "A", "ONE", "one\n");
    make_packet(bbs, m + m + m);
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_EQ(read_area(bbs.path("areas/local"), false).size(), 1u);
    EXPECT_EQ(bbs.list("areas/local"), std::vector<std::string>{"1.msg"});  // no empty files for the duplicates
    EXPECT_EQ(bbs.list("areas"), (std::vector<std::string>{"local", "local.CRC"}));
}

TEST(ImportDupes, WhatCountsAsTheSameMessage) {
    struct same_case {
        const char* name;
        std::string second;
        bool duplicate;
    };
    // The hashed text ends before the character that precedes "\r---\r".
    const std::string text = "Hello all\n---\nsig\n";
    const same_case cases[] = {
        {"the same text", qwk_message(12, "ALL", "X", "OTHER", text), true},
        {"differs only after the tear line", qwk_message(12, "ALL", "X", "OTHER", "Hello all\n---\nother sig\n"), true},
        {"differs just before the tear line", qwk_message(12, "ALL", "X", "OTHER", "Hello alX\n---\nsig\n"), true},
        {"addressee in another case", qwk_message(12, "all", "X", "OTHER", text), true},
        {"another addressee", qwk_message(12, "EVE", "X", "OTHER", text), false},
        {"another text", qwk_message(12, "ALL", "X", "OTHER", "Hello you\n---\nsig\n"), false},
        {"tear line with text after the dashes", qwk_message(12, "ALL", "X", "OTHER", "Hello all\n--- x\nsig\n"), false},
        {"another conference", qwk_message(20, "ALL", "X", "OTHER", text), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        one_area(bbs, "1:0,1");
        make_packet(bbs, qwk_message(12, "ALL", "JOHN SMITH", "HELLO", text) + c.second);
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        std::size_t stored =
            read_area(bbs.path("areas/general"), true).size() + read_area(bbs.path("areas/local"), false).size();
        EXPECT_EQ(stored, c.duplicate ? 1u : 2u);
        EXPECT_EQ(has_line(bbs.log_lines(), "Duplicate message found"), c.duplicate);
    }
}

TEST(ImportDupes, MissingOrDamagedFileIsRebuiltFromTheArea) {
    struct rebuild_case {
        const char* name;
        std::string crcdir;          // "" for beside the area
        std::string file;            // where the CRC file lives
        std::string damage;          // written there before the second run; "-" removes it
    };
    const rebuild_case cases[] = {
        {"missing beside the area", "", "areas/general.CRC", "-"},
        {"101 bytes beside the area", "", "areas/general.CRC", std::string(101, 'x')},
        {"count above what the file holds", "", "areas/general.CRC", std::string("\x05\0\0\0", 4) + std::string(12, 'y')},
        {"more than 100,000 entries", "", "areas/general.CRC", std::string("\xA1\x86\x01\0", 4)},
        {"missing in CRCDIR", "dup", "dup/general.CRC", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        if (!c.crcdir.empty()) {
            bbs.make_dir(c.crcdir);
            bbs.cfg.set("CRCDIR", bbs.path(c.crcdir));
        }
        // First run without a duplicate check: the area holds the message.
        one_area(bbs, "");
        make_packet(bbs, hello);
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        if (c.damage != "-") bbs.write(c.file, c.damage);

        bbs.cfg.add("CRCMETHOD", "2:0");
        bbs.write_config();
        bbs.write("vesk.log", "");
        make_packet(bbs, hello + qwk_message(12, "ALL", "NEW", "NEW", "New text\n"));
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);

        EXPECT_TRUE(same_lines({"Rebuilding CRC file - General Conference", "Duplicate message found",
                                "Conference 0, To: All, Subject: Hello"},
                               dupe_lines(bbs.log_lines())));
        auto msgs = read_area(bbs.path("areas/general"), true);
        ASSERT_EQ(msgs.size(), 2u);
        crc_entries e = crc_file_entries(bbs, c.file);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e.msg_number, (std::vector<std::uint32_t>{1, 0}));  // rebuilt entry, then the new one
    }
}

TEST(ImportDupes, FullTableDropsTheOldestEntry) {
    bbs_tree bbs;
    one_area(bbs, "1:0");
    crc_entries full;
    for (std::uint32_t i = 0; i < 3000; ++i) full.push_back(0x10000 + i, i + 1, 0x20000 + i);
    auto bytes = encode_crc_file(full);
    bbs.write("areas/general.CRC", std::string(bytes.begin(), bytes.end()));
    make_packet(bbs, hello);
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);

    EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), 1u);
    EXPECT_EQ(bbs.read("areas/general.CRC").size(), 36004u);
    crc_entries e = crc_file_entries(bbs, "areas/general.CRC");
    ASSERT_EQ(e.size(), 3000u);
    EXPECT_EQ(e.text_crc.front(), 0x10001u);
    EXPECT_EQ(e.msg_number.back(), 0u);
}

// The duplicate window: a hub that sends a packet again. With the default
// window of 3000 entries a resent packet of 10,000 messages of one area is
// stored whole a second time (each message it stores again pushes out one
// that comes later); with CRCKEEP=10000 nothing is.
TEST(ImportDupes, AResentPacketIsCaughtWhenItFitsTheWindow) {
    std::string packet;
    for (int i = 0; i < 10000; ++i)
        packet += qwk_message(12, "ALL", "SENDER", "MESSAGE " + std::to_string(i), "Text " + std::to_string(i) + "\n");
    struct window_case {
        const char* crckeep;  // "" for the default
        std::size_t stored_again;
        std::size_t entries;
    };
    const window_case cases[] = {{"", 10000, 3000}, {"10000", 0, 10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crckeep);
        bbs_tree bbs;
        if (*c.crckeep) bbs.cfg.set("CRCKEEP", c.crckeep);
        one_area(bbs, "2:0");
        make_packet(bbs, packet);
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        ASSERT_EQ(read_area(bbs.path("areas/general"), true).size(), 10000u);
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), 10000u + c.stored_again);
        EXPECT_EQ(crc_file_entries(bbs, "areas/general.CRC").size(), c.entries);
    }
}

TEST(ImportDupes, FaultOfTheCrcFileKeepsTheMessage) {
    bbs_tree bbs;
    bbs.cfg.set("CRCDIR", bbs.path("no/such/dir"));
    one_area(bbs, "1:0");
    make_packet(bbs, hello + hello);
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    // Without a usable file nothing counts as a duplicate: both are written.
    EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), 2u);
    EXPECT_TRUE(same_lines({"Error on CRC file: No such file or directory", "Error on CRC file: No such file or directory"},
                           dupe_lines(bbs.log_lines())));
}

// Three areas, each with its own method (CRC-32, CRC-16, and 5, no method,
// whose line vesk refuses rather than let the To name alone decide), the
// first holding messages before (its file is built from them), the second
// with a damaged file; then two runs whose packets alternate between the
// areas and hold duplicates within a packet and across the runs.
void three_method_bbs(bbs_tree& bbs) {
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Local", "msg", "areas/local");
    bbs.add_area("Third", "squish", "areas/third");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,0");
    bbs.cfg.add("CONFERENCE", "20,Local,0");
    bbs.cfg.add("CONFERENCE", "30,Third,0");
    bbs.cfg.add("CRCMETHOD", "2:0");
    bbs.cfg.add("CRCMETHOD", "1:1");
    bbs.cfg.add("CRCMETHOD", "5:2");
    bbs.write_config();
    std::vector<bbs_message> seeds(3);
    for (int i = 0; i < 3; ++i) seeds[i].text = "Seed " + std::to_string(i) + "\r";
    seeds[1].to = "Sysop";
    post_messages(bbs.path("areas/general"), true, seeds);
    bbs.write("areas/local.CRC", "damaged");
}

const std::string crc_run_packets[] = {
    qwk_message(12, "ALL", "A", "G ONE", "General one\n") + qwk_message(20, "ALL", "B", "L ONE", "Local one\n") +
        qwk_message(12, "ALL", "C", "G TWO", "General two\n--- tear\n") +
        qwk_message(30, "ALL", "D", "T ONE", "Third one\n") + qwk_message(20, "ALL", "E", "L ONE AGAIN", "Local one\n") +
        qwk_message(20, "ALL", "F", "L TWO", "Local two\n") + qwk_message(12, "BOB", "G", "G ONE BOB", "General one\n") +
        qwk_message(30, "ALL", "H", "T TO ALL", "Other text, same addressee\n") +
        qwk_message(30, "EVE", "I", "T EVE", "Third to Eve\n"),
    qwk_message(12, "ALL", "A", "G ONE", "General one\n") + qwk_message(12, "ALL", "J", "G THREE", "General three\n") +
        qwk_message(20, "ALL", "K", "L THREE", "Local three\n") + qwk_message(30, "DAN", "L", "T DAN", "Third to Dan\n") +
        qwk_message(20, "ALL", "F", "L TWO", "Local two\n"),
};
const char* const crc_run_files[] = {"general.CRC", "local.CRC"};

// After every run the CRC files hold exactly the bytes that rewriting them
// for every stored message left. The fixtures were written by the program as
// it was when it did that rewrite: this test, built from that version, run
// with VESK_MAKE_CRC_FIXTURES set to a directory, writes them there.
TEST(ImportDupes, CrcFilesHoldTheBytesOfARewriteForEveryMessage) {
    const char* make_into = std::getenv("VESK_MAKE_CRC_FIXTURES");
    const std::string fixtures = std::string(VESK_FIXTURES_DIR) + "/crc/";
    bbs_tree bbs;
    three_method_bbs(bbs);
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE("run " + std::to_string(r + 1));
        make_packet(bbs, crc_run_packets[r]);
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        for (const char* f : crc_run_files) {
            const std::string name = "run" + std::to_string(r + 1) + "." + f;
            const std::string bytes = bbs.read(std::string("areas/") + f);
            if (make_into) {
                bbs.write(std::string(make_into) + "/" + name, bytes);
                continue;
            }
            EXPECT_EQ(bytes, bbs.read(fixtures + name)) << name;
            EXPECT_FALSE(bytes.empty()) << name;
        }
    }
    // The third area has no check: every message to a name seen before is
    // stored all the same, and no CRC file is made.
    EXPECT_EQ(subjects(read_area(bbs.path("areas/third"), true)),
              (std::vector<std::string>{"T One", "T To All", "T Eve", "T Dan"}));
    EXPECT_FALSE(bbs.exists("areas/third.CRC"));
}

// A duplicate needs no area, yet an area that cannot be opened is reported,
// once with its reason, with or without a duplicate check, and none of its
// messages counts as stored, duplicates or not: the packet must come again.
// The messages after them are stored.
TEST(ImportDupes, AnAreaThatCannotBeOpenedKeepsItsMessagesForTheNextImport) {
    struct area_case {
        const char* name;
        const char* crcmethod;  // "" for none
        bool crc_file_holds_them;
    };
    const area_case cases[] = {
        {"no duplicate check", "", false},
        {"duplicate check, no CRC file", "2:1", false},
        {"duplicate check, the CRC file holds every message", "2:1", true},
    };
    const std::string local = qwk_message(20, "ALL", "A", "ONE", "one\n") + qwk_message(20, "ALL", "B", "TWO", "two\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        bbs.make_dir("dup");
        bbs.cfg.set("CRCDIR", bbs.path("dup"));
        one_area(bbs, c.crcmethod);
        if (c.crc_file_holds_them) {
            make_packet(bbs, local);
            ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
            ASSERT_EQ(crc_file_entries(bbs, "dup/local.CRC").size(), 2u);
            bbs.write("vesk.log", "");
        }
        // The *.MSG area's directory cannot be made: a file is in its way.
        std::error_code ec;
        std::filesystem::remove_all(bbs.path("areas/local"), ec);
        bbs.write("areas/local", "a file where the area's directory goes");
        make_packet(bbs, local + hello);
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 6);
        std::vector<std::string> reports;
        for (const auto& l : bbs.log_lines())
            if (l.rfind("Could not open area", 0) == 0 || l.rfind("Duplicate", 0) == 0 || l.find("not stored") != l.npos)
                reports.push_back(l);
        EXPECT_TRUE(same_lines({"Could not open area " + bbs.path("areas/local"),
                                "Conference 1 (Local) not stored: No such file or directory",
                                "2 messages not stored in conference 1 (Local)",
                                "The packet is not stored whole: 2 messages missing; the next import of it stores them"},
                               reports));
        EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), 1u);
        EXPECT_FALSE(has_line(bbs.log_lines(), "1 messages processed"));
    }
}

}  // namespace
