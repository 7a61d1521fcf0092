// A run stopped at any moment: vesk is killed with SIGKILL just before its
// Nth write, rename or create (the host layer's fault hook, VESK_FAULT=
// KIND:N:KILL), for every N until a run gets through, during an import into
// a Squish and a *.MSG area and during an export; then the same operations
// fail instead, one at a time (a full disk for writes and creates, a refused
// rename), and the run ends by itself: with exit code 0, or with the code
// that tells a script its work was not kept. After each stop:
//
//   - every base opens and reads through the library, and a Squish base
//     passes the full consistency check (chains, index within the data file,
//     header);
//   - each area holds a prefix of what the finished run leaves, message for
//     message, nothing doubled and nothing half written, never less than it
//     held before, and never less than at an earlier stopping point;
//   - the pointer file is exactly the old one or exactly the new one;
//   - the reply packet is the old one (or its first generation), or the
//     whole new one;
//   - a rerun completes normally, after which every message of the packet is
//     there, once: with the duplicate check on, a rerun drops what the
//     stopped run had stored (a CRC file it left unwritten is rebuilt from
//     the area). Nothing is ever lost, nothing doubled;
//   - the CRC files then hold the entries of a clean run's, byte for byte
//     where the rerun did not rebuild them (a rebuilt one holds the local
//     post too);
//   - one more import of the same packet stores nothing and changes no
//     CRC file;
//   - the next export sends exactly the local messages, each once, and none
//     that came from the hub, though the import stored its messages above a
//     local one that was still to go;
//   - after the sysop's maintenance between runs (AREA.DAT reordered, an
//     area purged and renumbered, the messages the pointers stood at
//     deleted, a Set), an import and an export stopped anywhere, with the
//     mailer fetching in between, send the hub what runs that nothing
//     stopped send, each message once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"
#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reliability.h"
#include "support/reply_fixture.h"

