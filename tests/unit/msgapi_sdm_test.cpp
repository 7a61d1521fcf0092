// *.MSG areas: numbering with gaps, either case of the extension, exclusive
// creation, echo areas, kludge lines both ways, short files, the kept scan.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "msgapi/msg_header.h"
#include "msgapi/sdm_convert.h"
#include "support/harness.h"
#include "support/msgapi_helpers.h"

namespace {

// A message file as another program would leave it.
std::string msg_file(const std::string& from, const std::string& body) {
    XMSG x = make_xmsg(from, "All", "Subject");
    x.date_written = make_stamp(2024, 1, 2, 3, 4, 6);
    std::uint8_t raw[MSG_HEADER_SIZE];
    encode_msg_header(sdm_header_from_xmsg(x), raw);
    return std::string(reinterpret_cast<const char*>(raw), MSG_HEADER_SIZE) + body;
}

class sdm_area_test : public ::testing::Test {
protected:
    void SetUp() override {
        _minf minf;
        minf.def_zone = 2;
        MsgOpenApi(&minf);
    }
    void TearDown() override { MsgCloseApi(); }

    HAREA open(const std::string& rel, word type = MSGTYPE_SDM, word mode = MSGAREA_CRIFNEC) {
        return MsgOpenArea(t.path(rel).c_str(), mode, type);
    }
    // Creates and writes one message; its number.
    dword post(HAREA a, const std::string& text, const XMSG* header = nullptr) {
        HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
        if (m == nullptr) return 0;
        XMSG x = header != nullptr ? *header : make_xmsg("Me", "You", "Hi");
        MsgWriteMsg(m, 0, &x, reinterpret_cast<const byte*>(text.data()), static_cast<dword>(text.size()),
                    static_cast<dword>(text.size()), 0, nullptr);
        MsgCloseMsg(m);
        return MsgGetHighMsg(a);
    }

