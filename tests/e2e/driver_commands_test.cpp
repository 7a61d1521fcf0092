// External commands seen from a run: the exit code or the failure to start
// reaches the caller, and nothing the child prints reaches the run's output
// or the status screen.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

TEST(DriverCommands, ChildResultsReachTheCallerAndItsOutputStaysOffTheScreen) {
    struct command_case {
        const char* what;
        const char* comspec;   // nullptr: unset, so sh is found along PATH
        std::string log_line;  // after "<packet>": what import logs for the result
        std::string prefix;
    };
    const command_case cases[] = {
        {"exit code 9 through sh", nullptr, "", "Can't find packet:"},
        {"exit code 9 through COMSPEC", "/bin/sh", "", "Can't find packet:"},
        {"interpreter missing", "/nonexistent/command", ". 2", "Error uncompressing packet: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        bbs.write("noisy-extract", "#!/bin/sh\necho NOISE-OUT\necho NOISE-ERR >&2\nexit 9\n");
        ASSERT_EQ(::chmod(bbs.path("noisy-extract").c_str(), 0755), 0);
        bbs.cfg.set("EXTRACT", bbs.path("noisy-extract"));
        bbs.write_config();
        if (c.comspec != nullptr) bbs.env["COMSPEC"] = c.comspec;
        run_result r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        // The child's noise reaches neither stream; vesk's own error does,
        // as one line: the run is off a terminal. No packet is no error.
        const std::string packet = bbs.path("qwk") + "/HUB1.QWK";
        EXPECT_EQ(r.err, c.log_line.empty() ? "" : "vesk: " + c.prefix + packet + c.log_line + "\n");
        std::vector<std::string> log = bbs.log_lines();
        ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
        EXPECT_EQ(log[1], c.prefix + packet + c.log_line);
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        for (int row = 0; row < 25; ++row) EXPECT_EQ(s.row(row).find("NOISE"), std::string::npos) << s.row(row);
    }
}

}  // namespace
