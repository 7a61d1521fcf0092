// Packets of hubs that speak QWKE, imported by the real vesk binary into
// real Squish and *.MSG areas and read back: votes, the whole names and
// subjects of HEADERS.DAT and of the kludge lines, threading kludges and
// UTF-8 texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"

namespace {

// A vote is passed over by its own block count whatever the setting: it
// opens no area (a vote alone in a conference the BBS does not carry raises
// no report), and is counted and logged nowhere.
TEST(ImportQwke, VotesAreNeverImported) {
    const std::string vote_text = qwk_message(20, "", "VOTER", "", std::string(150, 'v') + "\n", "status vote\n");
    for (const char* qwke : {"", "Y", "N"}) {
        SCOPED_TRACE(qwke);
        bbs_tree bbs;
        two_areas(bbs);
        if (*qwke) bbs.cfg.set("QWKE", qwke);
        bbs.write_config();
        make_packet(bbs, qwk_message(12, "ALL", "A", "ONE", "one\n") +
                             qwk_message(12, "", "VOTER", "", "", "status vote\n") +
                             qwk_message(99, "", "VOTER", "", "", "status vote\n") + vote_text +
                             qwk_message(20, "ALL", "B", "TWO", "two\n"));
        run_result r = bbs.run_vesk({"I", "HUB1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)), std::vector<std::string>{"One"});
        EXPECT_EQ(subjects(read_area(bbs.path("areas/local"), false)), std::vector<std::string>{"Two"});
        EXPECT_TRUE(same_lines({"1 messages processed in conference 0", "1 messages processed in conference 1",
                                "2 messages processed"},
                               import_lines(bbs.log_lines())));
    }
}

}  // namespace
