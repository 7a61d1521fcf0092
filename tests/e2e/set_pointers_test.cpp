// The Set command from end to end: pointers moved with the real vesk binary,
// then an export that must send exactly the expected messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/reply_fixture.h"

namespace {

// Runs the vesk binary over small message trees and compares the pointer file, the log and the
// reply packet that it leaves. In the main test a first export brings the configured areas'
// pointers to 5, then S with a conference and a count moves them back, and a second export shows
// which messages go out again. The order matters, since the second export works from the pointers
// that S wrote. The other tests give S a conference, an area or an AREA.DAT that it cannot use and
// check what becomes of the pointer file.
const std::string E = "\xE3";

// Three areas of five messages each: A (Squish, conference 0, hub 1),
// B (*.MSG, conference 1, hub 2) and C (Squish, conference 2, not configured).
struct five_each : bbs_tree {
    std::vector<bbs_message> m;
    five_each() {
        add_area("A", "squish", "areas/a");
        add_area("B", "msg", "areas/b");
        add_area("C", "squish", "areas/c");
        // EXPECT_EQ and not ASSERT_EQ, because a fatal assertion returns from its function and
        // GoogleTest does not allow that in a constructor.
        EXPECT_EQ(make_areas(), 0);
        // C gets no line of its own, so the exports pass it over and its pointer stays 0 unless
        // Set names conference 2 by number.
        cfg.add("CONFERENCE", "1,A,0");
        cfg.add("CONFERENCE", "2,B,0");
        write_config();
        for (int i = 1; i <= 5; ++i) {
            bbs_message x;
            x.subj = "Msg " + std::to_string(i);
            x.text = "Text " + std::to_string(i) + "\r";
            m.push_back(x);
        }
        // The flag chooses Squish (true) or *.MSG (false) and has to agree with the type given to
        // add_area above.
        post_messages(path("areas/a"), true, m);
        post_messages(path("areas/b"), false, m);
        post_messages(path("areas/c"), true, m);
    }
    std::vector<std::uint32_t> pointers() const { return pointers_of(read("pnt/HUB1.PNT")); }
    // The subjects of the messages in the packet, with their hub conference.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        const auto parts = split_reply(unzip_member(path("rep/HUB1.REP"), "HUB1.MSG"));
        // Part 0 is the packet's leading block and no message, so the count starts at 1.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            // The subject field of a QWK header is 25 characters at offset 71, filled up with
            // blanks.
            std::string subj = parts[i].substr(71, 25);
            // For an all-blank subject find_last_not_of gives npos, and npos + 1 wraps to 0, so
            // the whole field is erased.
            subj.erase(subj.find_last_not_of(' ') + 1);
            // In a reply packet the number field at offset 1 carries the hub conference. One
            // character is enough here, as the hub conferences are 1 and 2.
            out.push_back(std::string(1, parts[i][1]) + ":" + subj);
        }
        return out;
    }
};

struct set_case {
    const char* name;
    const char* conference;
    const char* count;
    std::vector<std::uint32_t> pointers;  // of conferences 0, 1, 2 after Set
    std::vector<std::string> sent;        // by the export after it
    const char* deleted = nullptr;        // a message file of B deleted before Set
};

