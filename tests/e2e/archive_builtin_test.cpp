// The built-in archives from end to end: a hub with neither EXTRACT nor
// COMPRESS set, run with zip and unzip nowhere on PATH, stores the same
// bytes and sends the same replies as one with vesk-unzip and zip; and an
// export with APPEND, stopped at any step of its packing, leaves the old
// reply packet or the whole new one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reliability.h"
#include "support/reply_fixture.h"

namespace {

constexpr int KILLED = 128 + 9;
constexpr int MAX_POINTS = 200;  // far more stopping points than an export has

// General (Squish, hub conference 12, tag slot 1) and Local (*.MSG, hub
// conference 20), both with the duplicate check; built-in archives unless
// external is set.
void hub_bbs(bbs_tree& bbs, bool external, const char* qwke) {
    two_areas(bbs);
    bbs.cfg.set("HOSTTAG1", "Hub Net");
    bbs.cfg.set("YOURTAG1", "My Board");
    bbs.cfg.set("CRCMETHOD", "2:0,1");
    bbs.cfg.set("QWKE", qwke);
    bbs.cfg.set("APPEND", "Y");
    if (!external) {
        bbs.cfg.remove("EXTRACT");
        bbs.cfg.remove("COMPRESS");
    }
    bbs.write_config();
}

// vesk's runs then find nothing to start along PATH: no archiver, no shell.
void empty_path(bbs_tree& bbs) {
    bbs.make_dir("empty-path");
    bbs.env["PATH"] = bbs.path("empty-path");
}

const std::string PACKET =
    qwk_message(12, "ALL", "ANN", "HUB ONE", std::string(3000, 'a') + "\nsecond line\n") +
    qwk_message(20, "SYSOP", "BEN", "HUB TWO", "short\n") +
    qwk_message(12, "ALL", "CAT", "HUB THREE", "three\n",
                "kludge Subject: The third message, with a subject longer than the header holds\n"
                "headers\nUtf8 = true\nSender: Catherine Longname-Of-The-Hub\nMessage-ID: <3.x@hub>\n.\n");

std::vector<bbs_message> local_posts(const std::string& word) {
    bbs_message a, b;
    a.subj = word + " general";
    a.from = "A Local Writer With A Long Name";
    a.text = "Line one\rLine two " + std::string(200, 'w') + "\r";
    b.subj = word + " local";
    return {a, b};
}

// Everything a run leaves that a sysop or the hub would see: the bases and
// CRC files byte for byte, the pointer file, and the members of the reply
// packet as they unpack.
std::map<std::string, std::string> outcome(const bbs_tree& bbs) {
    std::map<std::string, std::string> out = files_under(bbs, "areas");
    out["pnt/HUB1.PNT"] = bbs.read("pnt/HUB1.PNT");
    for (const std::string& m : zip_members(bbs.path("rep/HUB1.REP")))
        out["rep/HUB1.REP:" + m] = unzip_member(bbs.path("rep/HUB1.REP"), m);
    return out;
}

TEST(ArchiveBuiltin, SameBasesAndRepliesAsWithZipAndUnzip) {
    for (const char* qwke : {"N", "Y"}) {
        SCOPED_TRACE(std::string("QWKE=") + qwke);
        bbs_tree external, builtin;
        hub_bbs(external, true, qwke);
        hub_bbs(builtin, false, qwke);
        for (bbs_tree* bbs : {&external, &builtin}) make_packet(*bbs, PACKET);
        empty_path(builtin);
        for (bbs_tree* bbs : {&external, &builtin}) {
            ASSERT_TRUE(ended_cleanly(*bbs, bbs->run_vesk({"I", "HUB1"}))) << bbs->log();
            EXPECT_TRUE(has_line(bbs->log_lines(), "3 messages processed"));
            EXPECT_FALSE(bbs->exists("$temp$"));
            // Two exports with APPEND: the second adds to the first's packet.
            for (const char* word : {"First", "Second"}) {
                post_messages(bbs->path("areas/general"), true, {local_posts(word)[0]});
                post_messages(bbs->path("areas/local"), false, {local_posts(word)[1]});
                ASSERT_TRUE(ended_cleanly(*bbs, bbs->run_vesk({"E", "HUB1"}))) << bbs->log();
            }
        }
        EXPECT_EQ(reply_subjects(builtin.path("rep/HUB1.REP")),
                  (std::vector<std::string>{"First general", "First local", "Second general", "Second local"}));
        const auto want = outcome(external), got = outcome(builtin);
        std::vector<std::string> names, differing;
        for (const auto& [name, bytes] : want) names.push_back(name);
        for (const auto& [name, bytes] : got)
            if (!want.count(name) || want.at(name) != bytes) differing.push_back(name);
        for (const auto& [name, bytes] : want)
            if (!got.count(name)) differing.push_back(name);
        EXPECT_TRUE(differing.empty()) << "differing: " << testing::PrintToString(differing);
        EXPECT_GE(names.size(), 8u) << testing::PrintToString(names);
        EXPECT_EQ(builtin.list("rep"), (std::vector<std::string>{"HUB1.REP"}));
    }
}

// A packet that would take more than half of what TEMPDIR's disk has free
// is not unpacked: the run says the disk is full, and the disk keeps its
// room. With room enough the same packet imports.
TEST(ArchiveBuiltin, AnUnpackingNeverFillsTheDisk) {
    if (!scoped_mounts::can_mount()) GTEST_SKIP() << "mounting a small tmpfs needs root (and a host that allows mounts)";
    for (const std::size_t disk : {std::size_t{256} << 10, std::size_t{2} << 20}) {
        SCOPED_TRACE(disk);
        bbs_tree bbs;
        scoped_mounts mounts;
        ASSERT_TRUE(mounts.tmpfs(bbs.path("small"), disk));
        hub_bbs(bbs, false, "N");
        bbs.cfg.set("TEMPDIR", bbs.path("small/work"));
        bbs.write_config();
        // Some 190 KB of MESSAGES.DAT, packed to a few.
        make_packet(bbs, qwk_message(12, "ALL", "ANN", "BIG", std::string(190000, 'b') + "\n"));
        const run_result r = bbs.run_vesk({"I", "HUB1"});
        const auto log = bbs.log_lines();
        const std::vector<stored_message> stored = read_area(bbs.path("areas/general"), true);
        EXPECT_TRUE(ended_cleanly(bbs, r));
        if (disk < (1u << 20)) {
            EXPECT_TRUE(has_line(log, "Error uncompressing packet:" + bbs.path("qwk") + "/HUB1.QWK. Disk full?"))
                << testing::PrintToString(log);
            EXPECT_TRUE(stored.empty());
        } else {
            EXPECT_TRUE(has_line(log, "1 messages processed")) << testing::PrintToString(log);
            EXPECT_EQ(stored.size(), 1u);
        }
        EXPECT_FALSE(bbs.exists("small/work"));
    }
}

TEST(ArchiveBuiltin, AppendStoppedAtEveryStepLeavesTheOldPacketOrTheNewWhole) {
    bbs_tree bbs;
    hub_bbs(bbs, false, "Y");
    empty_path(bbs);
    post_messages(bbs.path("areas/general"), true, {local_posts("Old")[0]});
    ASSERT_TRUE(ended_cleanly(bbs, bbs.run_vesk({"E", "HUB1"})));
    // The waiting packet also holds a file of the door's own, which every
    // packing keeps byte for byte.
    const std::string door_file = "AREA 12 D\r\nRESET 20 5\r\n";
    bbs.write("todoor.ext", door_file);
    ASSERT_EQ(run_program("/usr/bin/zip", {"-j", "-q", bbs.path("rep/HUB1.REP"), bbs.path("todoor.ext")}, bbs.root(),
                          bbs.env)
                  .exit_code,
              0);
    const std::string old_packet = bbs.read("rep/HUB1.REP");
    post_messages(bbs.path("areas/local"), false, {local_posts("New")[1]});
    bbs_snapshot prepared;
    prepared.save(bbs);

    ASSERT_TRUE(ended_cleanly(bbs, bbs.run_vesk({"E", "HUB1"})));
    const std::vector<std::string> both = {"Old general", "New local"};
    ASSERT_EQ(reply_subjects(bbs.path("rep/HUB1.REP")), both);
    ASSERT_EQ(zip_members(bbs.path("rep/HUB1.REP")),
              (std::vector<std::string>{"HUB1.MSG", "HEADERS.DAT", "todoor.ext"}));
    const std::string new_headers = unzip_member(bbs.path("rep/HUB1.REP"), "HEADERS.DAT");

    auto whole_new_packet = [&]() {
        EXPECT_EQ(reply_subjects(bbs.path("rep/HUB1.REP")), both);
        EXPECT_EQ(unzip_member(bbs.path("rep/HUB1.REP"), "HEADERS.DAT"), new_headers);
        EXPECT_EQ(unzip_member(bbs.path("rep/HUB1.REP"), "todoor.ext"), door_file);
    };
    auto check_stop = [&]() {
        if (bbs.read("rep/HUB1.REP") != old_packet) whole_new_packet();
        // A rerun packs again over whatever the stop left, and the packet
        // is whole again: the old replies first.
        ASSERT_TRUE(ended_cleanly(bbs, bbs.run_vesk({"E", "HUB1"})));
        EXPECT_EQ(bbs.list("rep"), (std::vector<std::string>{"HUB1.REP"}));
        const std::vector<std::string> now = reply_subjects(bbs.path("rep/HUB1.REP"));
        ASSERT_GE(now.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(now.begin(), now.begin() + 2), both);
        EXPECT_EQ(unzip_member(bbs.path("rep/HUB1.REP"), "todoor.ext"), door_file);
    };

    for (const char* kind : {"write", "rename", "create"}) {
        int n = 1;
        for (; n <= MAX_POINTS; ++n) {
            SCOPED_TRACE(std::string("killed before ") + kind + " " + std::to_string(n));
            prepared.restore(bbs);
            const run_result r =
                run_with_fault(bbs, {"E", "HUB1"}, std::string(kind) + ":" + std::to_string(n) + ":KILL");
            if (r.exit_code != KILLED) {
                EXPECT_TRUE(ended_cleanly(bbs, r));
                whole_new_packet();
                break;
            }
            check_stop();
        }
        EXPECT_GT(n, 1) << kind;
        EXPECT_LE(n, MAX_POINTS) << kind;
        // The same operations failing instead: the run reports it and the
        // old packet stays.
        for (int k = 1; k < n; ++k) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(k) + " fails");
            prepared.restore(bbs);
            const std::string error = kind == std::string("rename") ? "EACCES" : "ENOSPC";
            const run_result r =
                run_with_fault(bbs, {"E", "HUB1"}, std::string(kind) + ":" + std::to_string(k) + ":" + error);
            EXPECT_TRUE(ended_after_failure(bbs, r));
            check_stop();
        }
    }
}

}  // namespace