namespace {

constexpr int KILLED = 128 + 9;
constexpr int MAX_POINTS = 400;  // far more stopping points than a run has
const char* const KINDS[] = {"write", "rename", "create"};

// Conference 0 General (Squish, tag slot 1), 1 Local (*.MSG), both with the
// CRC-32 duplicate check.
void crash_bbs(bbs_tree& bbs) {
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,1");
    bbs.cfg.add("CONFERENCE", "20,Local,0");
    bbs.cfg.set("HOSTTAG1", "Hub Net");
    bbs.cfg.set("CRCMETHOD", "2:0,1");
    bbs.write_config();
}

std::string body(const std::string& word, int lines) {
    std::string t;
    for (int i = 0; i < lines; ++i) t += word + " line " + std::to_string(i) + "\n";
    return t;
}

// What a stopping point left: both areas, their CRC files and the pointer
// file.
struct bbs_state {
    std::vector<msg_key> general, local;
    std::string general_crc, local_crc;
    std::string pointers;
};

bbs_state read_state(const bbs_tree& bbs) {
    bbs_state s;
    EXPECT_EQ(read_base(bbs.path("areas/general"), true, s.general), "");
    EXPECT_EQ(read_base(bbs.path("areas/local"), false, s.local), "");
    s.general_crc = bbs.read("areas/general.CRC");
    s.local_crc = bbs.read("areas/local.CRC");
    s.pointers = bbs.read("pnt/HUB1.PNT");
    return s;
}

bool is_prefix(const std::vector<msg_key>& part, const std::vector<msg_key>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// After a rerun: every message of the finished run is there, each once,
// nothing else.
void expect_all_there(const bbs_state& after, const bbs_state& t) {
    for (const auto& [want, now] : {std::pair{&after.general, &t.general}, std::pair{&after.local, &t.local}}) {
        for (const auto& m : *want) EXPECT_EQ(count_of(*now, m), 1) << "after the rerun: " << m.subj;
        EXPECT_EQ(now->size(), want->size());
    }
}

// The rerun of a stopped import, then one more import of the same packet.
// The CRC files must hold the clean run's entries, its very bytes where the
// rerun did not rebuild them; the last import stores nothing.
void rerun_and_again(bbs_tree& bbs, const bbs_state& after) {
    bbs.write("vesk.log", "");
    run_result r = bbs.run_vesk({"I", "HUB1"});
    EXPECT_EQ(r.exit_code, 0);
    const auto log = bbs.log_lines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Log closed on 01/01/00 at 09:05");
    const bbs_state rerun = read_state(bbs);
    expect_all_there(after, rerun);
    struct crc_check {
        const char* conference;
        const std::string *clean, *now;
    };
    for (const auto& c : {crc_check{"General", &after.general_crc, &rerun.general_crc},
                          crc_check{"Local", &after.local_crc, &rerun.local_crc}}) {
        EXPECT_TRUE(holds_crc_messages_of(*c.clean, *c.now)) << c.conference;
        if (!has_line(log, std::string("Rebuilding CRC file - ") + c.conference + " Conference")) {
            EXPECT_EQ(*c.now, *c.clean) << c.conference;
        }
    }

    bbs.write("vesk.log", "");
    EXPECT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_TRUE(has_line(bbs.log_lines(), "0 messages processed"));
    const bbs_state again = read_state(bbs);
    EXPECT_EQ(again.general, rerun.general);
    EXPECT_EQ(again.local, rerun.local);
    EXPECT_EQ(again.general_crc, rerun.general_crc);
    EXPECT_EQ(again.local_crc, rerun.local_crc);
}

void expect_clean_end(const bbs_tree& bbs, const run_result& r) {
    EXPECT_EQ(r.exit_code, 0);
    auto log = bbs.log_lines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Log closed on 01/01/00 at 09:05");
}

TEST(ReliabilityCrash, ImportStoppedAtEveryWriteRenameAndCreate) {
    bbs_tree bbs;
    crash_bbs(bbs);
    // Before: two messages in each area and a pointer file.
    const std::string a1 = qwk_message(12, "ALL", "ANN", "SEED ONE", body("seed", 3));
    make_packet(bbs, a1 + qwk_message(20, "ALL", "BEN", "SEED TWO", body("seed", 2)) +
                         qwk_message(12, "ALL", "CAT", "SEED THREE", body("seed", 4)) +
                         qwk_message(20, "ALL", "DAN", "SEED FOUR", body("seed", 1)));
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    // A user's post that has not gone to the hub yet when the packet comes.
    bbs_message local_post;
    local_post.subj = "Local post";
    post_messages(bbs.path("areas/general"), true, {local_post});
    const bbs_state before = read_state(bbs);
    ASSERT_EQ(before.general.size(), 3u);
    ASSERT_EQ(before.local.size(), 2u);
    ASSERT_EQ(before.pointers.size(), 4000u);

    // The packet under test: both areas in turn, a long message that needs
    // several reads of the packet (and is longer than any work buffer), a
    // *.MSG text that starts with ^A lines (read back as control
    // information), and a duplicate of a stored message.
    make_packet(bbs, qwk_message(12, "ALL", "EVE", "NEW ONE", body("one", 2)) +
                         qwk_message(20, "ALL", "FAY", "NEW TWO", "\\x01PID: Hub 1\n" + body("two", 3)) + a1 +
                         qwk_message(12, "ALL", "GUS", "NEW LONG", body("long text", 1200)) +
                         qwk_message(20, "ALL", "HAL", "NEW FOUR", body("four", 1)) +
                         qwk_message(12, "ALL", "IVY", "NEW FIVE", body("five", 2)));
    bbs_snapshot prepared;
    prepared.save(bbs);

    // What the run leaves when nothing stops it.
    expect_clean_end(bbs, bbs.run_vesk({"I", "HUB1"}));
    const bbs_state after = read_state(bbs);
    ASSERT_EQ(subjects_of(after.general),
              (std::vector<std::string>{"Seed One", "Seed Three", "Local post", "New One", "New Long", "New Five"}));
    ASSERT_EQ(subjects_of(after.local), (std::vector<std::string>{"Seed Two", "Seed Four", "New Two", "New Four"}));
    ASSERT_NE(after.pointers, before.pointers);

    // The next export: the local post, and nothing of the hub's.
    auto expect_local_post_sent = [&]() {
        EXPECT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        EXPECT_EQ(reply_subjects(bbs.path("rep/HUB1.REP")), std::vector<std::string>{"Local post"});
    };

    // What a stopping point must leave, and what a rerun then makes of it.
    // A run that could not store a message goes on with the other
    // conferences (exit code 6) and saves the pointers of what it stored:
    // those are neither the old nor the new ones, and only the rerun and the
    // export after it tell whether they are right.
    auto check_stop = [&](const bbs_state& s, bool went_on = false) {
        EXPECT_TRUE(is_prefix(s.general, after.general)) << testing::PrintToString(subjects_of(s.general));
        EXPECT_TRUE(is_prefix(s.local, after.local)) << testing::PrintToString(subjects_of(s.local));
        EXPECT_TRUE(went_on || s.pointers == before.pointers || s.pointers == after.pointers)
            << "pointer file of " << s.pointers.size() << " bytes, neither the old nor the new one";
        rerun_and_again(bbs, after);
        expect_local_post_sent();
    };

    for (const char* kind : KINDS) {
        std::size_t last_general = before.general.size(), last_local = before.local.size();
        int n = 1;
        for (; n <= MAX_POINTS; ++n) {
            SCOPED_TRACE(std::string("killed before ") + kind + " " + std::to_string(n));
            prepared.restore(bbs);
            run_result r = run_with_fault(bbs, {"I", "HUB1"}, std::string(kind) + ":" + std::to_string(n) + ":KILL");
            if (r.exit_code != KILLED) {
                // Past the last operation of the kind: the run is the normal one.
                expect_clean_end(bbs, r);
                bbs_state s = read_state(bbs);
                EXPECT_EQ(s.general, after.general);
                EXPECT_EQ(s.local, after.local);
                EXPECT_EQ(s.general_crc, after.general_crc);
                EXPECT_EQ(s.local_crc, after.local_crc);
                EXPECT_EQ(s.pointers, after.pointers);
                expect_local_post_sent();
                break;
            }
            bbs_state s = read_state(bbs);
            EXPECT_GE(s.general.size(), last_general);
            EXPECT_GE(s.local.size(), last_local);
            last_general = s.general.size();
            last_local = s.local.size();
            check_stop(s);
        }
        EXPECT_GT(n, 1) << kind;
        EXPECT_LE(n, MAX_POINTS) << kind;
        ::testing::Test::RecordProperty(std::string("import_") + kind + "_points", n - 1);

        // The same operations failing instead (a full disk, a refused
        // rename): the run ends by itself, and says so where it could not
        // keep its work.
        for (int k = 1; k < n; ++k) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(k) + " fails");
            prepared.restore(bbs);
            run_result r = run_with_fault(bbs, {"I", "HUB1"}, std::string(kind) + ":" + std::to_string(k) + ":" +
                                                                  (kind == std::string("rename") ? "EACCES" : "ENOSPC"));
            EXPECT_TRUE(ended_after_failure(bbs, r));
            check_stop(read_state(bbs), r.exit_code == 6);
        }
    }
}

