// Two runs on one BBS at the same time: the BBS takes mail from two hubs,
// HUB1 and HUB2, each with its own configuration (its own pointer file, work
// directory and log) over the same areas, one Squish and one *.MSG. An
// import of HUB1 runs beside an export of HUB2, and two imports beside each
// other, many times over, released together.
//
// What "lost or doubled" means here: the bases are shared, the duplicate
// files are the areas' own (shared too), while the pointer file and the run's
// counts belong to each configuration. So after two imports every message
// of both packets is in its area exactly once; a message that both hubs
// deliver is kept once, in either format: the lock on the area's CRC file
// holds the duplicate check and the write together. The CRC files keep the
// entries of both runs, so importing both packets again stores nothing.
// After an import
// and an export, the export has sent every message above its pointers
// exactly once, counting the export that follows; the import's messages
// are all there.
//
// Runs of one configuration share their work directory, pointer file and
// import record: the second waits for the first (the hub's lock), and gives
// up after the wait with exit code 4, leaving the first's work alone.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reliability.h"
#include "support/reply_fixture.h"

namespace {

constexpr int ROUNDS = 12;
constexpr int PACKET_MESSAGES = 60;

void two_hub_bbs(bbs_tree& bbs) {
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,0");
    bbs.cfg.add("CONFERENCE", "20,Local,0");
    bbs.cfg.set("CRCMETHOD", "2:0,1");
    bbs.cfg.set("TEMPDIR", bbs.path("work1"));
    bbs.write_config("HUB1");
    bbs.cfg.set("TEMPDIR", bbs.path("work2"));
    bbs.cfg.set("LOGDIR", bbs.path("hub2.log"));
    bbs.write_config("HUB2");
}

// count messages, General and Local in turn; shared goes in after the
// message numbered at.
std::string packet_of(const std::string& hub, int count, const std::string& shared = "", int at = -1) {
    std::string d;
    for (int i = 0; i < count; ++i) {
        if (i == at) d += shared;
        const int conf = i % 2 == 0 ? 12 : 20;
        d += qwk_message(conf, "ALL", hub + " SENDER", hub + " MSG " + std::to_string(i),
                         hub + " text " + std::to_string(i) + "\n" + std::string(200 * (i % 5), '.') + "\n");
    }
    return at < 0 ? d + shared : d;
}

// Whether the two runs' messages lie mixed in the area: the runs overlapped.
bool interleaved(const std::vector<msg_key>& v) {
    int changes = 0;
    for (std::size_t i = 1; i < v.size(); ++i) changes += v[i].subj.substr(0, 3) != v[i - 1].subj.substr(0, 3);
    return changes > 2;
}

// Runs both command lines at once; their results.
std::pair<run_result, run_result> run_together(const bbs_tree& bbs, const std::vector<std::string>& a,
                                               const std::vector<std::string>& b) {
    run_result ra, rb;
    std::thread ta([&] { ra = bbs.run_vesk(a); });
    std::thread tb([&] { rb = bbs.run_vesk(b); });
    ta.join();
    tb.join();
    return {ra, rb};
}

std::map<std::string, int> subject_counts(const std::vector<msg_key>& v) {
    std::map<std::string, int> c;
    for (const auto& m : v) ++c[m.subj];
    return c;
}

bool log_closed(const bbs_tree& bbs, const std::string& log) {
    auto lines = crlf_lines(bbs.read(log));
    return !lines.empty() && lines.back().rfind("Log closed on ", 0) == 0;
}

// One round: the tree as prepared, both command lines at once, both ending
// normally with their logs closed, and the two areas read through the
// library into general and local.
void run_round(bbs_tree& bbs, bbs_snapshot& prepared, const std::vector<std::string>& a,
               const std::vector<std::string>& b, std::vector<msg_key>& general, std::vector<msg_key>& local) {
    prepared.restore(bbs);
    std::error_code ec;
    std::filesystem::remove(bbs.path("hub2.log"), ec);
    auto [ra, rb] = run_together(bbs, a, b);
    EXPECT_EQ(ra.exit_code, 0);
    EXPECT_EQ(rb.exit_code, 0);
    EXPECT_TRUE(log_closed(bbs, "vesk.log"));
    EXPECT_TRUE(log_closed(bbs, "hub2.log"));
    ASSERT_EQ(read_base(bbs.path("areas/general"), true, general), "");
    ASSERT_EQ(read_base(bbs.path("areas/local"), false, local), "");
}

TEST(ReliabilityConcurrent, TwoImportsAtOnce) {
    bbs_tree bbs;
    two_hub_bbs(bbs);
    // One message comes from both hubs, into the Squish area: for one run
    // after a long run of General messages, over which its duplicate table
    // stays in hand; for the other at about the time that run is under way.
    const std::string shared = qwk_message(12, "ALL", "BOTH HUBS", "SHARED", "the same echo message\n") +
                               qwk_message(20, "ALL", "BOTH HUBS", "SHARED LOCAL", "the same local message\n");
    std::string general_run;  // the duplicate table of General stays in hand over these
    for (int i = 0; i < 20; ++i)
        general_run += qwk_message(12, "ALL", "ONE SENDER", "ONE RUN " + std::to_string(i), "run " + std::to_string(i) + "\n");
    make_packet(bbs, packet_of("ONE", PACKET_MESSAGES) + general_run + shared, "qwk/HUB1.QWK");
    make_packet(bbs, packet_of("TWO", PACKET_MESSAGES, shared, PACKET_MESSAGES - 2), "qwk/HUB2.QWK");
    int overlapped = 0;
    bbs_snapshot prepared;
    prepared.save(bbs);

    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<msg_key> general, local;
        ASSERT_NO_FATAL_FAILURE(run_round(bbs, prepared, {"I", "HUB1"}, {"I", "HUB2"}, general, local));
        auto g = subject_counts(general), l = subject_counts(local);
        for (const std::string hub : {"One", "Two"})
            for (int i = 0; i < PACKET_MESSAGES; ++i) {
                const std::string subj = hub + " Msg " + std::to_string(i);
                EXPECT_EQ((i % 2 == 0 ? g : l)[subj], 1) << subj;
            }
        for (int i = 0; i < 20; ++i) EXPECT_EQ(g["One Run " + std::to_string(i)], 1);
        EXPECT_EQ(g["Shared"], 1);
        EXPECT_EQ(l["Shared Local"], 1);
        EXPECT_EQ(general.size(), static_cast<std::size_t>(PACKET_MESSAGES + 20 + 1));
        EXPECT_EQ(local.size(), static_cast<std::size_t>(PACKET_MESSAGES + 1));
        overlapped += interleaved(general);
        // Each configuration's pointers stand at a message of its own run.
        for (const char* pnt : {"pnt/HUB1.PNT", "pnt/HUB2.PNT"}) EXPECT_EQ(bbs.read(pnt).size(), 4000u);

        // Every stored message kept its entry, whichever run wrote it.
        EXPECT_EQ(crc_entries_of(bbs.read("areas/general.CRC")).size(), general.size());
        EXPECT_EQ(crc_entries_of(bbs.read("areas/local.CRC")).size(), local.size());
        for (const char* hub : {"HUB1", "HUB2"}) {
            SCOPED_TRACE(std::string(hub) + "'s packet again");
            EXPECT_EQ(bbs.run_vesk({"I", hub}).exit_code, 0);
            std::vector<msg_key> general_again, local_again;
            ASSERT_EQ(read_base(bbs.path("areas/general"), true, general_again), "");
            ASSERT_EQ(read_base(bbs.path("areas/local"), false, local_again), "");
            EXPECT_EQ(general_again.size(), general.size());
            EXPECT_EQ(local_again.size(), local.size());
        }
    }
    ::testing::Test::RecordProperty("rounds_interleaved", overlapped);
}

