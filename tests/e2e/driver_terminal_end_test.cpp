// How vesk leaves a terminal: whichever way the run ends, the early
// configuration failures included, the windows stay on the screen, the
// colours are reset and the cursor waits at the start of row 18, below the
// status window, where the shell's prompt comes next. The bytes are replayed
// on a small VT100 model.
#include <algorithm>
#include <sstream>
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
        bbs.env["LANG"] = "C.UTF-8";  // box lines as UTF-8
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

// What the terminal can show decides how the screen reaches it: a terminal
// that cannot move its cursor gets the screen as plain lines at the end, and
// box lines follow the locale's character set.
TEST(DriverTerminalEnd, TheTerminalAndTheLocaleDecideHowTheScreenIsShown) {
    struct terminal_case {
        const char* what;
        std::string term, lang;
        bool painted;          // with cursor movement, else plain lines
        std::string corner;    // the status window's bottom left corner
    };
    const terminal_case cases[] = {
        {"xterm in a UTF-8 locale", "xterm", "C.UTF-8", true, "\u2558"},
        {"xterm in the C locale", "xterm", "C", true, "+"},
        {"no TERM: painted as ever", "", "C.UTF-8", true, "\u2558"},
        {"TERM=dumb", "dumb", "C.UTF-8", false, "\u2558"},
        {"TERM=dumb in the C locale", "dumb", "C", false, "+"},
        // An entry of its own, compiled by tic: a terminal that prints lines.
        {"a terminal without cursor addressing in terminfo", "vesk-printer", "C", false, "+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        bbs.write_config();
        if (c.term == "vesk-printer") {
            bbs.write("printer.src", "vesk-printer|prints lines,\n\tam, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n");
            run_result tic = run_program("/bin/sh", {"-c", "tic -x -o terminfo printer.src"}, bbs.root(), bbs.env);
            if (tic.exit_code != 0) {
                std::printf("[  SKIPPED ] %s: tic (ncurses-bin) cannot compile a terminfo entry here\n", c.what);
                continue;
            }
            bbs.env["TERMINFO"] = bbs.path("terminfo");
        }
        if (!c.term.empty()) bbs.env["TERM"] = c.term;
        bbs.env["LANG"] = c.lang;
        run_result r = bbs.run_vesk_on_terminal({"E", "HUB1"});
        if (r.exit_code == -2) GTEST_SKIP() << "no pseudo-terminal here";
        EXPECT_EQ(r.exit_code, 0);
        if (c.lang == "C") {
            EXPECT_EQ(std::count_if(r.out.begin(), r.out.end(), [](char b) { return (b & 0x80) != 0; }), 0)
                << "ASCII only";
        }
        if (c.painted) {
            vt_model vt;
            vt.feed(r.out);
            EXPECT_EQ(vt.unexpected, "");
            EXPECT_EQ(vt.at(STATUS_BOTTOM, 0).glyph, c.corner);
            EXPECT_EQ(vt.row, BELOW_WINDOWS);
            continue;
        }
        // Plain lines: no control sequence at all, the screen's rows as text.
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();  // the terminal's own line end
            lines.push_back(line);
        }
        ASSERT_GE(lines.size(), 3u) << r.out;
        EXPECT_NE(r.out.find("Welcome to Vesk-Max, Version 1.00"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Nothing to export!"), std::string::npos) << r.out;
        EXPECT_EQ(lines.back().substr(0, c.corner.size()), c.corner) << lines.back();
        for (const std::string& line : lines) EXPECT_EQ(line.find_last_not_of(' ') + 1, line.size()) << line;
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
