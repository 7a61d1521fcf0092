// A full disk and files that cannot be read or written. The full disk is a
// small tmpfs mounted for the test and filled up (root only; otherwise the
// test is skipped and says why); the same failures at every single write are
// swept with the fault hook in the crash tests. Files that cannot be read are
// directories put where the file should be (opening one fails with
// "Permission denied" even for root); files that cannot be written lie in a
// read-only bind mount (root only), since root ignores permission bits.
//
// Each run must end with its described report and exit code, and leave no
// base, pointer file or reply packet damaged; after the cause is gone a
// rerun must take everything the failed run did not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reliability.h"
#include "support/reply_fixture.h"

namespace {

const std::string OLD_PACKET = "the packet of the run before";

// General (Squish) and Local (*.MSG) under base_dir, each with one message,
// the duplicate check on with its files in crc/, a pointer file and an old
// reply packet; a packet of three messages waits in QWKDIR.
void failing_bbs(bbs_tree& bbs, const std::string& base_dir = "areas") {
    bbs.add_area("General", "squish", base_dir + "/general");
    bbs.add_area("Local", "msg", base_dir + "/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,0");
    bbs.cfg.add("CONFERENCE", "20,Local,0");
    bbs.cfg.set("CRCMETHOD", "2:0,1");
    bbs.cfg.set("CRCDIR", bbs.path("crc"));
    bbs.make_dir("crc");
    bbs.write_config();
    bbs_message g, l;
    g.subj = "Old general";
    l.subj = "Old local";
    post_messages(bbs.path(base_dir + "/general"), true, {g});
    post_messages(bbs.path(base_dir + "/local"), false, {l});
    std::string pointers;
    for (int k = 0; k < 1000; ++k) pointers += std::string("\0\0\0\0", 4);
    bbs.write("pnt/HUB1.PNT", pointers);
    bbs.write("rep/HUB1.REP", OLD_PACKET);
    make_packet(bbs, qwk_message(12, "ALL", "ANN", "HUB ONE", std::string(3000, 'a') + "\n") +
                         qwk_message(20, "ALL", "BEN", "HUB TWO", std::string(3000, 'b') + "\n") +
                         qwk_message(12, "ALL", "CAT", "HUB THREE", std::string(3000, 'c') + "\n"));
}

bool starts_with(const std::vector<msg_key>& v, const std::vector<msg_key>& start) {
    return v.size() >= start.size() && std::equal(start.begin(), start.end(), v.begin());
}

bool has_prefix_line(const std::vector<std::string>& log, const std::string& start) {
    for (const auto& l : log)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

// Both areas read through the library; "" when both are consistent.
std::string read_both(const bbs_tree& bbs, const std::string& base_dir, std::vector<msg_key>& general,
                      std::vector<msg_key>& local) {
    std::string p = read_base(bbs.path(base_dir + "/general"), true, general);
    if (p.empty()) p = read_base(bbs.path(base_dir + "/local"), false, local);
    return p;
}

// The old messages were written on the BBS and have not gone to the hub yet:
// whatever failed, the next export sends exactly them, and nothing that came
// from the hub.
void expect_local_messages_sent(bbs_tree& bbs, const std::string& rep_dir = "rep") {
    ASSERT_TRUE(ended_cleanly(bbs, bbs.run_vesk({"E", "HUB1"})));
    EXPECT_EQ(reply_subjects(bbs.path(rep_dir + "/HUB1.REP")), (std::vector<std::string>{"Old general", "Old local"}));
}

// After the import failed and its cause is gone: a rerun takes all three
// hub messages, each once, behind the old ones, and one more import of the
// packet stores nothing; then the export.
void expect_complete_rerun(bbs_tree& bbs, const std::string& base_dir) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "rerun" : "one more import");
        ASSERT_TRUE(ended_cleanly(bbs, bbs.run_vesk({"I", "HUB1"})));
        std::vector<msg_key> general, local;
        ASSERT_EQ(read_both(bbs, base_dir, general, local), "");
        EXPECT_EQ(subjects_of(general), (std::vector<std::string>{"Old general", "Hub One", "Hub Three"}));
        EXPECT_EQ(subjects_of(local), (std::vector<std::string>{"Old local", "Hub Two"}));
    }
    expect_local_messages_sent(bbs);
}

