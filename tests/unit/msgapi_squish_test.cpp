// Squish bases: a closed base let go and opened again as its names lead,
// numbering after deletions, first-fit reuse of free frames, max_msg
// trimming, the caller's header left alone, undone creates, and a table of
// damaged bases that must give errors and stay as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "msgapi/squish_check.h"
#include "platform/dos_fault.h"
#include "support/harness.h"
#include "support/msgapi_helpers.h"

namespace {

void patch_u32(temp_tree& t, const std::string& rel, std::size_t at, std::uint32_t v) {
    std::string b = t.read(rel);
    ASSERT_GE(b.size(), at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    t.write(rel, b);
}

std::uint32_t read_u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

class squish_test : public ::testing::Test {
protected:
    void SetUp() override {
        _minf minf;
        minf.def_zone = 1;
        MsgOpenApi(&minf);
    }
    void TearDown() override { MsgCloseApi(); }

    std::string base() const { return t.path("bases/net"); }
    HAREA open(word mode = MSGAREA_CRIFNEC) { return MsgOpenArea(base().c_str(), mode, MSGTYPE_SQUISH); }

    // Writes one message with a text of the given size; its UMSGID.
    UMSGID post(HAREA a, std::size_t size, char fill = 'x', const std::string& to = "All") {
        HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
        if (m == nullptr) return 0;
        XMSG x = make_xmsg("Sender", to, "Subject");
        x.date_written = make_stamp(2024, 5, 6, 7, 8, 10);
        std::string text(size, fill);
        sword rc = MsgWriteMsg(m, 0, &x, reinterpret_cast<const byte*>(text.data()), static_cast<dword>(size),
                               static_cast<dword>(size), 0, nullptr);
        MsgCloseMsg(m);
        return rc == 0 ? MsgMsgnToUid(a, MsgGetHighMsg(a)) : 0;
    }

    // Another writer's message of size bytes, the base's uid-th, written
    // under another name for the same files.
    void another_writer_posts(std::size_t size, UMSGID uid) {
        if (!t.exists("alias")) {
            ASSERT_EQ(::symlink(t.path("bases").c_str(), t.path("alias").c_str()), 0);
        }
        HAREA other = MsgOpenArea(t.path("alias/net").c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(MsgLock(other), 0);
        EXPECT_EQ(post(other, size), uid);
        MsgCloseArea(other);
    }

    // A packer's new base of one message of size bytes, renamed over the
    // base's names.
    void packer_writes_anew(std::size_t size, char fill) {
        HAREA packed = MsgOpenArea(t.path("new/net").c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
        ASSERT_NE(packed, nullptr);
        ASSERT_EQ(MsgLock(packed), 0);
        EXPECT_EQ(post(packed, size, fill), 1u);
        MsgCloseArea(packed);
        for (const char* ext : {".sqd", ".sqi"})
            ASSERT_EQ(::rename((t.path("new/net") + ext).c_str(), (base() + ext).c_str()), 0);
    }

    std::vector<UMSGID> uids(HAREA a) {
        std::vector<UMSGID> v;
        for (dword n = 1; n <= MsgGetNumMsg(a); ++n) v.push_back(MsgMsgnToUid(a, n));
        return v;
    }

    void expect_consistent() {
        std::string problem;
        EXPECT_TRUE(squish_check_base(base(), problem)) << problem;
    }

    // Kills the messages with these UMSGIDs.
    void kill_uids(HAREA a, std::initializer_list<UMSGID> list) {
        for (UMSGID u : list) {
            dword n = MsgUidToMsgn(a, u, UID_EXACT);
            ASSERT_NE(n, 0u) << u;
            ASSERT_EQ(MsgKillMsg(a, n), 0) << u;
        }
    }

    temp_tree t;
};

// The descriptors open in this process.
std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A closed base is let go at once, though its descriptors are kept for the
// next open, which must find the base as its names lead to it then: with
// what another writer appended meanwhile, or the new base a packer wrote and
// renamed over the old names.
TEST_F(squish_test, a_closed_base_is_let_go_and_opened_again_as_its_names_lead) {
    const std::size_t descriptors = open_descriptors();
    HAREA a = open();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(MsgLock(a), 0);
    EXPECT_EQ(post(a, 10), 1u);
    MsgCloseArea(a);
    EXPECT_FALSE(squish_locked(base()));

    // Another writer, here under another name for the same files.
    another_writer_posts(20, 2);
    a = open(MSGAREA_NORMAL);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MsgGetNumMsg(a), 2u);
    ASSERT_EQ(MsgLock(a), 0);
    EXPECT_EQ(post(a, 30), 3u);
    MsgCloseArea(a);
    expect_consistent();

    // A packer's new base, of one message, renamed over the old names.
    packer_writes_anew(40, 'p');
    a = open(MSGAREA_NORMAL);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(uids(a), (std::vector<UMSGID>{1}));
    EXPECT_EQ(read_message(a, 1).text, std::string(40, 'p'));
    MsgCloseArea(a);

    MsgCloseApi();
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_FALSE(squish_locked(base()));
}

// A packer that writes the base anew and renames it over the names while an
// open handle waits for the lock: what the handle stores must go into the
// base the names lead to, not into the files it had open, which no one reads
// again. Opened fresh, and from the descriptors a close kept.
TEST_F(squish_test, a_base_renamed_over_before_the_lock_takes_the_stores) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "descriptors kept from a close" : "opened fresh");
        MsgCloseApi();
        std::filesystem::remove_all(t.path("bases"));
        _minf minf;
        minf.def_zone = 1;
        MsgOpenApi(&minf);
        HAREA a = open();
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(MsgLock(a), 0);
        EXPECT_EQ(post(a, 10, 'a'), 1u);
        MsgCloseArea(a);
        if (!kept) {
            MsgCloseApi();
            MsgOpenApi(&minf);
        }

        a = open(MSGAREA_NORMAL);
        ASSERT_NE(a, nullptr);
        // The packer's base: the same message, written anew.
        for (const char* ext : {".sqd", ".sqi"}) {
            std::filesystem::copy_file(base() + ext, t.path("bases/new") + ext);
            ASSERT_EQ(::rename((t.path("bases/new") + ext).c_str(), (base() + ext).c_str()), 0);
        }
        ASSERT_EQ(MsgLock(a), 0);
        EXPECT_EQ(post(a, 20, 'b'), 2u);
        MsgCloseArea(a);
        MsgCloseApi();

        MsgOpenApi(&minf);
        a = open(MSGAREA_NORMAL);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(uids(a), (std::vector<UMSGID>{1, 2}));
        EXPECT_EQ(read_message(a, 2).text, std::string(20, 'b'));
        MsgCloseArea(a);
        expect_consistent();
    }
}

