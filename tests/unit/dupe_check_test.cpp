#include "import/dupe_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "import/crc.h"
#include "platform/dos_file.h"
#include "support/harness.h"
#include "support/reply_fixture.h"

namespace {

// Records what the check reports; the area is lent by the test and counted
// each time the check asks for it.
class recording_reporter final : public dupe_reporter {
public:
    explicit recording_reporter(HAREA mh = nullptr) : mh_(mh) {}
    std::vector<std::string> events;
    int area_asks = 0;
    HAREA area() override {
        ++area_asks;
        return mh_;
    }
    void let_go_area() override { events.push_back("area let go"); }
    void rebuild_started() override { events.push_back("rebuild started"); }
    void rebuild_finished() override { events.push_back("rebuild finished"); }
    void duplicate_found() override { events.push_back("duplicate"); }
    void file_fault(int error) override { events.push_back(std::string("fault: ") + std::strerror(error)); }

private:
    HAREA mh_;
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
dupe_query make_query(std::uint8_t method, const std::string& file, const std::string& text, const XMSG* xmsg) {
    dupe_query q;
    q.method = method;
    q.file_name = file;
    q.text = reinterpret_cast<const std::uint8_t*>(text.data());
    q.length = text.size();
    q.xmsg = xmsg;
    return q;
}

// One message through the check as the import takes it: looked up, and when
// new, the file marked, the message "written", its entry stored.
dupe_result import_one(const dupe_query& q, crc_table& table, dupe_reporter& rep) {
    dupe_result r = find_dupe(q, table, rep);
    if (r == dupe_result::fresh) {
        mark_crc(table, rep);
        store_crc(table);
    }
    return r;
}

// What rewriting the file for every message left: the rebuilt entries, then
// each new message's entry with number 0, the oldest dropped beyond keep.
std::string per_message_image(crc_entries e, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& added,
                              std::size_t keep = CRCKEEP_DEFAULT) {
    e.keep_newest(keep);
    for (const auto& [text, to] : added) {
        e.keep_newest(keep - 1);
        e.push_back(text, 0, to);
    }
    const std::vector<std::uint8_t> image = encode_crc_file(e);
    return std::string(image.begin(), image.end());
}

std::uint32_t text_crc(std::uint8_t method, const std::string& t) {
    return text_crc_of(method, reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
}

TEST(DupeCheck, RebuildKeepsTheNewest3000Messages) {
    temp_tree tree;
    std::vector<bbs_message> msgs(3005);
    for (std::size_t i = 0; i < msgs.size(); ++i) msgs[i].text = "Message " + std::to_string(i + 1) + "\r---\rsig\r";
    post_messages(tree.path("area"), true, msgs);

    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    crc_entries e;
    collect_area_entries(a.mh, 1, CRCKEEP_DEFAULT, e);
    ASSERT_EQ(e.size(), 3000u);
    EXPECT_EQ(e.msg_number.front(), 6u);
    EXPECT_EQ(e.msg_number.back(), 3005u);
    const std::string last = "Message 3005\r---\rsig\r";
    EXPECT_EQ(e.text_crc.back(),
              build_crc(static_cast<std::uint32_t>(find_end(reinterpret_cast<const std::uint8_t*>(last.data()),
                                                            last.size())),
                        reinterpret_cast<const std::uint8_t*>(last.data())));
    EXPECT_EQ(e.to_crc.back(), build_crc(3, reinterpret_cast<const std::uint8_t*>("All")));
}

// The file is read once and written once: marked (cut to a size that is not
// 4 + 12k) before the first message is stored, so that a run stopped before
// the end leaves a file the next run rebuilds; written at the end with
// exactly what a rewrite for every message would have left.
TEST(DupeCheck, FileMarkedBeforeTheFirstStoreAndWrittenOnceAtTheEnd) {
    temp_tree tree;
    std::vector<bbs_message> held(2);
    held[0].text = "Held one\r";
    held[1].text = "Held two\r";
    held[1].to = "Bob";
    post_messages(tree.path("area"), true, held);
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    crc_entries rebuilt;
    collect_area_entries(a.mh, 2, CRCKEEP_DEFAULT, rebuilt);
    ASSERT_EQ(rebuilt.size(), 2u);

    const std::string file = tree.path("area.CRC");
    const std::string one = "One\r", two = "Two\r";
    XMSG all = to_header("All"), bob = to_header("Bob");
    struct step {
        const std::string* text;
        const XMSG* to;
        dupe_result want;
        std::vector<std::string> events;
    };
    const step steps[] = {
        {&one, &all, dupe_result::fresh, {"rebuild started", "rebuild finished"}},  // no file yet
        {&held[1].text, &bob, dupe_result::duplicate, {"duplicate"}},                // from the rebuild
        {&two, &all, dupe_result::fresh, {}},
        {&one, &all, dupe_result::duplicate, {"duplicate"}},                         // stored in this run
        {&one, &bob, dupe_result::fresh, {}},                                        // another addressee
    };
    recording_reporter rep(a.mh);
    crc_table table;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> added;
    for (const auto& s : steps) {
        rep.events.clear();
        EXPECT_EQ(import_one(make_query(2, file, *s.text, s.to), table, rep), s.want);
        EXPECT_EQ(rep.events, s.events);
        if (s.want == dupe_result::fresh) added.push_back({text_crc(2, *s.text), to_crc_of(s.to->to)});
        // Made empty, which is no valid size: written only at the end.
        EXPECT_EQ(tree.read(file).size(), 0u);
    }
    ASSERT_TRUE(save_crc_files(table, rep));
    EXPECT_EQ(tree.read(file), per_message_image(rebuilt, added));
    EXPECT_TRUE(table.held.empty());

    // The next run reads the file as it is, marks it at its first store and
    // writes it again at its end.
    crc_table next;
    rep.events.clear();
    const std::string three = "Three\r";
    EXPECT_EQ(import_one(make_query(2, file, two, &all), next, rep), dupe_result::duplicate);
    EXPECT_EQ(tree.read(file), per_message_image(rebuilt, added)) << "a duplicate leaves the file alone";
    EXPECT_EQ(import_one(make_query(2, file, three, &all), next, rep), dupe_result::fresh);
    EXPECT_EQ(tree.read(file).size(), crc_file_bytes(rebuilt.size() + added.size()) - 1);
    added.push_back({text_crc(2, three), to_crc_of(all.to)});
    ASSERT_TRUE(save_crc_files(next, rep));
    EXPECT_EQ(tree.read(file), per_message_image(rebuilt, added));
    EXPECT_EQ(rep.events, std::vector<std::string>{"duplicate"});
}

// A full file keeps its newest `keep` entries (CRCKEEP), as the rewrite for
// every message did; a file written under another CRCKEEP keeps what fits
// the window in use; a damaged file, or one holding more than any window, is
// rebuilt from the area.
TEST(DupeCheck, TheWindowKeepsTheNewestEntriesAndUnusableFilesAreRebuilt) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    auto entries = [](std::uint32_t n) {
        crc_entries e;
        for (std::uint32_t i = 0; i < n; ++i) e.push_back(0xABCD0000u + i, i + 1, 0x1234u);
        return e;
    };
    auto image = [](const crc_entries& e) {
        const std::vector<std::uint8_t> b = encode_crc_file(e);
        return std::string(b.begin(), b.end());
    };
    const std::string file = tree.path("area.CRC");
    XMSG all = to_header("All");
    const std::string texts[] = {"first\r", "second\r"};

    struct file_case {
        const char* name;
        crc_entries held;    // what the file holds
        std::string bytes;   // or, when not empty, its bytes
        std::size_t keep;
        bool rebuilt;
    };
    const file_case cases[] = {
        {"full at the default", entries(3000), "", CRCKEEP_DEFAULT, false},
        {"full, the window made longer", entries(3000), "", 10000, false},
        {"10,000 entries, the window made shorter", entries(10000), "", CRCKEEP_DEFAULT, false},
        {"full at the longest window", entries(CRCKEEP_MAX), "", CRCKEEP_MAX, false},
        {"more than the longest window", {}, std::string("\xA1\x86\x01\0", 4), CRCKEEP_MAX, true},  // 100,001
        {"99 bytes", {}, std::string(99, '\0'), CRCKEEP_DEFAULT, true},
        {"count beyond the size", {}, std::string("\x05\0\0\0", 4) + std::string(12, '\0'), CRCKEEP_DEFAULT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("area.CRC", c.bytes.empty() ? image(c.held) : c.bytes);
        recording_reporter rep(a.mh);
        crc_table table;
        table.keep = c.keep;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> added;
        // The oldest entry the window keeps is still a duplicate.
        if (!c.rebuilt) {
            const std::size_t oldest = c.held.size() > c.keep ? c.held.size() - c.keep : 0;
            const std::size_t before = oldest ? oldest - 1 : 0;
            EXPECT_TRUE(table.held.empty());
            crc_entries probe;
            (void)find_dupe(make_query(2, file, texts[0], &all), table, rep);
            table.held.begin()->second.entries.entries(probe);
            ASSERT_EQ(probe.size(), std::min(c.held.size(), c.keep));
            EXPECT_EQ(probe.msg_number.front(), c.held.msg_number[oldest]);
            if (oldest) {
                EXPECT_FALSE(table.held.begin()->second.entries.contains(c.held.text_crc[before], 0x1234u));
            }
            EXPECT_TRUE(table.held.begin()->second.entries.contains(c.held.text_crc[oldest], 0x1234u));
        }
        for (const auto& t : texts) {
            ASSERT_EQ(import_one(make_query(2, file, t, &all), table, rep), dupe_result::fresh);
            added.push_back({text_crc(2, t), to_crc_of(all.to)});
        }
        ASSERT_TRUE(save_crc_files(table, rep));
        EXPECT_EQ(tree.read(file), per_message_image(c.rebuilt ? crc_entries{} : c.held, added, c.keep));
        EXPECT_EQ(rep.events.size(), c.rebuilt ? 2u : 0u);
    }
}

// Every entry of a file is compared, wherever it stands, and only both CRCs
// together make a duplicate.
// A duplicate found in the table needs no area.
TEST(DupeCheck, EveryEntryIsComparedAndBothCrcsMustMatch) {
    temp_tree tree;
    XMSG all = to_header("All"), bob = to_header("Bob");
    std::vector<std::string> texts;
    for (int k = 0; k < 41; ++k) texts.push_back("Message " + std::to_string(k) + "\r");
    constexpr std::size_t STORED = 40;  // two whole blocks and a part
    crc_entries stored;
    for (std::size_t k = 0; k < STORED; ++k) stored.push_back(text_crc(2, texts[k]), 0, to_crc_of(all.to));
    const std::vector<std::uint8_t> image = encode_crc_file(stored);
    tree.write("area.CRC", std::string(image.begin(), image.end()));
    recording_reporter rep;  // no area at all
    crc_table table;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        for (const XMSG* to : {&all, &bob}) {
            const dupe_result want = k < STORED && to == &all ? dupe_result::duplicate : dupe_result::fresh;
            EXPECT_EQ(find_dupe(make_query(2, tree.path("area.CRC"), texts[k], to), table, rep), want)
                << "message " << k << " to " << reinterpret_cast<const char*>(to->to);
        }
    }
    EXPECT_EQ(rep.area_asks, 0);
    EXPECT_TRUE(save_crc_files(table, rep));
    EXPECT_EQ(tree.read("area.CRC"), std::string(image.begin(), image.end()));
}

// A file that cannot be had, or an area that cannot be opened for a rebuild.
TEST(DupeCheck, FaultsOfTheFileCountNothingAsADuplicateAndAMissingAreaStoresNothing) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    XMSG all = to_header("All");
    const std::string text = "Hello\r";
    struct fault_case {
        const char* name;
        std::string file;
        HAREA area;
        dupe_result want;
        std::vector<std::string> events;
    };
    const fault_case cases[] = {
        {"directory missing", "missing/dir/area.CRC", a.mh, dupe_result::fresh, {"fault: No such file or directory"}},
        {"area does not open, no file", "area.CRC", nullptr, dupe_result::no_area, {}},
        {"area does not open, damaged file", "damaged.CRC", nullptr, dupe_result::no_area, {}},
    };
    tree.write("damaged.CRC", "xx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recording_reporter rep(c.area);
        crc_table table;
        EXPECT_EQ(find_dupe(make_query(2, tree.path(c.file), text, &all), table, rep), c.want);
        EXPECT_EQ(rep.events, c.events);
        EXPECT_TRUE(save_crc_files(table, rep));
    }
    EXPECT_FALSE(tree.exists("area.CRC")) << "an area that cannot be opened leaves no file";
    EXPECT_EQ(tree.read("damaged.CRC"), "xx");
}

// Two runs on one file: the second waits while the first holds it, and a run
// that waits first lets go of (writes) the files it holds, so two runs never
// wait for each other and no entry is written over.
TEST(DupeCheck, ASecondRunWaitsForTheFileAndLetsGoOfItsOwnFirst) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    XMSG all = to_header("All");
    const std::string mine = "Mine\r", theirs = "Theirs\r", other = "Other area\r";
    recording_reporter rep(a.mh);
    crc_table first, second;
    second.lock_wait = std::chrono::milliseconds(50);
    ASSERT_EQ(import_one(make_query(2, tree.path("area.CRC"), mine, &all), first, rep), dupe_result::fresh);
    ASSERT_EQ(import_one(make_query(2, tree.path("other.CRC"), other, &all), second, rep), dupe_result::fresh);
    EXPECT_EQ(find_dupe(make_query(2, tree.path("area.CRC"), theirs, &all), second, rep), dupe_result::busy);
    EXPECT_TRUE(second.held.empty());
    EXPECT_EQ(tree.read("other.CRC").size(), crc_file_bytes(1)) << "let go, written, before waiting";

