#include "import/dupe_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "import/crc.h"
#include "platform/dos_file.h"
#include "support/harness.h"
#include "support/reply_fixture.h"

namespace {

class recording_reporter final : public dupe_reporter {
public:
    std::vector<std::string> events;
    void rebuild_started() override { events.push_back("rebuild started"); }
    void rebuild_finished() override { events.push_back("rebuild finished"); }
    void duplicate_found() override { events.push_back("duplicate"); }
    void file_fault(int error) override { events.push_back(std::string("fault: ") + std::strerror(error)); }
};

struct open_area {
    explicit open_area(const std::string& path) {
        _minf minf;
        MsgOpenApi(&minf);
        mh = MsgOpenArea(path.c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    }
    ~open_area() {
        if (mh) MsgCloseArea(mh);
        MsgCloseApi();
    }
    HAREA mh = nullptr;
};

XMSG to_header(const std::string& to) {
    XMSG x;
    std::memcpy(x.to, to.data(), to.size());
    return x;
}

// A check of text (kept by the caller) for a message to xmsg->to.
dupe_query make_query(int conf, std::uint8_t method, const std::string& file, HAREA mh, const std::string& text,
                      const XMSG* xmsg) {
    dupe_query q;
    q.conf = conf;
    q.method = method;
    q.file_name = file;
    q.mh = mh;
    q.text = reinterpret_cast<const std::uint8_t*>(text.data());
    q.length = text.size();
    q.xmsg = xmsg;
    return q;
}

TEST(DupeCheck, RebuildKeepsTheNewest3000Messages) {
    temp_tree tree;
    std::vector<bbs_message> msgs(3005);
    for (std::size_t i = 0; i < msgs.size(); ++i) msgs[i].text = "Message " + std::to_string(i + 1) + "\r---\rsig\r";
    post_messages(tree.path("area"), true, msgs);

    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    crc_table table;
    int fd = rebuild_crc(1, tree.path("area.CRC"), a.mh, table);
    ASSERT_GE(fd, 0);
    dos_close(fd);
    ASSERT_EQ(table.entries.size(), 3000u);
    EXPECT_EQ(table.entries.msg_number.front(), 6u);
    EXPECT_EQ(table.entries.msg_number.back(), 3005u);
    const std::string last = "Message 3005\r---\rsig\r";
    EXPECT_EQ(table.entries.text_crc.back(),
              build_crc(static_cast<std::uint32_t>(find_end(reinterpret_cast<const std::uint8_t*>(last.data()),
                                                            last.size())),
                        reinterpret_cast<const std::uint8_t*>(last.data())));
    EXPECT_EQ(table.entries.to_crc.back(), build_crc(3, reinterpret_cast<const std::uint8_t*>("All")));
    EXPECT_EQ(tree.read("area.CRC").size(), 36004u);
}

TEST(DupeCheck, EventsOfOneConference) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    const std::string text = "Hello\r";
    XMSG all = to_header("All"), bob = to_header("Bob");
    dupe_query q = make_query(3, 2, tree.path("area.CRC"), a.mh, text, nullptr);

    crc_table table;
    recording_reporter rep;
    struct step {
        const XMSG* x;
        int want;
        std::vector<std::string> events;
    };
    const step steps[] = {
        {&all, 0, {"rebuild started", "rebuild finished"}},  // no file yet: built from the (empty) area
        {&bob, 0, {}},
        {&all, 1, {"duplicate"}},
    };
    for (const auto& s : steps) {
        rep.events.clear();
        q.xmsg = s.x;
        EXPECT_EQ(check_crc(q, table, rep), s.want);
        EXPECT_EQ(rep.events, s.events);
    }
    EXPECT_EQ(table.last_conf, 3);
    EXPECT_EQ(tree.read("area.CRC").size(), 4u + 24u);

    // No table in hand (as at the start of a run): the file is read.
    table = crc_table{};
    rep.events.clear();
    q.xmsg = &bob;
    EXPECT_EQ(check_crc(q, table, rep), 1);

    // A file that cannot be had counts nothing as a duplicate.
    q.file_name = tree.path("missing/dir/area.CRC");
    rep.events.clear();
    EXPECT_EQ(check_crc(q, table, rep), 0);
    EXPECT_EQ(rep.events, std::vector<std::string>{"fault: No such file or directory"});
    EXPECT_EQ(table.last_conf, NO_CRC_CONF);
}

TEST(DupeCheck, OtherConferencesTablesStayParkedWhileTheirFilesKeepTheirSize) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    const std::string text = "Hello\r";
    XMSG all = to_header("All");
    auto query = [&](int conf, const std::string& file) {
        return make_query(conf, 1, tree.path(file), a.mh, text, &all);
    };
    crc_table table;
    recording_reporter rep;
    ASSERT_EQ(check_crc(query(3, "three.CRC"), table, rep), 0);
    ASSERT_EQ(check_crc(query(4, "four.CRC"), table, rep), 0);

