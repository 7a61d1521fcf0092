// Off a terminal (cron, a systemd unit) nobody sees the windows: every error
// and warning of the message line also reaches standard error, one line
// "vesk: TEXT" each, also those from before the log is open, which are in no
// file at all. On a terminal the windows show them and nothing more is
// written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

struct stream_case {
    const char* what;
    void (*spoil)(bbs_tree&);
    std::string line;  // what standard error gets
    int exit_code;
};

const stream_case cases[] = {
    {"the configuration is missing", [](bbs_tree& b) { b.write_config_text("", "OTHER"); },
     "Error opening file:HUB1.cfg", 255},
    {"AREA.DAT is missing",
     [](bbs_tree& b) {
         b.make_dir("empty");
         b.cfg.set("MAXDIR", b.path("empty"));
     },
     "Error Opening Area.Dat or Area.Idx", 0},
    {"MAXDIR is on a drive VESK_DRIVES does not map", [](bbs_tree& b) { b.cfg.set("MAXDIR", "D:\\MAX"); },
     "Error Opening Area.Dat or Area.Idx", 0},
    {"the log cannot be opened", [](bbs_tree& b) { b.cfg.set("LOGDIR", b.path("nowhere/vesk.log")); },
     "Opening Log file: No such file or directory", 0},
};

TEST(DriverErrorStream, OffATerminalEveryErrorIsAlsoALineOnStandardError) {
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        bbs.add_area("General", "squish", "areas/general");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "12,General,0");
        c.spoil(bbs);
        if (std::string(c.what) != "the configuration is missing") bbs.write_config();
        run_result r = bbs.run_vesk({"E", "HUB1"});
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err, "vesk: " + c.line + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(DriverErrorStream, OnATerminalTheWindowsSayIt) {
    bbs_tree bbs;
    bbs.make_dir("empty");
    bbs.cfg.set("MAXDIR", bbs.path("empty"));
    bbs.cfg.add("CONFERENCE", "12,General,0");
    bbs.write_config();
    run_result r = bbs.run_vesk_on_terminal({"E", "HUB1"});
    if (r.exit_code == -2) GTEST_SKIP() << "no pseudo-terminal here";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Error Opening Area.Dat or Area.Idx"), std::string::npos);
    EXPECT_EQ(r.out.find("vesk: "), std::string::npos);
}

}  // namespace
