// How a vesk run ends: the normal end saves the pointers and logs the counts
// of every configured conference, resolved through real area files; the
// abnormal end saves and logs nothing but its closing line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

const std::string opened = "Log file opened on 01/01/00 at 09:05";
const std::string closed = "Log closed on 01/01/00 at 09:05";
constexpr int TOTALS_ROW = 13;

std::vector<std::string> count_lines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const auto& line : log)
        if (line.find("messages processed") != std::string::npos) out.push_back(line);
    return out;
}

// Three areas; two CONFERENCE lines find theirs (case-blind), one names no
// area and configures nothing.
void build_bbs(bbs_tree& bbs, int record_length) {
    bbs.add_area("Local", "msg", "areas/local");
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Tech Talk", "squish", "areas/tech");
    ASSERT_EQ(bbs.make_areas(record_length), 0);
    bbs.cfg.add("CONFERENCE", "7,TECH TALK,2");
    bbs.cfg.add("CONFERENCE", "12,general,0");
    bbs.cfg.add("CONFERENCE", "3,Nowhere,0");
    bbs.write_config();
}

TEST(DriverShutdown, NormalEndLogsEveryConfiguredConferenceAndSavesPointers) {
    for (int record_length : {0, 1120, 210}) {
        SCOPED_TRACE("record length " + std::to_string(record_length));
        bbs_tree bbs;
        build_bbs(bbs, record_length);
        // Nothing to export: the run still ends normally.
        run_result r = bbs.run_vesk({"E", "HUB1"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> log = bbs.log_lines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front(), opened);
        EXPECT_EQ(log.back(), closed);
        EXPECT_TRUE(same_lines({"0 messages processed in conference 1", "0 messages processed in conference 2",
                                "0 messages processed"},
                               count_lines(log)));
        EXPECT_EQ(bbs.read("pnt/HUB1.PNT"), std::string(4000, '\0'));
        EXPECT_FALSE(bbs.exists("$temp$"));
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        // Centred by its length with the line end.
        EXPECT_EQ(s.text_at(TOTALS_ROW, 29, 20), "0 messages processed");
    }
}

TEST(DriverShutdown, LogIsAppendedAndEachNormalEndRotatesThePointerFile) {
    bbs_tree bbs;
    build_bbs(bbs, 0);
    bbs.write("vesk.log", "earlier run\r\n");
    ASSERT_EQ(bbs.run_vesk({"e", "HUB1"}).exit_code, 0);
    ASSERT_EQ(bbs.run_vesk({"e", "HUB1"}).exit_code, 0);
    std::vector<std::string> log = bbs.log_lines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "earlier run");
    int opened_lines = 0, closed_lines = 0;
    for (const auto& line : log) {
        opened_lines += line == opened;
        closed_lines += line == closed;
    }
    EXPECT_EQ(opened_lines, 2);
    EXPECT_EQ(closed_lines, 2);
    EXPECT_EQ(bbs.list("pnt"), (std::vector<std::string>{"HUB1.PN1", "HUB1.PNA", "HUB1.PNT"}));
}

TEST(DriverShutdown, AbnormalEndLeavesThePointerFileAndForeignFilesAlone) {
    bbs_tree bbs;
    build_bbs(bbs, 0);
    const std::string pointers = std::string(4, '\x05') + std::string(3996, '\0');
    bbs.write("pnt/HUB1.PNT", pointers);
    // An import without a packet ends through the abnormal shutdown after a
    // full start-up.
    run_result r = bbs.run_vesk({"I", "HUB1"});
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> log = bbs.log_lines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), opened);
    EXPECT_EQ(log.back(), closed);
    EXPECT_TRUE(count_lines(log).empty());
    EXPECT_EQ(bbs.read("pnt/HUB1.PNT"), pointers);
    EXPECT_EQ(bbs.list("pnt"), std::vector<std::string>{"HUB1.PNT"});
}

TEST(DriverShutdown, AbnormalEndWorksBeforeTheLogAndTheWorkMemoryExist) {
    // A CONFERENCE line needs the area files while the configuration is
    // still being read; without them the run ends at once. The work files
    // cleared are those of "$temp$", also when an empty TEMPDIR line, which
    // means "$temp$", stands before the CONFERENCE line.
    for (bool empty_tempdir_line : {false, true}) {
        SCOPED_TRACE(empty_tempdir_line ? "TEMPDIR= before the CONFERENCE line" : "no TEMPDIR line");
        bbs_tree bbs;
        if (empty_tempdir_line) bbs.cfg.add("TEMPDIR", "");
        bbs.cfg.add("CONFERENCE", "12,General,0");
        bbs.write_config();
        bbs.write("$temp$/notes.txt", "kept");
        bbs.write("$temp$/MESSAGES.DAT", "work file");
        run_result r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_FALSE(bbs.exists("vesk.log"));
        EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT"));
        EXPECT_EQ(bbs.list("$temp$"), std::vector<std::string>{"notes.txt"});
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        const std::string text = "Error Opening Area.Dat or Area.Idx";
        EXPECT_EQ(s.text_at(15, (80 - static_cast<int>(text.size())) / 2, static_cast<int>(text.size())), text);
        EXPECT_EQ(s.row(TOTALS_ROW).find("processed"), std::string::npos);
    }
}

}  // namespace