    // Same size, other contents: the parked table is used, not the file.
    std::string bytes = tree.read("three.CRC");
    ASSERT_EQ(bytes.size(), 16u);
    tree.write("three.CRC", std::string(bytes.size(), '\0'));
    EXPECT_EQ(check_crc(query(3, "three.CRC"), table, rep), 1);

    // Another size: the file is read again.
    tree.write("four.CRC", std::string(4, '\0'));
    EXPECT_EQ(check_crc(query(4, "four.CRC"), table, rep), 0);
    EXPECT_EQ(tree.read("four.CRC").size(), 16u);
}

TEST(DupeCheck, ConferencesSharingAFullFileKeepEachOthersEntries) {
    // Two areas whose CRC files have one name (CRCDIR and area paths ending
    // in a backslash). A full file keeps its size when it changes, so only
    // the file itself can tell what the other conference added.
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    crc_entries full;
    for (std::uint32_t i = 0; i < CRC_MAX_ENTRIES; ++i) full.push_back(0xABCD0000u + i, i + 1, 0x1234u);
    const std::vector<std::uint8_t> image = encode_crc_file(full);
    tree.write("CRCDIR.CRC", std::string(image.begin(), image.end()));

    XMSG all = to_header("All");
    const std::string texts[] = {"first in three\r", "only in four\r", "second in three\r"};
    auto query = [&](int conf, const std::string& text) {
        return make_query(conf, 2, tree.path("CRCDIR.CRC"), a.mh, text, &all);
    };
    crc_table table;
    recording_reporter rep;
    ASSERT_EQ(check_crc(query(3, texts[0]), table, rep), 0);
    ASSERT_EQ(check_crc(query(4, texts[1]), table, rep), 0);
    ASSERT_EQ(check_crc(query(3, texts[2]), table, rep), 0);
    EXPECT_EQ(tree.read("CRCDIR.CRC").size(), 36004u);

    // Conference four's message, in conference three (same file) and in the
    // next run (a table read afresh from the file), is a duplicate.
    EXPECT_EQ(check_crc(query(3, texts[1]), table, rep), 1);
    crc_table next_run;
    EXPECT_EQ(check_crc(query(4, texts[1]), next_run, rep), 1);
    EXPECT_EQ(check_crc(query(4, texts[0]), next_run, rep), 1);
}

// Every entry of a file is compared, wherever it stands (the entries are
// compared a block at a time), and only both CRCs together make a duplicate.
TEST(DupeCheck, EveryEntryIsComparedAndBothCrcsMustMatch) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    XMSG all = to_header("All"), bob = to_header("Bob");
    std::vector<std::string> texts;
    for (int k = 0; k < 41; ++k) texts.push_back("Message " + std::to_string(k) + "\r");
    constexpr std::size_t STORED = 40;  // two whole blocks and a part
    crc_entries stored;
    for (std::size_t k = 0; k < STORED; ++k) {
        const auto* text = reinterpret_cast<const std::uint8_t*>(texts[k].data());
        stored.push_back(text_crc_of(2, text, texts[k].size()), 0, to_crc_of(all.to));
    }
    const std::vector<std::uint8_t> image = encode_crc_file(stored);
    recording_reporter rep;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        for (const XMSG* to : {&all, &bob}) {
            tree.write("area.CRC", std::string(image.begin(), image.end()));
            crc_table table;
            const int want = k < STORED && to == &all ? 1 : 0;
            EXPECT_EQ(find_dupe(make_query(0, 2, tree.path("area.CRC"), a.mh, texts[k], to), table, rep), want)
                << "message " << k << " to " << reinterpret_cast<const char*>(to->to);
        }
    }
}