    ASSERT_TRUE(save_crc_files(first, rep));
    EXPECT_EQ(import_one(make_query(2, tree.path("area.CRC"), mine, &all), second, rep), dupe_result::duplicate);
    EXPECT_EQ(import_one(make_query(2, tree.path("area.CRC"), theirs, &all), second, rep), dupe_result::fresh);
    ASSERT_TRUE(save_crc_files(second, rep));
    EXPECT_EQ(tree.read("area.CRC").size(), crc_file_bytes(2));
}

// Beyond hold_max files the least used is let go (written) and read again
// when its area comes back.
TEST(DupeCheck, TheLeastUsedFileIsLetGoToMakeRoom) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    XMSG all = to_header("All");
    recording_reporter rep(a.mh);
    crc_table table;
    table.hold_max = 2;
    const std::string texts[] = {"a\r", "b\r", "c\r"};
    for (const char* name : {"one.CRC", "two.CRC", "one.CRC", "three.CRC"})
        for (const auto& t : texts)
            if (find_dupe(make_query(2, tree.path(name), t, &all), table, rep) == dupe_result::fresh) {
                mark_crc(table, rep);
                store_crc(table);
                break;
            }
    EXPECT_EQ(table.held.size(), 2u);
    EXPECT_EQ(tree.read("two.CRC").size(), crc_file_bytes(1)) << "let go";
    ASSERT_TRUE(save_crc_files(table, rep));
    EXPECT_EQ(tree.read("one.CRC").size(), crc_file_bytes(2));
    EXPECT_EQ(tree.read("three.CRC").size(), crc_file_bytes(1));
}