// The two hubs' BBS with HUB1's packet waiting and count local posts
// ("Local post N"), alternately in General and Local, not yet sent.
void posts_and_a_packet(bbs_tree& bbs, int count) {
    two_hub_bbs(bbs);
    make_packet(bbs, packet_of("ONE", PACKET_MESSAGES), "qwk/HUB1.QWK");
    std::vector<bbs_message> gen, loc;
    for (int i = 0; i < count; ++i) {
        bbs_message m;
        m.subj = "Local post " + std::to_string(i);
        (i % 2 == 0 ? gen : loc).push_back(m);
    }
    post_messages(bbs.path("areas/general"), true, gen);
    post_messages(bbs.path("areas/local"), false, loc);
}

TEST(ReliabilityConcurrent, AnImportBesideAnExport) {
    bbs_tree bbs;
    // What HUB2 has to send: messages written on the BBS before.
    posts_and_a_packet(bbs, 6);
    bbs_snapshot prepared;
    prepared.save(bbs);

    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<msg_key> general, local;
        std::error_code ec;
        ASSERT_NO_FATAL_FAILURE(run_round(bbs, prepared, {"I", "HUB1"}, {"E", "HUB2"}, general, local));
        EXPECT_EQ(general.size(), 3u + PACKET_MESSAGES / 2);
        EXPECT_EQ(local.size(), 3u + PACKET_MESSAGES / 2);
        for (const auto& [subj, n] : subject_counts(general)) EXPECT_EQ(n, 1) << subj;
        for (const auto& [subj, n] : subject_counts(local)) EXPECT_EQ(n, 1) << subj;

        // The export while the import ran, then one after it: together they
        // send every message of both areas once, the hub's in their order.
        auto sent = split_reply(unzip_member(bbs.path("rep/HUB2.REP"), "HUB2.MSG"));
        // The mailer fetches it: the next export, finding nothing, would
        // leave it in place.
        std::filesystem::remove(bbs.path("rep/HUB2.REP"), ec);
        EXPECT_EQ(bbs.run_vesk({"E", "HUB2"}).exit_code, 0);
        EXPECT_TRUE(log_closed(bbs, "hub2.log"));
        auto rest = split_reply(unzip_member(bbs.path("rep/HUB2.REP"), "HUB2.MSG"));
        std::map<std::string, int> subjects;
        for (const auto* part : {&sent, &rest})
            for (std::size_t i = 1; i < part->size(); ++i) ++subjects[(*part)[i].substr(71, 25)];
        EXPECT_EQ(subjects.size(), 6u + PACKET_MESSAGES);
        for (const auto& [subj, n] : subjects) EXPECT_EQ(n, 1) << subj;
    }
}