// A base closed a moment ago and opened again locked in one step is looked
// at under the lock alone: it must find there what happened while it was
// closed (another writer's message, a packer's new base, damage), and, with
// the lock held elsewhere, wait for it as MsgLock does.
TEST_F(squish_test, a_kept_base_opened_locked_finds_what_happened_while_closed) {
    const auto reopen_locked = [&] { return MsgOpenAreaLocked(base().c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH); };
    HAREA a = reopen_locked();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(squish_locked(base()));
    EXPECT_EQ(post(a, 10), 1u);
    MsgCloseArea(a);

    // Another writer's message.
    another_writer_posts(20, 2);
    a = reopen_locked();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(squish_locked(base()));
    EXPECT_EQ(MsgGetNumMsg(a), 2u);
    EXPECT_EQ(post(a, 30), 3u);
    MsgCloseArea(a);
    expect_consistent();

    // The lock held by another program for a moment.
    const int holder = ::open((base() + ".sqd").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &fl), 0);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(holder);
    });
    a = reopen_locked();
    release.join();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(squish_locked(base()));
    EXPECT_EQ(post(a, 35), 4u);
    MsgCloseArea(a);

    // A packer's new base of one message, renamed over the names.
    packer_writes_anew(40, 'p');
    a = reopen_locked();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(uids(a), (std::vector<UMSGID>{1}));
    EXPECT_EQ(post(a, 50, 'q'), 2u);
    MsgCloseArea(a);
    MsgCloseApi();
    _minf minf;
    minf.def_zone = 1;
    MsgOpenApi(&minf);
    a = open(MSGAREA_NORMAL);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(read_message(a, 1).text, std::string(40, 'p'));
    EXPECT_EQ(read_message(a, 2).text, std::string(50, 'q'));
    MsgCloseArea(a);
    expect_consistent();

    // Damage: an end past the file. Refused as an open refuses it, nothing
    // changed.
    a = reopen_locked();
    ASSERT_NE(a, nullptr);
    MsgCloseArea(a);
    patch_u32(t, "bases/net.sqd", 120, 500000);
    const std::string sqd = t.read("bases/net.sqd");
    EXPECT_EQ(reopen_locked(), nullptr);
    EXPECT_EQ(msgapierr, MERR_BADF);
    EXPECT_FALSE(squish_locked(base()));
    EXPECT_EQ(t.read("bases/net.sqd"), sqd);
}

