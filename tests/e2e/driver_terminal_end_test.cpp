// How vesk leaves a terminal: whichever way the run ends, the early
// configuration failures included, the windows stay on the screen, the
// colours are reset and the cursor waits at the start of row 18, below the
// status window, where the shell's prompt comes next. The bytes are replayed
// on a small VT100 model.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/vt_model.h"

namespace {

constexpr int BELOW_WINDOWS = 18;
constexpr int STATUS_BOTTOM = 16;  // the status window's bottom border

TEST(DriverTerminalEnd, EveryEndLeavesTheCursorBelowTheWindows) {
    struct end_case {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
        bool write_config;
        std::string config_text;  // empty: the harness's complete configuration
        std::string removed;      // a required setting left out
    };
    const end_case cases[] = {
        {"configuration missing", {"I", "HUB1"}, 255, false, "", ""},
        {"no version mark", {"I", "HUB1"}, 255, true, "SYSOPNAME=Sam\n", ""},
        {"required setting missing", {"E", "HUB1"}, 255, true, "", "QWKDIR"},
        {"import without a packet (abnormal end)", {"I", "HUB1"}, 0, true, "", ""},
        {"export with nothing new (normal end)", {"E", "HUB1"}, 0, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        bbs.add_area("General", "squish", "areas/general");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "12,General,0");
        if (!c.removed.empty()) bbs.cfg.remove(c.removed);
        if (c.write_config) {
            if (c.config_text.empty()) bbs.write_config();
            else bbs.write_config_text(c.config_text);
        }
        run_result r = bbs.run_vesk_on_terminal(c.args);
        if (r.exit_code == -2) GTEST_SKIP() << "no pseudo-terminal here";
        EXPECT_EQ(r.exit_code, c.exit_code);

        vt_model vt;
        vt.feed(r.out);
        EXPECT_EQ(vt.unexpected, "");
        EXPECT_EQ(vt.row, BELOW_WINDOWS);
        EXPECT_EQ(vt.col, 0);
        EXPECT_EQ(vt.fg, -1) << "colours reset at the end";
        EXPECT_EQ(vt.bg, -1) << "colours reset at the end";
        EXPECT_EQ(vt.text(BELOW_WINDOWS, 0, 80), std::string(80, ' '));
        EXPECT_NE(vt.text(1, 0, 80).find("Welcome to Vesk-Max"), std::string::npos) << vt.text(1, 0, 80);
        EXPECT_EQ(vt.at(STATUS_BOTTOM, 0).glyph, "\u2558") << "the status window's bottom left corner";
    }
}

// Output to a file is not a terminal: nothing is painted into it, whichever
// way the run ends.
TEST(DriverTerminalEnd, OutputToAFileGetsNoPainting) {
    bbs_tree bbs;
    bbs.env["VESK_OUT"] = bbs.path("out.txt");
    run_result missing = run_program("/bin/sh", {"-c", "\"$0\" I HUB1 >\"$VESK_OUT\"", VESK_BIN}, bbs.root(), bbs.env);
    EXPECT_EQ(missing.exit_code, 255);
    EXPECT_TRUE(bbs.exists("out.txt"));
    EXPECT_EQ(bbs.read("out.txt"), "");

    bbs.write_config();
    run_result ended = run_program("/bin/sh", {"-c", "\"$0\" E HUB1 >\"$VESK_OUT\"", VESK_BIN}, bbs.root(), bbs.env);
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(bbs.read("out.txt"), "");
}

}  // namespace