// An import and an export of the same hub started together: one waits for
// the other, whichever goes first, and together they do what they would
// have done one after the other. The posts written before go to the hub
// exactly once (counting an export after both), nothing of the hub's does.
TEST(ReliabilityConcurrent, TwoRunsOfOneHubTakeTurns) {
    bbs_tree bbs;
    posts_and_a_packet(bbs, 4);
    bbs_snapshot prepared;
    prepared.save(bbs);

    for (int round = 0; round < ROUNDS / 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        prepared.restore(bbs);
        auto [ri, re] = run_together(bbs, {"I", "HUB1"}, {"E", "HUB1"});
        EXPECT_EQ(ri.exit_code, 0);
        EXPECT_EQ(re.exit_code, 0);
        auto log = bbs.log_lines();
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Log closed on ", 0) == 0; }), 2);
        EXPECT_TRUE(has_line(log, std::to_string(PACKET_MESSAGES) + " messages processed")) << "the import did all its work";
        std::vector<msg_key> general, local;
        ASSERT_EQ(read_base(bbs.path("areas/general"), true, general), "");
        ASSERT_EQ(read_base(bbs.path("areas/local"), false, local), "");
        EXPECT_EQ(general.size() + local.size(), 4u + PACKET_MESSAGES);

        std::vector<std::string> sent = reply_subjects(bbs.path("rep/HUB1.REP"));
        std::error_code ec;
        std::filesystem::remove(bbs.path("rep/HUB1.REP"), ec);
        EXPECT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        for (const auto& s : reply_subjects(bbs.path("rep/HUB1.REP"))) sent.push_back(s);
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, (std::vector<std::string>{"Local post 0", "Local post 1", "Local post 2", "Local post 3"}));
        EXPECT_FALSE(bbs.exists("work1"));
        EXPECT_FALSE(bbs.exists("pnt/HUB1.LCK"));
    }
}