TEST_F(squish_test, uid_to_msgn_after_deletions) {
    HAREA a = open();
    ASSERT_NE(a, nullptr);
    for (dword n : {0u, 1u}) EXPECT_EQ(MsgUidToMsgn(a, n, UID_NEXT), 0u);  // empty base: nothing
    EXPECT_EQ(MsgUidToMsgn(a, 1, UID_PREV), 0u);
    for (int i = 0; i < 9; ++i) ASSERT_EQ(post(a, 10), static_cast<UMSGID>(i + 1));
    kill_uids(a, {1, 3, 4, 6, 7, 8});
    EXPECT_EQ(uids(a), (std::vector<UMSGID>{2, 5, 9}));
    EXPECT_EQ(MsgGetHighMsg(a), 3u);
    struct {
        UMSGID uid;
        dword exact, next, prev;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {5, 2, 2, 2}, {6, 0, 3, 2}, {9, 3, 3, 3}, {10, 0, 0, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(MsgUidToMsgn(a, c.uid, UID_EXACT), c.exact) << c.uid;
        EXPECT_EQ(MsgUidToMsgn(a, c.uid, UID_NEXT), c.next) << c.uid;
        EXPECT_EQ(MsgUidToMsgn(a, c.uid, UID_PREV), c.prev) << c.uid;
    }
    EXPECT_EQ(MsgMsgnToUid(a, 0), 0u);
    EXPECT_EQ(MsgMsgnToUid(a, 4), 0u);
    // With the last message gone, a uid above the others but below the next
    // one to be given out still finds the last message.
    kill_uids(a, {9});
    EXPECT_EQ(MsgUidToMsgn(a, 7, UID_NEXT), 2u);
    EXPECT_EQ(MsgUidToMsgn(a, 10, UID_NEXT), 0u);
    // UMSGIDs are never given out twice.
    EXPECT_EQ(post(a, 5), 10u);
    MsgCloseArea(a);
    expect_consistent();
}

TEST_F(squish_test, appends_take_the_first_free_frame_that_fits) {
    HAREA a = open();
    ASSERT_NE(a, nullptr);
    post(a, 100, 'a');  // frame length 338
    post(a, 500, 'b');  // 738
    post(a, 250, 'c');  // 488
    post(a, 10, 'd');
    kill_uids(a, {1, 2, 3});  // free chain: 338, 738, 488
    const std::size_t size_before = t.read("bases/net.sqd").size();

    // 438 bytes needed: the first fit (738), not the best (488).
    ASSERT_EQ(post(a, 200, 'e'), 5u);
    const std::string sqd = t.read("bases/net.sqd");
    EXPECT_EQ(sqd.size(), size_before);
    const std::uint32_t second = 256 + 28 + 338;
    EXPECT_EQ(read_u32(sqd, second + 12), 738u);  // frame_length kept
    EXPECT_EQ(read_u32(sqd, second + 16), 438u);  // msg_length as needed
    ASSERT_EQ(post(a, 50, 'f'), 6u);              // 288 bytes: into the 338 frame
    EXPECT_EQ(t.read("bases/net.sqd").size(), size_before);
    ASSERT_EQ(post(a, 1000, 'g'), 7u);            // fits nowhere: at the end
    EXPECT_EQ(t.read("bases/net.sqd").size(), size_before + 28 + 1238);

    std::vector<std::pair<std::size_t, char>> want = {{10, 'd'}, {200, 'e'}, {50, 'f'}, {1000, 'g'}};
    ASSERT_EQ(MsgGetNumMsg(a), 4u);
    for (dword n = 1; n <= 4; ++n) {
        read_back r = read_message(a, n);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.text, std::string(want[n - 1].first, want[n - 1].second));
    }
    MsgCloseArea(a);
    expect_consistent();
}