    temp_tree t;
};

// A new message's file appears under its name only whole, at the first
// write: a writer stopped before (killed, out of disk) leaves no empty or
// half-written message. When another writer took the number meanwhile, the
// message takes the next one; nothing is overwritten.
TEST_F(sdm_area_test, new_message_appears_whole_and_never_over_another) {
    HAREA a = open("area");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(post(a, "one\r"), 1u);
    HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MsgGetHighMsg(a), 2u);
    EXPECT_EQ(t.list("area"), std::vector<std::string>{"1.msg"});
    t.write("area/2.msg", msg_file("Other writer", "two\r"));
    XMSG x = make_xmsg("Me", "You", "Mine");
    const std::string text = "mine\r";
    ASSERT_EQ(MsgWriteMsg(m, 0, &x, reinterpret_cast<const byte*>(text.data()), 5, 5, 0, nullptr), 0);
    MsgCloseMsg(m);
    EXPECT_EQ(t.list("area"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
    EXPECT_EQ(MsgGetHighMsg(a), 3u);
    // The current message is the one written, whatever others add above it
    // afterwards: the import takes its number from there.
    EXPECT_EQ(MsgGetCurMsg(a), 3u);
    // The handle knows the other writer's message below this one: a caller
    // asking what lies below the message it just wrote must find it.
    EXPECT_EQ(MsgGetNumMsg(a), 3u);
    EXPECT_EQ(MsgUidToMsgn(a, 2, UID_PREV), 2u);
    EXPECT_EQ(t.read("area/2.msg"), msg_file("Other writer", "two\r"));
    EXPECT_EQ(t.read("area/3.msg").substr(MSG_HEADER_SIZE), "\1INTL 0:0/0 0:0/0\r" + text);
    MsgCloseArea(a);
}

TEST_F(sdm_area_test, numbers_with_gaps_are_file_numbers_and_uids) {
    t.write("area/2.msg", msg_file("Two", "2\r"));
    t.write("area/5.MSG", msg_file("Five", "5\r"));  // as a DOS program names it
    t.write("area/9.msg", msg_file("Nine", "9\r"));
    t.write("area/lastread.bbs", "xx");
    HAREA a = open("area");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MsgGetHighMsg(a), 9u);
    EXPECT_EQ(MsgGetNumMsg(a), 3u);
    struct {
        UMSGID uid;
        dword exact, next, prev;
    } cases[] = {{0, 0, 2, 0}, {1, 0, 2, 0}, {5, 5, 5, 5}, {6, 0, 9, 5}, {9, 9, 9, 9}, {10, 0, 0, 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(MsgUidToMsgn(a, c.uid, UID_EXACT), c.exact) << c.uid;
        EXPECT_EQ(MsgUidToMsgn(a, c.uid, UID_NEXT), c.next) << c.uid;
        EXPECT_EQ(MsgUidToMsgn(a, c.uid, UID_PREV), c.prev) << c.uid;
    }
    for (dword n : {2u, 5u, 9u, 7u}) EXPECT_EQ(MsgMsgnToUid(a, n), n);

    read_back five = read_message(a, 5);
    ASSERT_TRUE(five.ok);
    EXPECT_EQ(field_string(five.xmsg.from, 36), "Five");
    EXPECT_EQ(five.text, "5\r");
    EXPECT_EQ(MsgOpenMsg(a, MOPEN_READ, 3), nullptr);
    EXPECT_EQ(msgapierr, MERR_NOENT);

    // The next message goes above the highest, in lower case.
    EXPECT_EQ(post(a, "ten\r"), 10u);
    EXPECT_EQ(MsgGetNumMsg(a), 4u);
    EXPECT_EQ(MsgUidToMsgn(a, 10, UID_EXACT), 10u);
    EXPECT_TRUE(t.exists("area/10.msg"));
    EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_F(sdm_area_test, create_moves_past_numbers_another_writer_took) {
    t.write("area/1.msg", msg_file("One", ""));
    HAREA a = open("area");
    ASSERT_NE(a, nullptr);
    // After this area was scanned, another writer took 2 and 3 (in upper
    // case), and something named 4.msg that is no file blocks 4.
    t.write("area/2.msg", msg_file("Other", ""));
    t.write("area/3.MSG", msg_file("Other", ""));
    t.make_dir("area/4.msg");
    EXPECT_EQ(post(a, "mine\r"), 5u);
    EXPECT_EQ(t.read("area/2.msg"), msg_file("Other", ""));
    EXPECT_EQ(MsgUidToMsgn(a, 3, UID_EXACT), 3u);
    EXPECT_EQ(MsgCloseArea(a), 0);
    HAREA again = open("area");
    EXPECT_EQ(MsgGetHighMsg(again), 5u);
    EXPECT_EQ(MsgGetNumMsg(again), 4u);
    MsgCloseArea(again);
}

// Another writer's message that appears within one clock tick of this
// process's last look leaves the directory's time as it was: the create,
// finding its number taken, moves past it, and the area then counts it, so
// that what lies below the new message is known.
TEST_F(sdm_area_test, a_number_another_writer_took_in_the_same_tick_is_counted) {
    HAREA a = open("area");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(post(a, "one\r"), 1u);
    struct stat before;
    ASSERT_EQ(::stat(t.path("area").c_str(), &before), 0);
    t.write("area/2.msg", msg_file("Other writer", "two\r"));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, t.path("area").c_str(), times, 0), 0);
    EXPECT_EQ(post(a, "mine\r"), 3u);
    EXPECT_EQ(MsgGetNumMsg(a), 3u);
    EXPECT_EQ(MsgUidToMsgn(a, 2, UID_PREV), 2u);
    MsgCloseArea(a);
}

TEST_F(sdm_area_test, create_after_a_run_of_messages_by_another_writer_counts_them_all) {
    t.write("area/1.msg", msg_file("One", ""));
    HAREA a = open("area");
    ASSERT_NE(a, nullptr);
    // A tosser writes 2 to 60 while this area is open: the create lands
    // above all of them at once, and the area counts every one.
    for (int n = 2; n <= 60; ++n) t.write("area/" + std::to_string(n) + ".msg", msg_file("Tosser", ""));
    EXPECT_EQ(post(a, "mine\r"), 61u);
    EXPECT_EQ(MsgGetCurMsg(a), 61u);
    EXPECT_EQ(MsgGetNumMsg(a), 61u);
    EXPECT_EQ(t.read("area/60.msg"), msg_file("Tosser", ""));
    EXPECT_EQ(MsgCloseArea(a), 0);
}

TEST_F(sdm_area_test, echo_areas_keep_number_one_for_the_high_water_mark) {
    HAREA a = open("echo", MSGTYPE_SDM | MSGTYPE_ECHO);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(post(a, "first\r"), 2u);
    EXPECT_FALSE(t.exists("echo/1.msg"));
    MsgCloseArea(a);

    t.write("echo2/1.msg", msg_file("-=|SquishMail|=-", "NOECHO"));
    a = open("echo2", MSGTYPE_ECHO);
    EXPECT_EQ(post(a, "first\r"), 2u);
    EXPECT_EQ(t.read("echo2/1.msg"), msg_file("-=|SquishMail|=-", "NOECHO"));
    MsgCloseArea(a);

    // Without the echo bit number 1 is an ordinary message.
    a = open("net", 0);
    EXPECT_EQ(post(a, "first\r"), 1u);
    MsgCloseArea(a);
}

// The last number a message can be opened by is 4294967292 (the three above
// are MSGNUM_NEXT, MSGNUM_PREV and MSGNUM_CUR): files numbered above it are
// no messages, and a message is never created past it, in an echo area
// either, nor put below the highest instead.
TEST_F(sdm_area_test, nothing_is_created_past_the_last_number) {
    for (word type : {word{MSGTYPE_SDM}, word{MSGTYPE_SDM | MSGTYPE_ECHO}}) {
        SCOPED_TRACE(type);
        const std::string dir = "full" + std::to_string(type);
        t.write(dir + "/7.msg", msg_file("Seven", "7\r"));
        t.write(dir + "/4294967292.MSG", msg_file("Last", "last\r"));
        t.write(dir + "/4294967295.msg", msg_file("Current", "no message\r"));
        HAREA a = open(dir, type);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(MsgGetHighMsg(a), 4294967292u);
        EXPECT_EQ(MsgGetNumMsg(a), 2u);
        EXPECT_EQ(read_message(a, 4294967292u).text, "last\r");
        EXPECT_EQ(MsgOpenMsg(a, MOPEN_CREATE, 0), nullptr);
        EXPECT_EQ(t.list(dir), (std::vector<std::string>{"4294967292.MSG", "4294967295.msg", "7.msg"}));
        MsgCloseArea(a);
    }
}

TEST_F(sdm_area_test, kludges_zones_and_points_both_ways) {
    HAREA a = open("net");
    ASSERT_NE(a, nullptr);
    HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
    ASSERT_NE(m, nullptr);
    XMSG x = make_xmsg("Me", "You", "Hi");
    x.orig = {1, 100, 200, 5};
    x.dest = {2, 300, 400, 6};
    const std::string ctrl("\x01MSGID: 1:100/200.5 1234abcd\x01PID: T\0", 36);
    const std::string text = "Line one\rLine two\x8Dsoft\r";
    ASSERT_EQ(MsgWriteMsg(m, 0, &x, reinterpret_cast<const byte*>(text.data()), static_cast<dword>(text.size()),
                          static_cast<dword>(text.size()), static_cast<dword>(ctrl.size()),
                          reinterpret_cast<const byte*>(ctrl.data())),
              0);
    MsgCloseMsg(m);
    const std::string kludges =
        "\x01INTL 2:300/400 1:100/200\r\x01" "FMPT 5\r\x01TOPT 6\r\x01MSGID: 1:100/200.5 1234abcd\r\x01PID: T\r";
    const std::string file = t.read("net/1.msg");
    ASSERT_EQ(file.size(), MSG_HEADER_SIZE + kludges.size() + text.size());
    EXPECT_EQ(file.substr(MSG_HEADER_SIZE), kludges + text);

    read_back r = read_message(a, 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.first_read, text.size());  // five kludge lines, still the true count
    EXPECT_EQ(r.text_len, text.size());
    EXPECT_EQ(r.ctrl_len, kludges.size() - 5 + 1);
    EXPECT_EQ(r.ctrl.substr(0, 25), "\x01INTL 2:300/400 1:100/200");
    EXPECT_EQ(r.xmsg.orig.zone, 1);
    EXPECT_EQ(r.xmsg.orig.point, 5);
    EXPECT_EQ(r.xmsg.dest.zone, 2);
    EXPECT_EQ(r.xmsg.dest.point, 6);

    // Offsets count from the start of the text proper.
    m = MsgOpenMsg(a, MOPEN_READ, 1);
    byte part[8] = {};
    EXPECT_EQ(MsgReadMsg(m, nullptr, 5, 3, part, 0, nullptr), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part), 3), "one");
    MsgCloseMsg(m);
    MsgCloseArea(a);
}