// The hub's lock as another run holds it (this process, on the same file),
// with that run's work in TEMPDIR: a run waits for it up to VESK_LOCK_WAIT
// seconds, then gives up with exit code 4 and a report, and touches none of
// the other run's files. A lock file left by a killed run holds nothing.
TEST(ReliabilityConcurrent, ASecondRunOfOneHubWaitsThenGivesUp) {
    struct lock_case {
        const char* what;
        const char* wait;    // VESK_LOCK_WAIT
        int held_ms;         // how long the other run holds the lock (-1: to the end)
        bool locked;         // false: a lock file nobody holds
        int exit_code;
    };
    const lock_case cases[] = {
        {"the other run ends within the wait", "5", 400, true, 0},
        {"the other run goes on past the wait", "1", -1, true, 4},
        {"no wait", "0", -1, true, 4},
        {"a lock file left by a killed run", "0", -1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        two_hub_bbs(bbs);
        make_packet(bbs, packet_of("ONE", 4), "qwk/HUB1.QWK");
        bbs.write("pnt/HUB1.PNT", std::string(4000, '\0'));
        // The other run's work directory, and its lock.
        bbs.write("work1/messages.dat", "the other run's packet");
        bbs.write("pnt/HUB1.LCK", "4242\r\n");
        const int fd = ::open(bbs.path("pnt/HUB1.LCK").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (c.locked) {
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        } else {
            ::close(fd);
        }
        std::thread release([&] {
            if (c.held_ms < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.held_ms));
            // As a run that ends: its files gone, then the lock.
            std::error_code ec;
            std::filesystem::remove_all(bbs.path("work1"), ec);
            std::filesystem::remove(bbs.path("pnt/HUB1.LCK"), ec);
            ::close(fd);
        });
        auto env = bbs.env;
        env["VESK_LOCK_WAIT"] = c.wait;
        run_result r = run_program(VESK_BIN, {"I", "HUB1"}, bbs.root(), env);
        release.join();
        EXPECT_EQ(r.exit_code, c.exit_code);
        auto log = bbs.log_lines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().rfind("Log closed on ", 0), 0u);
        std::vector<msg_key> general, local;
        ASSERT_EQ(read_base(bbs.path("areas/general"), true, general), "");
        ASSERT_EQ(read_base(bbs.path("areas/local"), false, local), "");
        if (c.exit_code == 0) {
            EXPECT_TRUE(has_line(log, "4 messages processed"));
            EXPECT_EQ(general.size() + local.size(), 4u);
            EXPECT_FALSE(bbs.exists("pnt/HUB1.LCK"));
        } else {
            EXPECT_TRUE(has_line(log, std::string("Another run of HUB1 is going on (process 4242); gave up after ") +
                                          c.wait + " seconds"))
                << testing::PrintToString(log);
            EXPECT_EQ(general.size() + local.size(), 0u);
            EXPECT_EQ(bbs.read("work1/messages.dat"), "the other run's packet");
            EXPECT_EQ(bbs.read("pnt/HUB1.PNT"), std::string(4000, '\0'));
            EXPECT_EQ(bbs.list("pnt"), (std::vector<std::string>{"HUB1.LCK", "HUB1.PNT"}));
        }
        if (c.locked && c.held_ms < 0) ::close(fd);
    }
}

}  // namespace