TEST_F(squish_test, max_msg_trims_after_the_skipped_messages) {
    struct {
        dword max_msg, skip_msg;
        int posts;
        std::vector<UMSGID> kept;
    } cases[] = {
        {3, 1, 5, {1, 4, 5}},
        {2, 1, 4, {1, 4}},   // only the skipped message survives each trim
        {1, 0, 3, {3}},
        {3, 3, 5, {1, 2, 3, 5}},  // max_msg no larger than skip_msg: the newest follows the skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.max_msg) + "/" + std::to_string(c.skip_msg));
        temp_tree fresh;
        std::string path = fresh.path("b");
        HAREA a = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
        ASSERT_NE(a, nullptr);
        MsgCloseArea(a);
        std::string sqd = fresh.read("b.sqd");
        for (int i = 0; i < 4; ++i) {
            sqd[124 + i] = static_cast<char>(c.max_msg >> (8 * i));
            sqd[12 + i] = static_cast<char>(c.skip_msg >> (8 * i));
        }
        fresh.write("b.sqd", sqd);
        a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
        MsgLock(a);
        for (int i = 0; i < c.posts; ++i) ASSERT_EQ(post(a, 40 + 10 * i), static_cast<UMSGID>(i + 1));
        EXPECT_EQ(uids(a), c.kept);
        MsgCloseArea(a);
        std::string problem;
        EXPECT_TRUE(squish_check_base(path, problem)) << problem;
    }
}

TEST_F(squish_test, callers_header_is_never_written_back) {
    HAREA a = open();
    HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
    ASSERT_NE(m, nullptr);
    XMSG x = make_xmsg("A", "B", "C");
    x.date_written = make_stamp(2024, 5, 6, 10, 20, 31);
    const XMSG before = x;
    ASSERT_EQ(MsgWriteMsg(m, 0, &x, reinterpret_cast<const byte*>("hi"), 2, 2, 0, nullptr), 0);
    MsgCloseMsg(m);
    EXPECT_EQ(std::memcmp(&x, &before, sizeof x), 0);
    read_back r = read_message(a, 1);
    EXPECT_EQ(r.xmsg.attr, MSGUID);
    EXPECT_EQ(r.xmsg.umsgid, 1u);
    EXPECT_EQ(field_string(r.xmsg.__ftsc_date, 20), "06 May 24  10:20:30");  // true seconds
    MsgCloseArea(a);
}

TEST_F(squish_test, unwritten_create_is_undone_but_its_uid_stays_used) {
    HAREA a = open();
    post(a, 10);
    HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MsgGetNumMsg(a), 2u);
    EXPECT_EQ(MsgCloseMsg(m), 0);
    EXPECT_EQ(MsgGetNumMsg(a), 1u);
    EXPECT_EQ(post(a, 10), 3u);
    EXPECT_EQ(uids(a), (std::vector<UMSGID>{1, 3}));
    // Closing the area closes a message still open (and undoes it).
    ASSERT_NE(MsgOpenMsg(a, MOPEN_CREATE, 0), nullptr);
    EXPECT_EQ(MsgCloseArea(a), 0);
    a = open();
    EXPECT_EQ(MsgGetNumMsg(a), 2u);
    EXPECT_EQ(MsgUnlock(a), -1);
    EXPECT_EQ(msgapierr, MERR_NOLOCK);
    EXPECT_EQ(MsgLock(a), 0);
    EXPECT_EQ(MsgLock(a), 0);
    EXPECT_EQ(MsgUnlock(a), 0);
    EXPECT_EQ(MsgUnlock(a), 0);
    MsgCloseArea(a);
    expect_consistent();
}