TEST_F(sdm_area_test, short_and_odd_files_give_errors_not_crashes) {
    t.write("bad/1.msg", std::string(100, 'x'));      // header cut short
    t.write("bad/2.msg", "");                         // created, never written
    t.write("bad/3.msg", msg_file("K", std::string(20000, '\x01')));  // endless kludge
    t.write("bad/4.msg", msg_file("Ok", "fine"));
    t.write("bad/0.msg", msg_file("Zero", ""));        // number 0 is no message
    t.write("bad/notes.txt", "x");
    HAREA a = open("bad");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MsgGetNumMsg(a), 4u);
    for (dword n : {1u, 2u}) {
        EXPECT_EQ(MsgOpenMsg(a, MOPEN_READ, n), nullptr) << n;
        EXPECT_EQ(msgapierr, MERR_BADF);
    }
    read_back k = read_message(a, 3);
    ASSERT_TRUE(k.ok);
    EXPECT_EQ(k.text_len, 0u);
    EXPECT_EQ(k.ctrl_len, 20000u + 1);
    EXPECT_EQ(read_message(a, 4).text, "fine");
    // Nothing was changed by reading.
    EXPECT_EQ(t.read("bad/1.msg"), std::string(100, 'x'));
    MsgCloseArea(a);
}

TEST_F(sdm_area_test, kept_scan_follows_changes_by_others) {
    HAREA a = open("area");
    EXPECT_EQ(post(a, "1\r"), 1u);
    EXPECT_EQ(post(a, "2\r"), 2u);
    MsgCloseArea(a);
    // Another program deletes 1 and renames 2 to 7 behind our back.
    ASSERT_EQ(std::rename(t.path("area/2.msg").c_str(), t.path("area/7.msg").c_str()), 0);
    ASSERT_EQ(std::remove(t.path("area/1.msg").c_str()), 0);
    a = open("area");
    EXPECT_EQ(MsgGetHighMsg(a), 7u);
    EXPECT_EQ(MsgGetNumMsg(a), 1u);
    EXPECT_EQ(post(a, "8\r"), 8u);
    MsgCloseArea(a);
}

