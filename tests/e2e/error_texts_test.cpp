// Failures the DOS run-time has no text for, a full disk and a failing
// drive, named with the host's text wherever an import meets them: every
// create and every write of a run is made to fail in turn.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reliability.h"

namespace {

TEST(ErrorTexts, FullDiskAndFailingDriveAreNamed) {
    struct text_case {
        const char* error;  // as VESK_FAULT names it
        std::string text;
    };
    const text_case cases[] = {
        {"ENOSPC", "No space left on device"},
        {"EIO", "Input/output error"},
    };
    bbs_tree bbs;
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "20,Local,0");
    bbs.cfg.set("CRCMETHOD", "2:0");
    bbs.write_config();
    make_packet(bbs, qwk_message(20, "ALL", "A", "ONE", "one\n"));
    bbs_snapshot prepared;
    prepared.save(bbs);
    ASSERT_TRUE(ended_cleanly(bbs, bbs.run_vesk({"I", "HUB1"})));
    const auto clean_log = bbs.log_lines();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::set<std::string> seen;  // the reports that carry the text
        int runs = 0;
        for (const char* kind : {"create", "write"}) {
            // Up to the first operation the run no longer reaches.
            for (int n = 1; n < 100; ++n) {
                std::error_code ec;
                std::filesystem::remove_all(bbs.path("areas"), ec);
                bbs.make_dir("areas/local");
                prepared.restore(bbs);
                ++runs;
                run_with_fault(bbs, {"I", "HUB1"}, std::string(kind) + ":" + std::to_string(n) + ":" + c.error);
                const auto log = bbs.log_lines();
                if (log == clean_log) break;
                for (const auto& line : log) {
                    EXPECT_EQ(line.find("Unknown error"), std::string::npos) << kind << " " << n << ": " << line;
                    if (line.find(c.text) != std::string::npos) seen.insert(line.substr(0, line.find(':')));
                }
            }
        }
        EXPECT_LT(runs, 150);  // each sweep reached a run the fault no longer touched
        EXPECT_TRUE(seen.count("Error Creating Temp Dir")) << testing::PrintToString(seen);
        EXPECT_TRUE(seen.count("Error on CRC file")) << testing::PrintToString(seen);
    }
}

}  // namespace