TEST_F(squish_test, opening_modes) {
    EXPECT_EQ(open(MSGAREA_NORMAL), nullptr);
    EXPECT_EQ(msgapierr, MERR_NOENT);
    EXPECT_FALSE(t.exists("bases"));
    HAREA a = open(MSGAREA_CREATE);  // parent directories are made
    ASSERT_NE(a, nullptr);
    post(a, 3);
    MsgCloseArea(a);
    const std::string sqd = t.read("bases/net.sqd");
    EXPECT_EQ(open(MSGAREA_CREATE), nullptr);  // create only: an existing base is left alone
    EXPECT_EQ(t.read("bases/net.sqd"), sqd);
    // Names are case-blind.
    a = MsgOpenArea(t.path("BASES/NET").c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH | MSGTYPE_ECHO);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MsgGetNumMsg(a), 1u);
    MsgCloseArea(a);
}

// Damaged copies of the reference base. Each must give an error where the
// damage is met, never crash or loop, and no failed call may change a byte.
TEST_F(squish_test, damaged_bases) {
    enum expect { open_fails, read_fails, append_fails, works };
    struct damage {
        const char* what;
        void (*spoil)(temp_tree&);
        expect outcome;
        dword bad_msg;  // for read_fails: the message that cannot be read
    };
    static const damage cases[] = {
        {"data file cut inside the header", [](temp_tree& t) { t.write("b.sqd", t.read("b.sqd").substr(0, 100)); },
         open_fails, 0},
        {"data file cut inside a frame", [](temp_tree& t) { t.write("b.sqd", t.read("b.sqd").substr(0, 1000)); },
         open_fails, 0},
        {"index file missing", [](temp_tree& t) { ::unlink(t.path("b.sqi").c_str()); }, open_fails, 0},
        {"counts disagree", [](temp_tree& t) { patch_u32(t, "b.sqd", 4, 5); }, open_fails, 0},
        {"frame header size 0", [](temp_tree& t) { patch_u32(t, "b.sqd", 128, 0); }, open_fails, 0},
        {"end_frame past the file", [](temp_tree& t) { patch_u32(t, "b.sqd", 120, 5000); }, open_fails, 0},
        {"garbage after the last frame", [](temp_tree& t) { t.write("b.sqd", t.read("b.sqd") + "junkjunk"); },
         works, 0},
        {"wrong frame id", [](temp_tree& t) { patch_u32(t, "b.sqd", 822, 0x12345678); }, read_fails, 2},
        {"link outside the file", [](temp_tree& t) { patch_u32(t, "b.sqd", 256 + 4, 99999); }, read_fails, 1},
        {"frame longer than the file", [](temp_tree& t) { patch_u32(t, "b.sqd", 256 + 12, 0x7FFFFFF0); },
         read_fails, 1},
        {"message longer than its frame", [](temp_tree& t) { patch_u32(t, "b.sqd", 256 + 16, 600); }, read_fails,
         1},
        {"control longer than the message", [](temp_tree& t) { patch_u32(t, "b.sqd", 822 + 20, 5); }, read_fails,
         2},
        {"index points outside the data", [](temp_tree& t) { patch_u32(t, "b.sqi", 12, 99999); }, read_fails, 2},
        {"index points into a frame's data", [](temp_tree& t) { patch_u32(t, "b.sqi", 12, 300); }, read_fails, 2},
        {"index points at the header", [](temp_tree& t) { patch_u32(t, "b.sqi", 12, 4); }, read_fails, 2},
        {"index cut short", [](temp_tree& t) { t.write("b.sqi", t.read("b.sqi").substr(0, 24)); }, read_fails, 3},
        {"last frame's id wrong", [](temp_tree& t) { patch_u32(t, "b.sqd", 1088, 0); }, read_fails, 3},
        {"last frame links to itself", [](temp_tree& t) { patch_u32(t, "b.sqd", 1088 + 4, 1088); }, read_fails, 3},
        {"free chain into a message", [](temp_tree& t) {
             patch_u32(t, "b.sqd", 112, 822);
             patch_u32(t, "b.sqd", 116, 822);
         }, append_fails, 0},
    };
    temp_tree src;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_tree w;
        w.write("b.sqd", src.read(msgapi_fixture("squish/testarea.sqd")));
        w.write("b.sqi", src.read(msgapi_fixture("squish/testarea.sqi")));
        c.spoil(w);
        const std::string sqd = w.read("b.sqd"), sqi = w.read("b.sqi");
        const std::string path = w.path("b");
        HAREA a = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
        if (c.outcome == open_fails) {
            EXPECT_EQ(a, nullptr);
            EXPECT_TRUE(msgapierr == MERR_BADF || msgapierr == MERR_NOENT) << msgapierr;
        } else {
            ASSERT_NE(a, nullptr);
            MsgLock(a);
            for (dword n = 1; n <= 3; ++n) {
                read_back r = read_message(a, n);
                bool should_fail = c.outcome == read_fails && n == c.bad_msg;
                EXPECT_EQ(r.ok, !should_fail) << "message " << n;
            }
            for (UMSGID u = 0; u <= 4; ++u) MsgUidToMsgn(a, u, UID_NEXT);
            UMSGID got = post(a, 77);
            if (c.outcome == works) {
                EXPECT_EQ(got, 4u);
            } else if (got == 0) {
                EXPECT_EQ(msgapierr, MERR_BADF);
            }
            MsgCloseArea(a);
        }
        // A failed call changed nothing. A failed append leaves only what its
        // create did: one UMSGID used up (header bytes 20-23) and a record
        // past the counted ones.
        const std::string sqd_now = w.read("b.sqd"), sqi_now = w.read("b.sqi");
        if (c.outcome == open_fails) {
            EXPECT_EQ(sqd_now, sqd);
            EXPECT_EQ(sqi_now, sqi);
        } else if (c.outcome == append_fails || sqd_now.size() == sqd.size()) {
            ASSERT_EQ(sqd_now.size(), sqd.size());
            EXPECT_EQ(sqd_now.substr(0, 20), sqd.substr(0, 20));
            EXPECT_EQ(sqd_now.substr(24), sqd.substr(24));
            EXPECT_EQ(sqi_now.substr(0, sqi.size()), sqi);
        }
    }
}