// Conferences whose CRC files are one file (one name, as with CRCDIR and
// area paths ending in a separator, or two spellings of it) share one table:
// what one stores the other finds, and the file is written once with both.
TEST(DupeCheck, ConferencesSharingAFileShareItsTable) {
    temp_tree tree;
    open_area a(tree.path("area"));
    ASSERT_NE(a.mh, nullptr);
    tree.write("shared.CRC", std::string("\0\0\0\0", 4));
    XMSG all = to_header("All");
    const std::string one = "From conference one\r", two = "From conference two\r";
    recording_reporter rep(a.mh);
    crc_table table;
    const std::string names[] = {tree.path("shared.CRC"), tree.path("SHARED.crc")};
    ASSERT_EQ(import_one(make_query(2, names[0], one, &all), table, rep), dupe_result::fresh);
    ASSERT_EQ(import_one(make_query(2, names[1], two, &all), table, rep), dupe_result::fresh);
    EXPECT_EQ(find_dupe(make_query(2, names[1], one, &all), table, rep), dupe_result::duplicate);
    EXPECT_EQ(find_dupe(make_query(2, names[0], two, &all), table, rep), dupe_result::duplicate);
    EXPECT_EQ(table.held.size(), 1u);
    ASSERT_TRUE(save_crc_files(table, rep));
    EXPECT_EQ(tree.read("shared.CRC"),
              per_message_image({}, {{text_crc(2, one), to_crc_of(all.to)}, {text_crc(2, two), to_crc_of(all.to)}}));
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"area.sqd", "area.sqi", "shared.CRC"}));
}

TEST(DupeCheck, TextCrcByMethod) {
    const std::string t = "\r---\rabc";  // hashes nothing
    auto p = reinterpret_cast<const std::uint8_t*>(t.data());
    EXPECT_EQ(text_crc_of(1, p, t.size()), 0xFFFFu);
    EXPECT_EQ(text_crc_of(2, p, t.size()), 0u);
    EXPECT_EQ(text_crc_of(7, reinterpret_cast<const std::uint8_t*>("xyz"), 3), 0u);
    EXPECT_EQ(text_crc_of(2, reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}

// The run-wide table may still hold CRC files when the process ends by
// std::exit (a run stopped by an error): they are closed at exit, after the
// file layer's own records, which must still serve.
TEST(DupeCheckDeathTest, ARunEndingWithCrcFilesHeldExitsCleanly) {
    temp_tree tree;
    const std::string text = "Hello\r";
    XMSG all = to_header("All");
    EXPECT_EXIT(
        {
            open_area a(tree.path("area"));
            recording_reporter rep(a.mh);
            (void)find_dupe(make_query(2, tree.path("area.CRC"), text, &all), crcrecs, rep);
            std::exit(crcrecs.held.size() == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