// The duplicate check hashes a message's text from where the area will give
// it back; a rebuild of the CRC file hashes what the area gives. The two
// must meet for every text, kludge lines and line ends at its start
// included, with the automatic zone and point lines or without them.
TEST_F(sdm_area_test, text_read_back_is_where_the_stored_text_begins) {
    struct read_back_case {
        std::string text;
        std::string ctrl;
    };
    const std::vector<read_back_case> cases = {
        {"Hello\r", ""},
        {"", ""},
        {"\nHello\r", ""},
        {"\r\nHello\r", ""},
        {"\r\rHello\r", ""},
        {"AREA:FOO\rHello\r", ""},
        {"Alpha\r", ""},
        {"\x01PID: X\rHello\r", ""},
        {"\x01PID: X\r\r\x01" "EID: Y\n\rHello", ""},
        {"Hello", std::string("\x01MSGID: 1:2/3 abc\0", 18)},
        {"\nHello", std::string("\x01MSGID: 1:2/3 abc\0", 18)},
        {"Hello", "\x01" "ENDS\n"},
        {"", "\x01MSGID: x"},
        {"AREA:X\r\x01Y\rText", "\x01" "AREA:FOO"},
    };
    HAREA a = open("back");
    ASSERT_NE(a, nullptr);
    for (bool zones : {false, true}) {
        XMSG x = make_xmsg("Me", "You", "Hi");
        if (zones) {
            x.orig = {1, 100, 200, 5};
            x.dest = {3, 300, 400, 0};
        } else {
            x.orig = {2, 100, 200, 0};
            x.dest = {2, 300, 400, 0};
        }
        for (const read_back_case& c : cases) {
            const auto* text = reinterpret_cast<const byte*>(c.text.data());
            const auto* ctrl = reinterpret_cast<const byte*>(c.ctrl.data());
            const auto tlen = static_cast<dword>(c.text.size());
            const auto clen = static_cast<dword>(c.ctrl.size());
            HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(MsgWriteMsg(m, 0, &x, text, tlen, tlen, clen, clen ? ctrl : nullptr), 0);
            MsgCloseMsg(m);
            const read_back r = read_message(a, MsgGetHighMsg(a));
            ASSERT_TRUE(r.ok);
            const dword start = MsgTextReadBack(MSGTYPE_SDM, &x, clen ? ctrl : nullptr, clen, text, tlen);
            ASSERT_LE(start, tlen);
            EXPECT_EQ(c.text.substr(start), r.text) << testing::PrintToString(c.text) << " "
                                                    << testing::PrintToString(c.ctrl) << " zones " << zones;
        }
    }
    MsgCloseArea(a);
}

