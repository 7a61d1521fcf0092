// Several waiting packets in one import: HUB1.QWK and HUB1.QW0 ... QW9, in
// any case, taken oldest first under one lock, each reported on its own; a
// damaged one stops the run there and the later ones wait; a .QW? packet
// imported whole moves aside, the .QWK stays for the batch file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

// One waiting file: its name in qwk/, the subject of its one message ("" for
// an empty file, "!" for a file that is no archive), its age in minutes.
struct waiting {
    std::string name;
    std::string subject;
    int minutes_old;
};

void put_packets(bbs_tree& bbs, const std::vector<waiting>& files) {
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const waiting& w : files) {
        const std::string path = "qwk/" + w.name;
        if (w.subject.empty()) bbs.write(path, "");
        else if (w.subject == "!") bbs.write(path, "not an archive at all");
        else make_packet(bbs, qwk_message(12, "ALL", "HUB", w.subject, "Text of " + w.subject + "\n"), path);
        std::filesystem::last_write_time(bbs.path(path), now - std::chrono::minutes(w.minutes_old));
    }
}

// The log lines that start with one of heads, or are a packet's total.
std::vector<std::string> lines_starting(const std::vector<std::string>& log, const std::vector<std::string>& heads) {
    std::vector<std::string> out;
    for (const auto& l : log) {
        bool taken = l == "1 messages processed";
        for (const auto& h : heads) taken = taken || l.rfind(h, 0) == 0;
        if (taken) out.push_back(l);
    }
    return out;
}

const std::vector<std::string> cycle_lines = {"Importing packet", "Packet ", "Passing over", "Damaged packet"};

TEST(ImportPackets, EachWaitingPacketInTurn) {
    struct packets_case {
        const char* name;
        std::vector<waiting> files;
        int exit_code;
        std::vector<std::string> stored;    // subjects in the area, in order
        std::vector<std::string> left;      // qwk/ afterwards
        std::vector<std::string> log;       // lines of the cycle
    };
    const packets_case cases[] = {
        {"oldest first, any case",
         {{"HUB1.QW0", "Second", 20}, {"hub1.qw1", "Third", 10}, {"HUB1.QWK", "First", 30}},
         0,
         {"First", "Second", "Third"},
         {"HUB1.QW0.done", "HUB1.QWK", "hub1.qw1.done"},
         {}},
        {"a tie goes by the name",
         {{"HUB1.QWK", "Qwk", 5}, {"HUB1.QW1", "One", 5}, {"HUB1.QW0", "Zero", 5}},
         0,
         {"Zero", "One", "Qwk"},
         {"HUB1.QW0.done", "HUB1.QW1.done", "HUB1.QWK"},
         {"Importing packet 1 of 3: HUB1.QW0", "1 messages processed", "Packet HUB1.QW0 imported whole, moved to HUB1.QW0.done",
          "Importing packet 2 of 3: HUB1.QW1", "1 messages processed", "Packet HUB1.QW1 imported whole, moved to HUB1.QW1.done",
          "Importing packet 3 of 3: HUB1.QWK", "1 messages processed", "Packet HUB1.QWK imported whole"}},
        {"a damaged packet stops the run, the later ones wait",
         {{"HUB1.QWK", "First", 30}, {"HUB1.QW0", "!", 20}, {"HUB1.QW1", "Third", 10}},
         5,
         {"First"},
         {"HUB1.QW0", "HUB1.QW1", "HUB1.QWK"},
         {"Importing packet 1 of 3: HUB1.QWK", "1 messages processed", "Packet HUB1.QWK imported whole",
          "Importing packet 2 of 3: HUB1.QW0"}},
        {"an empty file is passed over",
         {{"HUB1.QWK", "First", 30}, {"HUB1.QW0", "", 20}},
         0,
         {"First"},
         {"HUB1.QW0", "HUB1.QWK"},
         {"Passing over the empty file HUB1.QW0", "1 messages processed"}},
        {"a lone .QW? packet moves aside, beside a name that is taken",
         {{"HUB1.QW3", "Lone", 5}, {"HUB1.QW3.done", "Older", 50}},
         0,
         {"Lone"},
         {"HUB1.QW3-1.done", "HUB1.QW3.done"},
         {"Importing packet 1 of 1: HUB1.QW3", "1 messages processed",
          "Packet HUB1.QW3 imported whole, moved to HUB1.QW3-1.done"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        two_areas(bbs);
        bbs.write_config();
        put_packets(bbs, c.files);
        run_result r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)), c.stored);
        EXPECT_EQ(bbs.list("qwk"), c.left);
        if (!c.log.empty()) {
            std::vector<std::string> got = lines_starting(bbs.log_lines(), cycle_lines);
            if (c.exit_code == 5) got.resize(std::min(got.size(), c.log.size()));
            EXPECT_TRUE(same_lines(c.log, got));
        }
    }
}

// The packets after a damaged one are imported by the next run, once the
// damaged one is set aside (as the README's poll script does); what the
// first run stored is not stored again.
TEST(ImportPackets, ThePacketsAfterADamagedOneComeNext) {
    bbs_tree bbs;
    two_areas(bbs);
    bbs.write_config();
    put_packets(bbs, {{"HUB1.QW0", "First", 30}, {"HUB1.QW1", "!", 20}, {"HUB1.QW2", "Third", 10}});
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 5);
    std::filesystem::rename(bbs.path("qwk/HUB1.QW1"), bbs.path("qwk/HUB1.bad"));
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)), (std::vector<std::string>{"First", "Third"}));
    EXPECT_EQ(bbs.list("qwk"), (std::vector<std::string>{"HUB1.QW0.done", "HUB1.QW2.done", "HUB1.bad"}));
}