// The first messages of areas that do not exist yet: the bases are made by
// the run itself, and a stop while one is made must leave none that cannot
// be opened (a Squish data file without its index is refused for good).
TEST(ReliabilityCrash, ImportIntoNewAreasStoppedAtEveryStep) {
    bbs_tree bbs;
    crash_bbs(bbs);
    make_packet(bbs, qwk_message(12, "ALL", "ANN", "FIRST ONE", body("a", 2)) +
                         qwk_message(20, "ALL", "BEN", "FIRST TWO", body("b", 2)) +
                         qwk_message(12, "ALL", "CAT", "FIRST THREE", body("c", 2)));
    bbs_snapshot prepared;
    prepared.save(bbs);
    expect_clean_end(bbs, bbs.run_vesk({"I", "HUB1"}));
    const bbs_state after = read_state(bbs);
    ASSERT_EQ(after.general.size(), 2u);
    ASSERT_EQ(after.local.size(), 1u);

    for (const char* kind : KINDS) {
        int n = 1;
        for (; n <= MAX_POINTS; ++n) {
            SCOPED_TRACE(std::string("killed before ") + kind + " " + std::to_string(n));
            prepared.restore(bbs);
            run_result r = run_with_fault(bbs, {"I", "HUB1"}, std::string(kind) + ":" + std::to_string(n) + ":KILL");
            bbs_state s = read_state(bbs);
            EXPECT_TRUE(is_prefix(s.general, after.general));
            EXPECT_TRUE(is_prefix(s.local, after.local));
            rerun_and_again(bbs, after);
            // Nothing was written on the BBS: the hub gets nothing back,
            // though a stopped run may have left no pointer file at all.
            EXPECT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
            EXPECT_FALSE(bbs.exists("rep/HUB1.REP"));
            if (r.exit_code != KILLED) break;
        }
        EXPECT_LE(n, MAX_POINTS) << kind;
        ::testing::Test::RecordProperty(std::string("new_areas_") + kind + "_points", n - 1);
    }
}