// The open of a directory not read before finds it readable and leaves the
// scan to the first question: a directory gone by then gives an area that
// holds nothing and takes nothing, as one gone before the open could not be
// opened.
TEST_F(sdm_area_test, an_area_whose_directory_went_after_the_open_takes_nothing) {
    t.write("area/1.msg", msg_file("Other", "1\r"));
    HAREA a = open("area");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(std::rename(t.path("area").c_str(), t.path("moved").c_str()), 0);
    EXPECT_EQ(MsgGetNumMsg(a), 0u);
    EXPECT_EQ(MsgOpenMsg(a, MOPEN_CREATE, 0), nullptr);
    EXPECT_EQ(msgapierr, MERR_NOENT);
    EXPECT_EQ(MsgOpenMsg(a, MOPEN_CREATE, 5), nullptr);
    MsgCloseArea(a);
    EXPECT_FALSE(t.exists("area"));
    EXPECT_EQ(t.list("moved"), std::vector<std::string>{"1.msg"});
}

TEST_F(sdm_area_test, opening_modes_and_handle_rules) {
    EXPECT_EQ(open("missing", MSGTYPE_SDM, MSGAREA_NORMAL), nullptr);
    EXPECT_EQ(msgapierr, MERR_NOENT);
    EXPECT_FALSE(t.exists("missing"));
    HAREA a = open("deep/er/area");  // the whole path is made
    ASSERT_NE(a, nullptr);
    HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MsgCloseArea(a), -1);
    EXPECT_EQ(msgapierr, MERR_EOPEN);
    EXPECT_EQ(MsgCloseMsg(m), 0);
    EXPECT_EQ(MsgCloseMsg(m), -1);  // a stale handle is refused
    EXPECT_EQ(msgapierr, MERR_BADH);
    EXPECT_EQ(MsgLock(a), 0);
    EXPECT_EQ(MsgUnlock(a), 0);
    EXPECT_EQ(MsgCloseArea(a), 0);
    // Any type without the Squish bit is a *.MSG area; a trailing separator
    // and case do not matter.
    a = MsgOpenArea((t.path("DEEP/ER/AREA") + "/").c_str(), MSGAREA_NORMAL, 0x80);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MsgGetHighMsg(a), 0u);  // an unwritten create leaves no file behind
    EXPECT_EQ(t.list("deep/er/area"), std::vector<std::string>{});
    MsgCloseArea(a);
}

}  // namespace
