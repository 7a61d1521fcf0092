// The hub's own files from end to end: a packet made by veskutil mkqwk with
// a DOOR.ID and a CONTROL.DAT, unpacked by vesk-unzip, kept by the import
// beside the pointer file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

const std::string door_id = "DOOR = SYNCHRONET\r\nCONTROLNAME = SBBS\r\nMIXEDCASE = YES\r\n";
const std::string control_dat =
    "Far Hub\r\nCity\r\n000\r\nHal Hub, Sysop\r\n0000,FARHUB\r\n01-01-2026,09:47:00\r\nHUB1\r\n\r\n0\r\n1\r\n1\r\n"
    "0\r\nE-mail\r\n20\r\nLocal\r\nHELLO\r\nBBSNEWS\r\nGOODBYE\r\n";

// A description block: the lines, then the closing ".".
std::string block(const std::string& keyword, const std::string& crlf_text) {
    std::string out = keyword + "\n", line;
    for (std::size_t i = 0; i < crlf_text.size(); ++i) {
        if (crlf_text.compare(i, 2, "\r\n") == 0) {
            out += (line.empty() || line[0] != '.' ? line : "." + line) + "\n";
            line.clear();
            ++i;
        } else {
            line += crlf_text[i];
        }
    }
    return out + ".\n";
}

TEST(ImportHubFiles, KeptBesideThePointersUntilAPacketBringsNewOnes) {
    bbs_tree bbs;
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "20,Local,0");
    bbs.write_config();
    const std::string first = qwk_message(20, "ALL", "A", "FIRST", "one\n");

    make_packet(bbs, block("door-id", door_id) + block("control-dat", control_dat) + first);
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_EQ(bbs.read("pnt/HUB1.DID"), door_id);
    EXPECT_EQ(bbs.read("pnt/HUB1.CTL"), control_dat);
    EXPECT_TRUE(same_lines({"1 messages processed in conference 0", "1 messages processed"},
                           import_lines(bbs.log_lines())));
    EXPECT_FALSE(bbs.exists("$temp$"));

    // A packet without them leaves them as they are.
    make_packet(bbs, qwk_message(20, "ALL", "A", "SECOND", "two\n"));
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_EQ(bbs.read("pnt/HUB1.DID"), door_id);
    EXPECT_EQ(bbs.read("pnt/HUB1.CTL"), control_dat);

    std::remove(bbs.path("vesk.log").c_str());  // the lines of the next run alone

    // A new DOOR.ID replaces the old as it came; what is wrong with it is
    // logged, and the mail is stored all the same.
    const std::string long_name = "CONTROLNAME = " + std::string(200, 'N') + "\r\n";
    make_packet(bbs, block("door-id", long_name) + qwk_message(20, "ALL", "A", "THIRD", "three\n"));
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_EQ(bbs.read("pnt/HUB1.DID"), long_name);
    EXPECT_EQ(bbs.read("pnt/HUB1.CTL"), control_dat);
    const std::string refused = "CONTROLNAME refused (200 characters, more than 8), SBBS used instead";
    EXPECT_TRUE(same_lines({"The packet's DOOR.ID: " + refused,
                            "1 messages processed in conference 0", "1 messages processed"},
                           import_lines(bbs.log_lines())));
    EXPECT_EQ(read_area(bbs.path("areas/local"), false).size(), 3u);
    EXPECT_EQ(bbs.list("pnt"), (std::vector<std::string>{"HUB1.CTL", "HUB1.DID", "HUB1.PN1", "HUB1.PN2", "HUB1.PNA", "HUB1.PNT"}));
}

}  // namespace
