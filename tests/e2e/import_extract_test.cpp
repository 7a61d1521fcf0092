// The unpacking of the hub's packet: the EXTRACT command line as the
// archiver sees it, and every kind of result of the extraction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

constexpr int MESSAGE_ROW = 15;
const std::string closed = "Log closed on 01/01/00 at 09:05";

const std::string one_message = qwk_message(20, "ALL", "A", "ONE", "one\n");

void local_area(bbs_tree& bbs) {
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "20,Local,0");
}

TEST(ImportExtract, FailuresEndTheRunWithoutSavingPointers) {
    struct fail_case {
        const char* name;
        std::string extract;  // "" keeps vesk-unzip
        bool make;            // build the packet
        std::string comspec;  // "" for none
        std::string report;   // with PACKET for the packet's name
    };
    const fail_case cases[] = {
        {"no packet", "", false, "", "Can't find packet:PACKET"},
        {"disk full", "sh ex50.sh", true, "", "Error uncompressing packet:PACKET. Disk full?"},
        {"exit code 9 of any program", "sh ex9.sh", true, "", "Can't find packet:PACKET"},
        {"interpreter cannot start", "", true, "/no/such/shell", "Error uncompressing packet: PACKET. 2"},
        {"packet without MESSAGES.DAT", "sh exnone.sh", true, "", "Unknown error opening messages.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        local_area(bbs);
        bbs.write("ex50.sh", "exit 50\n");
        bbs.write("ex9.sh", "exit 9\n");
        bbs.write("exnone.sh", "exit 0\n");
        if (!c.extract.empty()) bbs.cfg.set("EXTRACT", c.extract);
        bbs.write_config();
        if (c.make) make_packet(bbs, one_message);
        if (!c.comspec.empty()) bbs.env["COMSPEC"] = c.comspec;

        run_result r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, 0);
        std::string report = c.report;
        if (auto at = report.find("PACKET"); at != std::string::npos)
            report.replace(at, 6, bbs.path("qwk") + "/HUB1.QWK");
        auto log = bbs.log_lines();
        EXPECT_TRUE(has_line(log, report)) << report;
        EXPECT_FALSE(has_line(log, "0 messages processed"));  // the abnormal end logs no counts
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), closed);
        EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT"));
        EXPECT_TRUE(read_area(bbs.path("areas/local"), false).empty());
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        EXPECT_NE(s.row(MESSAGE_ROW).find(report.substr(0, 40)), std::string::npos) << s.row(MESSAGE_ROW);
    }
}

TEST(ImportExtract, OtherResultsLetTheImportGoOn) {
    struct go_case {
        const char* name;
        std::string extract;
        bool tools_on_path = false;
    };
    const go_case cases[] = {
        {"vesk-unzip by its full name, no NETFLAGS.DAT in the packet", ""},
        {"vesk-unzip found along PATH", "vesk-unzip", true},
        {"unpacked, then exit code 1", "sh ex1.sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        local_area(bbs);
        // Shows the arguments as the archiver got them, then unpacks.
        bbs.write("ex1.sh", "printf '%s\\n' \"$@\" > args.txt\n" + std::string(VESK_TOOLS_DIR) +
                                "/vesk-unzip \"$@\"\nexit 1\n");
        if (!c.extract.empty()) bbs.cfg.set("EXTRACT", c.extract);
        if (c.tools_on_path) bbs.env["PATH"] = std::string(VESK_TOOLS_DIR) + ":" + bbs.env["PATH"];
        bbs.write_config();
        make_packet(bbs, one_message);
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        EXPECT_EQ(read_area(bbs.path("areas/local"), false).size(), 1u);
        EXPECT_TRUE(has_line(bbs.log_lines(), "1 messages processed"));
        EXPECT_FALSE(bbs.exists("$temp$"));
    }

    // The arguments reached the program one by one: the packet as a host
    // path, TEMPDIR as set, the member names as written.
    bbs_tree bbs;
    local_area(bbs);
    bbs.write("ex1.sh", "printf '%s\\n' \"$@\" > args.txt\nexit 1\n");
    bbs.cfg.set("EXTRACT", "sh ex1.sh");
    bbs.write_config();
    make_packet(bbs, one_message);
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_EQ(bbs.read("args.txt"),
              bbs.path("qwk/HUB1.QWK") + "\n$temp$\nmessages.dat\nnetflags.dat\n*.ptr\n");
}

}  // namespace