// A write that fails at any step of an append (disk full, or the process
// killed there) leaves a base whose messages all read and which takes the
// next message normally.
// With a free frame to reuse, a failure after the frame left the free chain
// may cost that frame's space (it is then in neither chain); nothing else.
TEST_F(squish_test, failed_write_at_any_step_leaves_a_usable_base) {
    for (bool reuse : {false, true}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(reuse ? "reusing, " : "appending, ") + "write " + std::to_string(nth) + " fails");
            temp_tree fresh;
            std::string path = fresh.path("b");
            HAREA a = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
            ASSERT_NE(a, nullptr);
            MsgLock(a);
            post(a, 60, 'a');
            post(a, 60, 'b');
            if (reuse) {
                post(a, 200, 'z');
                ASSERT_EQ(MsgKillMsg(a, 3), 0);  // its frame is where c goes
            }
            dos_fault_arm(DOS_FAULT_WRITE, nth, ENOSPC);
            UMSGID failed = post(a, 60, 'c');
            dos_fault_clear();
            UMSGID next = post(a, 60, 'd');
            EXPECT_NE(next, 0u);
            std::string want = failed != 0 ? "abcd" : "abd";
            ASSERT_EQ(MsgGetNumMsg(a), want.size());
            for (dword n = 1; n <= want.size(); ++n)
                EXPECT_EQ(read_message(a, n).text, std::string(60, want[n - 1])) << n;
            MsgCloseArea(a);
            std::string problem;
            bool consistent = squish_check_base(path, problem);
            if (!reuse || failed != 0) {
                EXPECT_TRUE(consistent) << problem;
            } else if (!consistent) {
                EXPECT_EQ(problem, "frames outside both chains");
            }
            if (failed != 0) break;  // the fault came after the last write
            ASSERT_LT(nth, 20);
        }
    }
}

// A writer killed after linking its frame but before writing the header
// leaves the frame outside the header's end; the next append takes it in
// instead of writing over it.
TEST_F(squish_test, append_cut_before_its_header_write_is_taken_in) {
    HAREA a = open();
    post(a, 30, 'a');
    post(a, 30, 'b');
    MsgCloseArea(a);
    const std::string two = t.read("bases/net.sqd");
    a = open();
    post(a, 30, 'c');
    MsgCloseArea(a);
    // The header as the create left it: counts and uid new, frame pointers
    // from before the first write.
    std::string sqd = t.read("bases/net.sqd");
    sqd.replace(104, 24, two.substr(104, 24));
    t.write("bases/net.sqd", sqd);
    a = open();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(post(a, 50, 'd'), 4u);
    ASSERT_EQ(MsgGetNumMsg(a), 4u);
    const char want[] = "abcd";
    for (dword n = 1; n <= 4; ++n) EXPECT_EQ(read_message(a, n).text, std::string(n == 4 ? 50 : 30, want[n - 1]));
    MsgCloseArea(a);
    expect_consistent();
}