TEST(ReliabilityCrash, ExportStoppedAtEveryWriteRenameAndCreate) {
    bbs_tree bbs;
    crash_bbs(bbs);
    make_packet(bbs, qwk_message(12, "ALL", "ANN", "FROM THE HUB", body("hub", 2)) +
                         qwk_message(20, "ALL", "BEN", "FROM THE HUB TOO", body("hub", 2)));
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    // Local messages written after the import are what the export sends.
    bbs_message m1, m2, m3;
    m1.subj = "Local one";
    m2.subj = "Local two";
    m2.text = std::string(3000, 'x') + "\r";
    m3.subj = "Local three";
    post_messages(bbs.path("areas/general"), true, {m1, m2});
    post_messages(bbs.path("areas/local"), false, {m3});
    bbs.write("rep/HUB1.REP", "the packet of the run before");
    bbs_snapshot prepared;
    prepared.save(bbs);
    const std::string old_pointers = bbs.read("pnt/HUB1.PNT");

    expect_clean_end(bbs, bbs.run_vesk({"E", "HUB1"}));
    const std::string new_pointers = bbs.read("pnt/HUB1.PNT");
    const std::string replies = unzip_member(bbs.path("rep/HUB1.REP"), "HUB1.MSG");
    ASSERT_EQ(split_reply(replies).size(), 4u);  // the BBS ID block and three replies
    ASSERT_NE(new_pointers, old_pointers);
    EXPECT_EQ(bbs.read("rep/HUB1.RE1"), "the packet of the run before");

    // What a stopping point must leave, and what a rerun then makes of it.
    auto check_stop = [&]() {
        // The export only reads the bases.
        EXPECT_EQ(files_under(bbs, "areas"), prepared.areas);
        const std::string pointers = bbs.read("pnt/HUB1.PNT");
        EXPECT_TRUE(pointers == old_pointers || pointers == new_pointers)
            << "pointer file of " << pointers.size() << " bytes, neither the old nor the new one";
        // The reply packet: the old one, moved to its first generation, or
        // the whole new one.
        const bool has_rep = bbs.exists("rep/HUB1.REP");
        if (has_rep && bbs.read("rep/HUB1.REP") != "the packet of the run before") {
            EXPECT_EQ(unzip_member(bbs.path("rep/HUB1.REP"), "HUB1.MSG"), replies);
        }
        if (!has_rep) {
            EXPECT_EQ(bbs.read("rep/HUB1.RE1"), "the packet of the run before");
        }
        // A rerun sends the replies again, unless the stopped run had saved
        // its pointers already; then they wait in the packet it made, which
        // the rerun (finding nothing new) leaves where it is.
        const std::string packet = bbs.read("rep/HUB1.REP");
        expect_clean_end(bbs, bbs.run_vesk({"E", "HUB1"}));
        EXPECT_EQ(unzip_member(bbs.path("rep/HUB1.REP"), "HUB1.MSG"), replies);
        if (pointers == new_pointers) {
            EXPECT_EQ(bbs.read("rep/HUB1.REP"), packet);
        }
        EXPECT_EQ(bbs.read("pnt/HUB1.PNT"), new_pointers);
    };

    for (const char* kind : KINDS) {
        int n = 1;
        for (; n <= MAX_POINTS; ++n) {
            SCOPED_TRACE(std::string("killed before ") + kind + " " + std::to_string(n));
            prepared.restore(bbs);
            run_result r = run_with_fault(bbs, {"E", "HUB1"}, std::string(kind) + ":" + std::to_string(n) + ":KILL");
            if (r.exit_code != KILLED) {
                expect_clean_end(bbs, r);
                EXPECT_EQ(bbs.read("pnt/HUB1.PNT"), new_pointers);
                EXPECT_EQ(unzip_member(bbs.path("rep/HUB1.REP"), "HUB1.MSG"), replies);
                break;
            }
            check_stop();
        }
        EXPECT_GT(n, 1) << kind;
        EXPECT_LE(n, MAX_POINTS) << kind;
        ::testing::Test::RecordProperty(std::string("export_") + kind + "_points", n - 1);
        for (int k = 1; k < n; ++k) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(k) + " fails");
            prepared.restore(bbs);
            run_result r = run_with_fault(bbs, {"E", "HUB1"}, std::string(kind) + ":" + std::to_string(k) + ":" +
                                                                  (kind == std::string("rename") ? "EACCES" : "ENOSPC"));
            EXPECT_TRUE(ended_after_failure(bbs, r));
            check_stop();
        }
    }
}