TEST(DupeCheck, TextCrcByMethod) {
    const std::string t = "\r---\rabc";  // hashes nothing
    auto p = reinterpret_cast<const std::uint8_t*>(t.data());
    EXPECT_EQ(text_crc_of(1, p, t.size()), 0xFFFFu);
    EXPECT_EQ(text_crc_of(2, p, t.size()), 0u);
    EXPECT_EQ(text_crc_of(7, reinterpret_cast<const std::uint8_t*>("xyz"), 3), 0u);
    EXPECT_EQ(text_crc_of(2, reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}

}  // namespace

namespace {

// A new message's entry reaches the file only with store_crc, after the
// message is written: a run stopped in between must not leave an entry for
// a message the base never got. And a table in hand is read again when
// another run (a second hub's import) changed the file meanwhile.
TEST(DupeCheck, EntryIsSavedOnlyOnceTheMessageIsWrittenAndOtherRunsAreSeen) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    const std::string one = "First\r", two = "Second\r";
    XMSG all = to_header("All");
    auto query = [&](const std::string& text) { return make_query(0, 2, tree.path("area.CRC"), a.mh, text, &all); };
    recording_reporter rep;
    crc_table run1, run2;
    ASSERT_EQ(find_dupe(query(one), run1, rep), 0);
    EXPECT_EQ(tree.read("area.CRC").size(), 4u);  // rebuilt empty, the entry not yet in it
    crc_table rerun;
    EXPECT_EQ(find_dupe(query(one), rerun, rep), 0) << "a stopped run left an entry";
    store_crc(query(one), run1, rep);
    EXPECT_EQ(tree.read("area.CRC").size(), 16u);

    // The second run stores another message; the first sees it although
    // its own table for the conference is still in hand.
    ASSERT_EQ(check_crc(query(two), run2, rep), 0);
    EXPECT_EQ(find_dupe(query(two), run1, rep), 1);
    EXPECT_EQ(find_dupe(query(one), run1, rep), 1);
}

// The check keeps CRC files open from one message to the next. A file
// deleted, replaced or renamed away during the run is taken by its name
// again: the check does not go on writing a file the name no longer leads to.
TEST(DupeCheck, AFileDeletedReplacedOrRenamedAwayDuringTheRunIsOpenedAgainByName) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    const std::string one = "First\r", two = "Second\r", three = "Third\r", four = "Fourth\r";
    XMSG all = to_header("All");
    auto query = [&](const std::string& text) { return make_query(0, 2, tree.path("area.CRC"), a.mh, text, &all); };
    recording_reporter rep;
    crc_table table;
    ASSERT_EQ(check_crc(query(one), table, rep), 0);
    EXPECT_EQ(table.open_files.size(), 1u);

    // Deleted: built again (from the empty area) and written under its name.
    ASSERT_EQ(std::remove(tree.path("area.CRC").c_str()), 0);
    rep.events.clear();
    EXPECT_EQ(check_crc(query(two), table, rep), 0);
    EXPECT_EQ(rep.events, (std::vector<std::string>{"rebuild started", "rebuild finished"}));
    EXPECT_EQ(tree.read("area.CRC").size(), 16u);

    // Replaced by a rename (by a file of another size, as a file of the
    // same size is taken for the one in hand): the new file's entries are
    // the ones checked, and the next entry goes into it.
    crc_table other;
    for (const std::string* text : {&three, &four})
        ASSERT_EQ(check_crc(make_query(0, 2, tree.path("other.CRC"), a.mh, *text, &all), other, rep), 0);
    other = crc_table{};
    ASSERT_EQ(std::rename(tree.path("other.CRC").c_str(), tree.path("area.CRC").c_str()), 0);
    EXPECT_EQ(check_crc(query(three), table, rep), 1);
    EXPECT_EQ(check_crc(query(two), table, rep), 0);
    EXPECT_EQ(tree.read("area.CRC").size(), 40u);

    // Renamed away, still named, with a new file under the name: taken
    // once the name is looked at again (at most every 100 ms).
    ASSERT_EQ(std::rename(tree.path("area.CRC").c_str(), tree.path("area.BAK").c_str()), 0);
    crc_entries fresh;
    fresh.push_back(text_crc_of(2, reinterpret_cast<const std::uint8_t*>(one.data()), one.size()), 0,
                    to_crc_of(all.to));
    const std::vector<std::uint8_t> image = encode_crc_file(fresh);
    tree.write("area.CRC", std::string(image.begin(), image.end()));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(check_crc(query(one), table, rep), 1);
    EXPECT_EQ(check_crc(query(four), table, rep), 0);
    EXPECT_EQ(tree.read("area.CRC").size(), 28u);
    EXPECT_EQ(tree.read("area.BAK").size(), 40u);
}

// The run-wide table may still hold CRC files open when the process ends
// by std::exit (a run stopped by an error): they are closed by its
// destructor, after the file layer's own records, which must still serve.
TEST(DupeCheckDeathTest, ARunEndingWithCrcFilesKeptOpenExitsCleanly) {
    temp_tree tree;
    const std::string text = "Hello\r";
    XMSG all = to_header("All");
    EXPECT_EXIT(
        {
            open_area a(tree.path("area"));
            recording_reporter rep;
            check_crc(make_query(0, 2, tree.path("area.CRC"), a.mh, text, &all), crcrecs, rep);
            std::exit(crcrecs.open_files.size() == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
