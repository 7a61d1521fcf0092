// vesk's command line read apart from the run: what each command line asks
// for, what it is refused for, and the numbers it carries.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/command_line.h"

namespace {

// Feeds tables of argument lists to parse_command_line and compares the request, name, limit,
// conference and count that come back with fixed expectations. parse puts "vesk" in front as
// argv[0], so a row holds just what is typed after the program name. A rejected command line comes
// back as a value, the request refused with a text in refusal, so many rows can run in one
// process. The argv pointers lead into parse's own args and end with the call, so whatever the
// result keeps of the arguments must be a copy. read_count is tested directly as well, for the
// number rules alone.
command_line parse(std::vector<std::string> args) {
    args.insert(args.begin(), "vesk");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, TheCommandLinesOfBatchFilesReadAsTheyDid) {
    struct line_case {
        std::vector<std::string> args;
        vesk_request request;
        std::int32_t export_max;
        std::string conference, count;
    };
    // 9999 is the limit whenever no LIMIT is given, also for import, set and usage. A LIMIT too
    // big for 32 bits is clamped: 99999999999 gives INT32_MAX. CONFERENCE and COUNT stay as typed,
    // so "All" keeps its capital and "-1" gets through as a number.
    const line_case cases[] = {
        {{"import", "HUB1"}, vesk_request::import_, 9999, "", ""},
        {{"i", "D:\\GATE\\HUB1"}, vesk_request::import_, 9999, "", ""},
        {{"IMPORT", "/srv/bbs/gate/HUB1"}, vesk_request::import_, 9999, "", ""},
        {{"E", "HUB1"}, vesk_request::export_, 9999, "", ""},
        {{"Export", "HUB1", "50"}, vesk_request::export_, 50, "", ""},
        {{"e", "HUB1", " +7 "}, vesk_request::export_, 7, "", ""},
        {{"e", "HUB1", "-3"}, vesk_request::export_, -3, "", ""},
        {{"e", "HUB1", "99999999999"}, vesk_request::export_, INT32_MAX, "", ""},
        {{"set", "HUB1", "a", "0"}, vesk_request::set, 9999, "a", "0"},
        {{"S", "HUB1", "All", "10"}, vesk_request::set, 9999, "All", "10"},
        {{"s", "HUB1", "1", "-3"}, vesk_request::set, 9999, "1", "-3"},
        {{"SET", "HUB1", "-1", "2"}, vesk_request::set, 9999, "-1", "2"},  // reported by the run
        // The old usage text: nothing at all, or a command word alone.
        {{}, vesk_request::usage, 9999, "", ""},
        {{"I"}, vesk_request::usage, 9999, "", ""},
        {{"export"}, vesk_request::usage, 9999, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const command_line line = parse(c.args);
        EXPECT_EQ(line.request, c.request) << line.refusal;
        // The usage rows have one argument at most, so args[1] would lie past the end of the
        // vector.
        if (c.args.size() >= 2) {
            EXPECT_EQ(line.name, c.args[1]);
        }
        EXPECT_EQ(line.export_max, c.export_max);
        EXPECT_EQ(line.conference, c.conference);
        EXPECT_EQ(line.count, c.count);
    }
}

TEST(CommandLine, HelpAndVersionWinWherever) {
    struct ask_case {
        std::vector<std::string> args;
        vesk_request request;
    };
    // The row with the unknown command x shows the precedence: -h behind it gives help, where x
    // and HUB1 alone are refused.
    const ask_case cases[] = {
        {{"--help"}, vesk_request::help},           {{"-h"}, vesk_request::help},
        {{"help"}, vesk_request::help},             {{"import", "--help"}, vesk_request::help},
        {{"x", "HUB1", "-h"}, vesk_request::help},  {{"--version"}, vesk_request::version},
        {{"export", "HUB1", "--version"}, vesk_request::version},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.args).request, c.request) << testing::PrintToString(c.args);
    EXPECT_NE(help_text().find("vesk set NAME CONFERENCE COUNT"), std::string::npos);
    EXPECT_EQ(version_text(), "vesk (Vesk-Max) 1.00\n");
}

TEST(CommandLine, WhatACommandDoesNotTakeIsRefusedByName) {
    struct refused_case {
        std::vector<std::string> args;
        std::string refusal;  // the start of the line
    };
    // A command word must match whole: imp and exports are unknown, and exports alone is refused
    // where export alone gives the usage text. Digits in front do not save a number, so 25abc is
    // refused rather than read as 25.
    const refused_case cases[] = {
        {{"import", "HUB1", "--verbose"}, "unknown option \"--verbose\""},
        {{"export", "HUB1", "--dry-run"}, "unknown option \"--dry-run\""},
        {{"--frob"}, "unknown option \"--frob\""},
        {{"x", "HUB1"}, "unknown command \"x\""},
        {{"imp", "HUB1"}, "unknown command \"imp\""},
        {{"exports"}, "unknown command \"exports\""},
        {{"import", "HUB1", "x"}, "import takes no \"x\" after NAME"},
        {{"export", "HUB1", "5", "6"}, "export takes no \"6\" after NAME LIMIT"},
        {{"set", "HUB1", "a", "0", "extra"}, "set takes no \"extra\" after NAME CONFERENCE COUNT"},
        {{"export", "HUB1", "abc"}, "export's LIMIT must be a number, not \"abc\""},
        {{"export", "HUB1", "25abc"}, "export's LIMIT must be a number, not \"25abc\""},
        {{"export", "HUB1", ""}, "export's LIMIT must be a number, not \"\""},
        {{"set", "HUB1", "x", "1"}, "set's CONFERENCE must be a conference number or \"a\" for all, not \"x\""},
        {{"set", "HUB1", "1", "many"}, "set's COUNT must be a number, not \"many\""},
        {{"set", "HUB1", "a"}, "set needs NAME CONFERENCE COUNT; COUNT is missing"},
        {{"S", "HUB1"}, "set needs NAME CONFERENCE COUNT; CONFERENCE and COUNT are missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const command_line line = parse(c.args);
        EXPECT_EQ(line.request, vesk_request::refused);
        // With a start position of 0, rfind can match at the front alone: it gives 0 when the
        // refusal begins with the expected text and npos otherwise. The refusal may go on after
        // that text.
        EXPECT_EQ(line.refusal.rfind(c.refusal, 0), 0u) << line.refusal;
        EXPECT_EQ(line.refusal.find('\n'), std::string::npos) << "one line";
    }
}

TEST(CommandLine, ACountIsANumberAndNothingElse) {
    struct count_case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // Overflow still counts as a number: -99999999999 succeeds with INT32_MIN. Blanks may stand
    // before or after the number but not inside it, so "1 2" and "- 3" fail, and 0x10 fails
    // because the x follows a complete 0.
    const count_case cases[] = {
        {"50", true, 50},       {"  7", true, 7},        {"\t+12", true, 12},       {"-3", true, -3},
        {"7 ", true, 7},        {"2147483647", true, INT32_MAX},                    {"-99999999999", true, INT32_MIN},
        {"", false, 0},         {"x", false, 0},         {"25abc", false, 0},       {"0x10", false, 0},
        {"1 2", false, 0},      {"+", false, 0},         {"- 3", false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t v = 0;
        EXPECT_EQ(read_count(c.text, v), c.ok) << '"' << c.text << '"';
        // What v holds after a failed read is left open here; only a successful read fixes it.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        }
    }
}

}  // namespace