// A created message is counted on disk only by the header write of its
// first write, so a writer stopped in between (killed, or out of disk)
// leaves a base that is whole as it stands; a writer that appended meanwhile
// without the lock keeps the UMSGIDs rising.
TEST_F(squish_test, create_counts_on_disk_only_with_its_first_write) {
    HAREA a = open();
    post(a, 20, 'a');
    HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MsgGetNumMsg(a), 2u);  // as this process sees it
    expect_consistent();             // as it stands on disk
    HAREA other = open();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(MsgGetNumMsg(other), 1u);
    EXPECT_EQ(post(other, 20, 'b'), 3u);  // the UMSGID after the one taken by the create
    MsgCloseArea(other);
    XMSG x = make_xmsg("Sender", "All", "Subject");
    const std::string text(20, 'c');
    ASSERT_EQ(MsgWriteMsg(m, 0, &x, reinterpret_cast<const byte*>(text.data()), 20, 20, 0, nullptr), 0);
    MsgCloseMsg(m);
    EXPECT_EQ(uids(a), (std::vector<UMSGID>{1, 3, 4}));
    EXPECT_EQ(read_message(a, 3).text, text);
    MsgCloseArea(a);
    expect_consistent();
}

TEST_F(squish_test, creates_under_msglock_never_give_a_umsgid_twice) {
    // Under MsgLock the create only hands its UMSGID out; the header takes
    // it at the first write, or at the close of a create never written.
    HAREA a = open();
    post(a, 20, 'a');
    ASSERT_EQ(MsgLock(a), 0);
    HMSG abandoned = MsgOpenMsg(a, MOPEN_CREATE, 0);
    ASSERT_NE(abandoned, nullptr);
    MsgCloseMsg(abandoned);
    HMSG first = MsgOpenMsg(a, MOPEN_CREATE, 0);
    HMSG second = MsgOpenMsg(a, MOPEN_CREATE, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    XMSG x = make_xmsg("Sender", "All", "Subject");
    const std::string text(20, 'c');
    ASSERT_EQ(MsgWriteMsg(second, 0, &x, reinterpret_cast<const byte*>(text.data()), 20, 20, 0, nullptr), 0);
    ASSERT_EQ(MsgWriteMsg(first, 0, &x, reinterpret_cast<const byte*>(text.data()), 20, 20, 0, nullptr), 0);
    MsgCloseMsg(second);
    MsgCloseMsg(first);
    ASSERT_EQ(MsgUnlock(a), 0);
    // 2 went to the abandoned create; UMSGIDs rise with the message number.
    EXPECT_EQ(uids(a), (std::vector<UMSGID>{1, 4, 5}));
    MsgCloseArea(a);
    expect_consistent();
    a = open();
    EXPECT_EQ(post(a, 20, 'd'), 6u);
    EXPECT_EQ(uids(a), (std::vector<UMSGID>{1, 4, 5, 6}));
    MsgCloseArea(a);
}

TEST_F(squish_test, looping_free_chain_is_refused) {
    HAREA a = open();
    post(a, 10);
    post(a, 10);
    post(a, 10);
    kill_uids(a, {1, 2});  // free chain: 256 -> 532
    MsgCloseArea(a);
    patch_u32(t, "bases/net.sqd", 532 + 4, 256);  // the tail points back to the head
    const std::string sqd = t.read("bases/net.sqd");
    a = open();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(post(a, 5000), 0u);  // fits no free frame: the walk must end
    EXPECT_EQ(msgapierr, MERR_BADF);
    MsgCloseArea(a);
    // The created message was given back; only its UMSGID stays used.
    std::string now = t.read("bases/net.sqd");
    EXPECT_EQ(now.substr(0, 20), sqd.substr(0, 20));
    EXPECT_EQ(now.substr(24), sqd.substr(24));
}

}  // namespace