// A CRC file of exactly one page (341 entries of messages long gone): the
// first entry more needs another page of the disk.
std::string one_page_crc_file() {
    crc_entries e;
    for (std::uint32_t i = 0; i < 341; ++i) e.push_back(0x5EED0000u + i, 0, 0xF00Du);
    const std::vector<std::uint8_t> bytes = encode_crc_file(e);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ReliabilityFailingFiles, DiskFullDuringImportExportAndPointerWrite) {
    if (!scoped_mounts::can_mount()) GTEST_SKIP() << "mounting a small tmpfs needs root (and a host that allows mounts)";
    struct full_case {
        const char* what;
        const char* command;      // "I" or "E"
        std::string base_dir;     // where the bases live
        std::string full_key;     // the setting moved onto the full disk ("" for none)
        std::string report;       // the start of a log line the run writes ("" for none)
        std::string screen;       // a text the message line shows instead ("" for none)
        int exit_code = 0;
        std::string not_logged = "";  // a log line the run must not write
    };
    // With the pointer file's directory full, the import record that must be
    // written before a message is stored cannot be: nothing is stored, and
    // the exit code says that the run could not keep its work.
    const full_case cases[] = {
        // The bases cannot take the messages: they are not stored, which the
        // exit code says, and the rerun stores them.
        {"import, bases on the full disk", "I", "full", "", "Error writing message", "", 6, "3 messages processed"},
        {"import, TEMPDIR on the full disk", "I", "areas", "TEMPDIR", "Error uncompressing packet:", ""},
        {"export, TEMPDIR on the full disk", "E", "areas", "TEMPDIR", "", "Error opening message file!"},
        {"export, REPDIR on the full disk", "E", "areas", "REPDIR", "Error Compressing messages", ""},
        {"pointer file on the full disk", "I", "areas", "POINTERDIR", "Error writing import record", "", 3},
        // The messages are stored, but the CRC files cannot take their
        // entries: no success in the log, and the rerun finds the files
        // marked and rebuilds them.
        {"import, CRC files on the full disk", "I", "areas", "CRCDIR", "Error on CRC file", "", 0,
         "3 messages processed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        scoped_mounts mounts;
        ASSERT_TRUE(mounts.tmpfs(bbs.path("full"), 256 * 1024));
        failing_bbs(bbs, c.base_dir);
        const std::string old_pointers = bbs.read("pnt/HUB1.PNT");
        if (c.full_key == "TEMPDIR") bbs.cfg.set("TEMPDIR", bbs.path("full/work"));
        if (c.full_key == "REPDIR") {
            bbs.cfg.set("REPDIR", bbs.path("full/rep"));
            bbs.write("full/rep/HUB1.REP", OLD_PACKET);
        }
        if (c.full_key == "POINTERDIR") {
            bbs.cfg.set("POINTERDIR", bbs.path("full/pnt"));
            bbs.write("full/pnt/HUB1.PNT", old_pointers);
        }
        if (c.full_key == "CRCDIR") {
            bbs.cfg.set("CRCDIR", bbs.path("full/crc"));
            for (const char* f : {"full/crc/general.CRC", "full/crc/local.CRC"}) bbs.write(f, one_page_crc_file());
        }
        bbs.write_config();
        const std::string rep_dir = c.full_key == "REPDIR" ? "full/rep" : "rep";
        const std::string pnt_dir = c.full_key == "POINTERDIR" ? "full/pnt" : "pnt";
        std::vector<msg_key> general_before, local_before;
        ASSERT_EQ(read_both(bbs, c.base_dir, general_before, local_before), "");
        if (std::string(c.command) == "E") {
            // Something to send: the hub's messages, then the pointers back.
            ASSERT_TRUE(ended_cleanly(bbs, bbs.run_vesk({"I", "HUB1"})));
            bbs.write(pnt_dir + "/HUB1.PNT", old_pointers);
            ASSERT_EQ(read_both(bbs, c.base_dir, general_before, local_before), "");
        }
        fill_up(bbs.path("full"));

        run_result r = bbs.run_vesk({c.command, "HUB1"});
        EXPECT_EQ(r.exit_code, c.exit_code);
        auto log = bbs.log_lines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().rfind("Log closed on ", 0), 0u);
        if (!c.report.empty()) {
            EXPECT_TRUE(has_prefix_line(log, c.report)) << testing::PrintToString(log);
        }
        if (!c.not_logged.empty()) {
            EXPECT_FALSE(has_line(log, c.not_logged)) << testing::PrintToString(log);
        }
        if (!c.screen.empty()) {
            screen_dump s = bbs.screen();
            ASSERT_TRUE(s.ok);
            bool shown = false;
            for (int row = 0; row < 25; ++row) shown = shown || s.row(row).find(c.screen) != std::string::npos;
            EXPECT_TRUE(shown) << c.screen;
        }
        EXPECT_EQ(bbs.read(pnt_dir + "/HUB1.PNT"), old_pointers);

        // Nothing damaged: the bases read as before or with whole new
        // messages; the old packet is there, as itself or its generation.
        std::vector<msg_key> general, local;
        EXPECT_EQ(read_both(bbs, c.base_dir, general, local), "");
        EXPECT_TRUE(starts_with(general, general_before));
        EXPECT_TRUE(starts_with(local, local_before));
        const std::string rep = bbs.read(rep_dir + "/HUB1.REP"), re1 = bbs.read(rep_dir + "/HUB1.RE1");
        EXPECT_TRUE(rep == OLD_PACKET || (rep.empty() && re1 == OLD_PACKET)) << "reply packet of " << rep.size()
                                                                             << " bytes";

        std::error_code ec;
        std::filesystem::remove(bbs.path("full/filler"), ec);
        if (std::string(c.command) == "I") {
            expect_complete_rerun(bbs, c.base_dir);
        } else {
            expect_local_messages_sent(bbs, rep_dir);
        }
    }
}