// The commands queued for the hub under every stop of the export that
// sends them: whatever the stop left, and whatever run comes next, the
// packet under the reply packet's name holds them once, after the reply,
// and the queue is empty once a packet holding them has its name. A packet
// that had its name before the stop is never followed by a second one with
// the same commands.
TEST(ReliabilityCrash, ControlMessagesGoOnceWhereverTheExportStops) {
    bbs_tree bbs;
    crash_bbs(bbs);
    bbs_message post;
    post.subj = "Local one";
    post_messages(bbs.path("areas/general"), true, {post});
    ASSERT_EQ(bbs.run_veskutil({"control", "HUB1", "add", "12"}).exit_code, 0);
    ASSERT_EQ(bbs.run_veskutil({"control", "HUB1", "drop", "20"}).exit_code, 0);
    bbs_snapshot prepared;
    prepared.save(bbs);
    const std::vector<std::string> want = {"Local one", "ADD", "DROP"};
    auto queue_empty = [&]() {
        return bbs.run_veskutil({"control", "HUB1", "list"}).out.find("No control message waits") !=
               std::string::npos;
    };

    for (const char* kind : KINDS) {
        int n = 1;
        for (; n <= MAX_POINTS; ++n) {
            SCOPED_TRACE(std::string("killed before ") + kind + " " + std::to_string(n));
            prepared.restore(bbs);
            run_result r = run_with_fault(bbs, {"E", "HUB1"}, std::string(kind) + ":" + std::to_string(n) + ":KILL");
            if (r.exit_code != KILLED) {
                expect_clean_end(bbs, r);
                EXPECT_EQ(reply_subjects(bbs.path("rep/HUB1.REP")), want);
                EXPECT_TRUE(queue_empty());
                break;
            }
            const bool delivered = reply_subjects(bbs.path("rep/HUB1.REP")) == want;
            const std::string packet = bbs.read("rep/HUB1.REP");
            expect_clean_end(bbs, bbs.run_vesk({"E", "HUB1"}));
            EXPECT_EQ(reply_subjects(bbs.path("rep/HUB1.REP")), want);
            if (delivered) {
                EXPECT_EQ(bbs.read("rep/HUB1.REP"), packet) << "a second packet with the same commands";
            }
            EXPECT_TRUE(queue_empty());
        }
        EXPECT_GT(n, 1) << kind;
        EXPECT_LE(n, MAX_POINTS) << kind;
    }
}