TEST(SetPointers, BothFormsThenExport) {
    // With messages 1 to 5, a count of 2 gives pointer 5 - 2 = 3, so 4 and 5 go out again. With
    // 4.msg deleted the last two are 3 and 5, so the pointer has to fall to 2.
    const set_case cases[] = {
        {"all areas, two again", "a", "2", {3, 3, 0}, {"1:Msg 4", "1:Msg 5", "2:Msg 4", "2:Msg 5"}},
        {"All reads as all", "All", "1", {4, 4, 0}, {"1:Msg 5", "2:Msg 5"}},
        {"one conference", "1", "3", {5, 2, 0}, {"2:Msg 3", "2:Msg 4", "2:Msg 5"}},
        {"conference 0", "0", "2", {3, 5, 0}, {"1:Msg 4", "1:Msg 5"}},
        {"the numeric form takes any conference", "2", "2", {5, 5, 3}, {}},
        {"count 0: nothing again", "a", "0", {5, 5, 0}, {}},
        {"count above the highest message: everything again", "a", "99", {0, 0, 0},
         {"1:Msg 1", "1:Msg 2", "1:Msg 3", "1:Msg 4", "1:Msg 5", "2:Msg 1", "2:Msg 2", "2:Msg 3", "2:Msg 4",
          "2:Msg 5"}},
        {"negative count: nothing again", "a", "-3", {5, 5, 0}, {}},
        {"as many as the area holds: all of them", "1", "5", {5, 0, 0},
         {"2:Msg 1", "2:Msg 2", "2:Msg 3", "2:Msg 4", "2:Msg 5"}},
        {"a deleted message leaves no gap in the count", "1", "2", {5, 2, 0}, {"2:Msg 3", "2:Msg 5"},
         "areas/b/4.msg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        five_each bbs;
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        ASSERT_EQ(bbs.sent().size(), 10u);
        // Deleted only after the first export, so the pointer already stands at 5 when Set counts
        // back over the gap.
        if (c.deleted) std::filesystem::remove(bbs.path(c.deleted));

        ASSERT_EQ(bbs.run_vesk({"S", "HUB1", c.conference, c.count}).exit_code, 0);
        const auto p = bbs.pointers();
        ASSERT_EQ(p.size(), 1000u);
        EXPECT_EQ(std::vector<std::uint32_t>(p.begin(), p.begin() + 3), c.pointers);
        EXPECT_TRUE(bbs.exists("pnt/HUB1.PN1")) << "Set rotates the generations";
        // The rotated file holds the pointers from before Set, whatever the case asked for.
        EXPECT_EQ(pointers_of(bbs.read("pnt/HUB1.PN1"))[1], 5u);

        const std::string first_packet = bbs.read("rep/HUB1.REP");
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        if (c.sent.empty()) {
            // With nothing to send, the packet of the first export stays byte for byte, so sent()
            // would still list the old ten messages.
            EXPECT_EQ(bbs.read("rep/HUB1.REP"), first_packet);
            EXPECT_TRUE(has_line(bbs.log_lines(), "Nothing to export!"));
        } else {
            EXPECT_TRUE(same_lines(c.sent, bbs.sent()));
        }
    }
}

struct refused_case {
    const char* conference;
    const char* text;
};

TEST(SetPointers, ConferenceOutOfRangeChangesNothing) {
    const refused_case cases[] = {
        {"1000", "Conference number 1000 is out of range"},
        {"-1", "Conference number -1 is out of range"},
        {"3", "Conference number 3 is out of range"},  // AREA.DAT holds three records
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conference);
        five_each bbs;
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        const std::string before = bbs.read("pnt/HUB1.PNT");
        // A refused conference still ends with exit code 0, so only the log and the unchanged
        // pointer file tell of it.
        ASSERT_EQ(bbs.run_vesk({"S", "HUB1", c.conference, "2"}).exit_code, 0);
        EXPECT_TRUE(has_line(bbs.log_lines(), c.text)) << bbs.log();
        EXPECT_EQ(bbs.read("pnt/HUB1.PNT"), before);
    }
}

TEST(SetPointers, AreaThatCannotBeOpenedKeepsItsPointer) {
    bbs_tree bbs;
    // A path below a plain file cannot be opened by any user, the superuser included, so the test
    // does not depend on permissions.
    bbs.write("areas/plain-file", "not a directory");
    bbs.add_area("Good", "squish", "areas/good");
    bbs.add_area("Bad", "msg", "areas/plain-file/sub");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "1,Good,0");
    bbs.cfg.add("CONFERENCE", "2,Bad,0");
    bbs.write_config();
    std::vector<bbs_message> three(3);
    post_messages(bbs.path("areas/good"), true, three);

    ASSERT_EQ(bbs.run_vesk({"S", "HUB1", "a", "1"}).exit_code, 0);
    EXPECT_TRUE(has_line(bbs.log_lines(), "Could not open area " + bbs.path("areas/plain-file/sub"))) << bbs.log();
    const auto p = pointers_of(bbs.read("pnt/HUB1.PNT"));
    ASSERT_EQ(p.size(), 1000u);
    // Three messages less a count of 1 give pointer 2, while the area that failed keeps the 0 it
    // started from.
    EXPECT_EQ(p[0], 2u);
    EXPECT_EQ(p[1], 0u);
}

TEST(SetPointers, InvalidAreaFileWritesNoPointers) {
    five_each bbs;
    std::string dat = bbs.read("max/AREA.DAT");
    ASSERT_GE(dat.size(), 4u);
    dat[0] = 'X';
    bbs.write("max/AREA.DAT", dat);
    ASSERT_EQ(bbs.run_vesk({"S", "HUB1", "a", "2"}).exit_code, 0);
    EXPECT_TRUE(has_line(bbs.log_lines(), "Invlaid ID in AREA.DAT!")) << bbs.log();
    EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT"));
}

TEST(SetPointers, MissingAreaFileEndsNormally) {
    bbs_tree bbs;  // no CONFERENCE lines, so nothing reads the area files before Set
    bbs.write_config();
    ASSERT_EQ(bbs.run_vesk({"S", "HUB1", "a", "2"}).exit_code, 0);
    EXPECT_TRUE(has_line(bbs.log_lines(), "Error opening Area.Dat file")) << bbs.log();
    // 1000 pointers of 4 bytes each make the 4000 zero bytes.
    EXPECT_EQ(bbs.read("pnt/HUB1.PNT"), std::string(4000, '\0')) << "close_shop saves the unchanged pointers";
}

}  // namespace