TEST(ReliabilityFailingFiles, UnreadableAndReadOnlyFiles) {
    struct file_case {
        const char* what;
        bool needs_mount;
        std::function<void(bbs_tree&, scoped_mounts&)> spoil;
        std::vector<std::string> args;
        int exit_code;
        std::string report;     // start of a line in the log, or on the screen when no log is written
        bool log_written;
        bool pointers_kept;  // an import leaves the pointers below the old, unsent messages
        std::vector<std::string> general = {}, local = {};  // subjects stored by the run (after the old ones)
    };
    auto dir_in_place = [](const std::string& rel) {
        return [rel](bbs_tree& bbs, scoped_mounts&) {
            std::error_code ec;
            std::filesystem::remove(bbs.path(rel), ec);
            bbs.make_dir(rel);
        };
    };
    auto read_only = [](const std::string& rel) {
        return [rel](bbs_tree& bbs, scoped_mounts& m) { ASSERT_TRUE(m.read_only(bbs.path(rel))); };
    };
    const std::vector<std::string> imp = {"I", "HUB1"}, exp = {"E", "HUB1"};
    const std::vector<std::string> all_general = {"Hub One", "Hub Three"}, all_local = {"Hub Two"};
    const file_case cases[] = {
        {"configuration unreadable", false, dir_in_place("HUB1.cfg"), imp, 255, "Error opening file:HUB1.cfg", false, true},
        // As a root-owned file under /etc is for the run's user: only read.
        {"configuration read-only: only read", true,
         [](bbs_tree& bbs, scoped_mounts& m) {
             bbs.write("etc/HUB1.cfg", bbs.read("HUB1.cfg"));
             ASSERT_TRUE(m.read_only(bbs.path("etc")));
         },
         {"I", "etc/HUB1"}, 0, "3 messages processed", true, true, all_general, all_local},
        {"AREA.DAT unreadable", false, dir_in_place("max/AREA.DAT"), imp, 0, "Error Opening Area.Dat or Area.Idx",
         false, true},
        {"AREA.DAT read-only: only read", true, read_only("max"), imp, 0, "3 messages processed", true, true, all_general,
         all_local},
        {"a Squish base unreadable", false, dir_in_place("areas/general.sqd"), imp, 6,
         "Conference 0 (General) not stored: Permission denied", true, true, {}, all_local},
        {"bases read-only", true, read_only("areas"), imp, 6, "Error writing message", true, true},
        // The Squish area is read (its old message sent, the hub's passed
        // over); the *.MSG messages are opened for reading and writing, as
        // the export does, which a read-only file refuses: they stay unsent,
        // their pointer unmoved, for a later run, and the log says so.
        {"bases read-only: export", true, read_only("areas"), exp, 0, "Conference 1 not exported from message 1 on: ",
         true, false},
        {"CRC file unreadable", false, dir_in_place("crc/general.CRC"), imp, 0, "Error on CRC file: Permission denied",
         true, true, all_general, all_local},
        {"CRC files read-only", true, read_only("crc"), imp, 0, "Error on CRC file: Permission denied", true, true,
         all_general, all_local},
        {"TEMPDIR unreadable", false,
         [](bbs_tree& bbs, scoped_mounts&) { bbs.write("$temp$", "a file where the work directory goes"); }, imp, 0,
         "Error Creating Temp Dir: Permission denied", true, true},
        {"TEMPDIR read-only", true,
         [](bbs_tree& bbs, scoped_mounts& m) {
             bbs.make_dir("ro");
             bbs.cfg.set("TEMPDIR", bbs.path("ro/work"));
             bbs.write_config();
             ASSERT_TRUE(m.read_only(bbs.path("ro")));
         },
         imp, 0, "Error Creating Temp Dir: Permission denied", true, true},
        {"REPDIR unreadable", false,
         [](bbs_tree& bbs, scoped_mounts&) {
             bbs.write("repfile", "a file where the reply directory goes");
             bbs.cfg.set("REPDIR", bbs.path("repfile"));
             bbs.write_config();
         },
         exp, 0, "Error making reply packet", true, true},
        {"REPDIR read-only", true, read_only("rep"), exp, 0, "Error making reply packet", true, true},
        // The hub's lock cannot be made: the run does nothing, and says so.
        {"POINTERDIR read-only", true, read_only("pnt"), imp, 4, "Error opening lock file", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_mount && !scoped_mounts::can_mount()) {
            std::printf("[  SKIPPED ] %s: a read-only mount needs root (and a host that allows mounts)\n", c.what);
            continue;
        }
        bbs_tree bbs;
        scoped_mounts mounts;
        failing_bbs(bbs);
        const std::string old_pointers = bbs.read("pnt/HUB1.PNT");
        if (c.args[0] == "E") {
            ASSERT_TRUE(ended_cleanly(bbs, bbs.run_vesk({"I", "HUB1"})));
            bbs.write("pnt/HUB1.PNT", old_pointers);
            std::error_code ec;
            std::filesystem::remove(bbs.path("vesk.log"), ec);
        }
        std::vector<msg_key> general_before, local_before;
        ASSERT_EQ(read_both(bbs, "areas", general_before, local_before), "");
        const auto rep_before = files_under(bbs, "rep");
        c.spoil(bbs, mounts);

        run_result r = bbs.run_vesk(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        auto log = bbs.log_lines();
        if (c.log_written) {
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back().rfind("Log closed on ", 0), 0u);
            EXPECT_TRUE(has_prefix_line(log, c.report)) << testing::PrintToString(log);
        } else {
            EXPECT_TRUE(log.empty());
            screen_dump s = bbs.screen();
            ASSERT_TRUE(s.ok);
            bool shown = false;
            for (int row = 0; row < 25; ++row) shown = shown || s.row(row).find(c.report) != std::string::npos;
            EXPECT_TRUE(shown) << c.report;
        }
        EXPECT_EQ(bbs.read("pnt/HUB1.PNT") == old_pointers, c.pointers_kept);
        EXPECT_EQ(bbs.read("pnt/HUB1.PNT").size(), 4000u);

        std::vector<msg_key> general, local;
        if (std::string(c.what) != "a Squish base unreadable") {
            ASSERT_EQ(read_base(bbs.path("areas/general"), true, general), "");
            std::vector<std::string> added;
            for (std::size_t i = general_before.size(); i < general.size(); ++i) added.push_back(general[i].subj);
            EXPECT_EQ(added, c.general);
        }
        ASSERT_EQ(read_base(bbs.path("areas/local"), false, local), "");
        std::vector<std::string> added;
        for (std::size_t i = local_before.size(); i < local.size(); ++i) added.push_back(local[i].subj);
        EXPECT_EQ(added, c.local);
        // The old reply packet is there, as itself or as its generation.
        const auto rep = files_under(bbs, "rep");
        if (rep != rep_before) {
            EXPECT_EQ(bbs.read("rep/HUB1.RE1"), OLD_PACKET);
        }
    }
}

}  // namespace