// The sysop's maintenance between runs, then an import and an export each
// stopped at every write, rename and create, the mailer taking whatever
// packet is there: what reaches the hub is what a run that nothing stopped
// sends, each message once. Before the runs the areas have an exported
// history, the hub's messages stored on top and a local post in each.
TEST(ReliabilityCrash, RunsAfterMaintenanceStoppedAtEveryStep) {
    struct maintenance_case {
        const char* what;
        void (*step)(bbs_tree&);
    };
    const maintenance_case cases[] = {
        {"AREA.DAT reordered, Local purged and renumbered",
         [](bbs_tree& bbs) {
             bbs.write("areas.txt", "Front,msg," + bbs.path("areas/front") + "\nGeneral,squish," +
                                        bbs.path("areas/general") + "\nLocal,msg," + bbs.path("areas/local") + "\n");
             ASSERT_EQ(bbs.run_veskutil({"mkarea", bbs.path("areas.txt"), bbs.path("max")}).exit_code, 0);
             std::filesystem::remove(bbs.path("areas/local/1.msg"));
             for (int n = 2; n <= 5; ++n)
                 std::filesystem::rename(bbs.path("areas/local/" + std::to_string(n) + ".msg"),
                                         bbs.path("areas/local/" + std::to_string(n - 1) + ".msg"));
         }},
        {"the hub's message the pointer stood at deleted in both areas",
         [](bbs_tree& bbs) {
             _minf minf;
             minf.def_zone = 1;
             ASSERT_EQ(MsgOpenApi(&minf), 0);
             HAREA a = MsgOpenArea(bbs.path("areas/general").c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(MsgKillMsg(a, 4), 0);
             MsgCloseArea(a);
             MsgCloseApi();
             std::filesystem::remove(bbs.path("areas/local/4.msg"));
         }},
        {"a Set between runs", [](bbs_tree& bbs) { ASSERT_EQ(bbs.run_vesk({"S", "HUB1", "1", "2"}).exit_code, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        crash_bbs(bbs);
        auto posts = [&](const std::string& word) {
            for (const bool squish : {true, false}) {
                bbs_message m;
                m.subj = word + (squish ? " general" : " local");
                post_messages(bbs.path(squish ? "areas/general" : "areas/local"), squish, {m});
            }
        };
        for (const char* word : {"Old one", "Old two", "Old three"}) posts(word);
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        std::filesystem::remove(bbs.path("rep/HUB1.REP"));
        make_packet(bbs, qwk_message(12, "ALL", "ANN", "HUB ONE", body("one", 2)) +
                             qwk_message(20, "ALL", "BEN", "HUB TWO", body("two", 2)));
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        posts("New");
        c.step(bbs);
        make_packet(bbs, qwk_message(12, "ALL", "CAT", "HUB THREE", body("three", 2)) +
                             qwk_message(20, "ALL", "DAN", "HUB FOUR", body("four", 2)));
        bbs_snapshot prepared;
        prepared.save(bbs);

        // The mailer: what the hub got, sorted.
        std::vector<std::string> got;
        auto fetch = [&]() {
            if (!bbs.exists("rep/HUB1.REP")) return;
            for (const auto& subject : reply_subjects(bbs.path("rep/HUB1.REP"))) got.push_back(subject);
            std::filesystem::remove(bbs.path("rep/HUB1.REP"));
        };
        auto finish = [&]() {
            for (const char* command : {"I", "E"}) {
                EXPECT_EQ(bbs.run_vesk({command, "HUB1"}).exit_code, 0) << command;
                fetch();
            }
            EXPECT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
            fetch();
            std::sort(got.begin(), got.end());
        };
        // What the runs send when nothing stops them: the new posts, and
        // after Set what it asked for; nothing of the hub's unless so.
        finish();
        const std::vector<std::string> clean = got;
        EXPECT_TRUE(std::count(clean.begin(), clean.end(), "New general") == 1 &&
                    std::count(clean.begin(), clean.end(), "New local") == 1)
            << testing::PrintToString(clean);

        for (const char* command : {"I", "E"}) {
            for (const char* kind : KINDS) {
                int n = 1;
                for (; n <= MAX_POINTS; ++n) {
                    SCOPED_TRACE(std::string(command) + " killed before " + kind + " " + std::to_string(n));
                    prepared.restore(bbs);
                    got.clear();
                    if (command == std::string("E")) {
                        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
                    }
                    const run_result r =
                        run_with_fault(bbs, {command, "HUB1"}, std::string(kind) + ":" + std::to_string(n) + ":KILL");
                    fetch();
                    finish();
                    EXPECT_EQ(got, clean);
                    if (r.exit_code != KILLED) break;
                }
                EXPECT_LE(n, MAX_POINTS) << kind;
                ::testing::Test::RecordProperty(std::string("maintenance_") + command + "_" + kind + "_points", n - 1);
            }
        }
    }
}

}  // namespace