// A later packet not stored whole leaves its rest for its next import, and
// a packet before it in that run (the .QWK, which a batch file keeps after
// a failed run) neither drops nor takes the record: the later packet then
// stores only what is missing, also in an area without a duplicate check.
TEST(ImportPackets, TheRestOfALaterPacketWaitsForIt) {
    bbs_tree bbs;
    two_areas(bbs);
    bbs.write_config();
    put_packets(bbs, {{"HUB1.QWK", "First", 30}});
    const auto now = std::filesystem::file_time_type::clock::now();
    make_packet(bbs, qwk_message(12, "ALL", "HUB", "Second", "Text.\n") + qwk_message(20, "ALL", "HUB", "Local", "Text.\n"),
                "qwk/HUB1.QW0");
    std::filesystem::last_write_time(bbs.path("qwk/HUB1.QW0"), now - std::chrono::minutes(20));
    bbs.write("areas/local", "a file where the area's folder should be");
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 6);
    std::filesystem::remove(bbs.path("areas/local"));
    run_result r = bbs.run_vesk({"I", "HUB1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("another packet"), std::string::npos) << r.err;
    EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)),
              (std::vector<std::string>{"First", "Second", "First"}));
    EXPECT_EQ(subjects(read_area(bbs.path("areas/local"), false)), std::vector<std::string>{"Local"});
    EXPECT_TRUE(has_line(bbs.log_lines(), "Importing the rest of the packet: 1 messages an earlier run did not store"));
    EXPECT_FALSE(bbs.exists("pnt/HUB1.RST"));
}

// A packet stored whole whose pointers cannot be saved (exit code 3) is
// done all the same: moved aside, so that the next run does not store it
// again; the packets after it wait.
TEST(ImportPackets, APacketStoredWholeIsDoneWhenItsPointersCannotBeSaved) {
    bbs_tree bbs;
    two_areas(bbs);
    bbs.write_config();
    put_packets(bbs, {{"HUB1.QW0", "First", 30}, {"HUB1.QW1", "Second", 20}});
    bbs.make_dir("pnt/HUB1.PN$");  // where the pointer file is written first
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 3);
    EXPECT_EQ(bbs.list("qwk"), (std::vector<std::string>{"HUB1.QW0.done", "HUB1.QW1"}));
    std::filesystem::remove(bbs.path("pnt/HUB1.PN$"));
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(bbs.list("qwk"), (std::vector<std::string>{"HUB1.QW0.done", "HUB1.QW1.done"}));
}

// A .QW? packet imported whole that cannot be moved aside (QWKDIR not
// writable: here its rename fails) stays under its name for the next
// import: the run says so and ends with exit code 3, not as a success, and
// the packet after it waits.
TEST(ImportPackets, APacketThatCannotBeMovedAsideIsAFailure) {
    bool met = false;
    for (int n = 1; n <= 30 && !met; ++n) {
        bbs_tree bbs;
        two_areas(bbs);
        bbs.write_config();
        put_packets(bbs, {{"HUB1.QW0", "First", 20}, {"HUB1.QW1", "Second", 10}});
        bbs.env["VESK_FAULT"] = "rename:" + std::to_string(n) + ":EACCES";
        run_result r = bbs.run_vesk({"I", "HUB1"});
        for (const auto& l : bbs.log_lines()) met = met || l.rfind("Error moving packet", 0) == 0;
        if (!met) continue;
        SCOPED_TRACE("rename " + std::to_string(n));
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find("HUB1.QW0.done: Permission denied; the next import takes it again"), std::string::npos)
            << r.err;
        EXPECT_EQ(bbs.list("qwk"), (std::vector<std::string>{"HUB1.QW0", "HUB1.QW1"}));
        EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)), std::vector<std::string>{"First"});
    }
    EXPECT_TRUE(met) << "no rename of the run moved the packet";
}

// A hundred packets (the names in every case) are a hundred cycles, each
// with its counts, in order.
TEST(ImportPackets, AHundredWaitingPackets) {
    bbs_tree bbs;
    two_areas(bbs);
    bbs.write_config();
    std::vector<waiting> files;
    std::vector<std::string> want;
    for (int i = 0; i < 100; ++i) {
        // Ten names, each in ten spellings: a bit of i/10 lowers a letter.
        std::string name = "HUB1.QW" + std::to_string(i % 10);
        const int spelling = i / 10;
        for (int b = 0; b < 4; ++b)
            if (spelling & (1 << b)) name[b == 3 ? 5 : b] = static_cast<char>(name[b == 3 ? 5 : b] + 32);
        if (spelling >= 8) name[6] = 'w';
        files.push_back({name, "Packet " + std::to_string(i), 200 - i});
        want.push_back("Packet " + std::to_string(i));
    }
    put_packets(bbs, files);
    run_result r = bbs.run_vesk({"I", "HUB1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)), want);
    const auto log = bbs.log_lines();
    std::vector<std::string> cycles;
    for (int i = 0; i < 100; ++i) {
        cycles.push_back("Importing packet " + std::to_string(i + 1) + " of 100: " + files[i].name);
        cycles.push_back("1 messages processed");
    }
    EXPECT_TRUE(same_lines(cycles, lines_starting(log, {"Importing packet"})));
    for (const std::string& f : bbs.list("qwk")) EXPECT_TRUE(f.ends_with(".done")) << f;
}

}  // namespace
