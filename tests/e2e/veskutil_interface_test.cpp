// veskutil's one interface for every subcommand: "veskutil help" lists them,
// "veskutil CMD --help" and "veskutil help CMD" describe one with exit code
// 0, and bad use ends with exit code 2 and a one-line reason on standard
// error. The subcommands are taken from the help listing, so a new one is
// held to the same rules without touching this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

run_result veskutil(const temp_tree& t, const std::vector<std::string>& args) {
    return run_program(VESKUTIL_BIN, args, t.root(), clean_env(t.root()));
}

// The names in the "commands:" list of "veskutil help", "help" itself left out.
std::vector<std::string> listed_commands(const std::string& help) {
    std::vector<std::string> names;
    bool in_list = false;
    for (const std::string& line : lines_of(help)) {
        if (line == "commands:") {
            in_list = true;
        } else if (in_list && line.rfind("  ", 0) == 0) {
            std::string name = line.substr(2, line.find(' ', 2) - 2);
            if (name != "help") names.push_back(name);
        } else if (in_list) {
            break;
        }
    }
    return names;
}

// A one-line reason on standard error, naming the program (and command).
::testing::AssertionResult one_line_reason(const run_result& r, const std::string& prefix) {
    std::vector<std::string> lines = lines_of(r.err);
    if (lines.size() == 1 && lines[0].rfind(prefix, 0) == 0 && r.err.back() == '\n' && r.out.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected one line starting \"" << prefix << "\" on stderr and nothing on stdout; got stderr:\n"
                                         << r.err << "stdout:\n"
                                         << r.out;
}

TEST(veskutil_interface, EverySubcommandDescribesItselfAndRefusesBadUse) {
    temp_tree t;
    run_result help = veskutil(t, {"help"});
    ASSERT_EQ(help.exit_code, 0);
    const std::vector<std::string> names = listed_commands(help.out);
    for (const char* expected : {"mkarea", "mkqwk", "post", "dump", "rep"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << " is not listed";

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        run_result own = veskutil(t, {name, "--help"});
        EXPECT_EQ(own.exit_code, 0);
        EXPECT_EQ(own.out.rfind("usage: veskutil " + name, 0), 0u) << own.out;
        EXPECT_GT(lines_of(own.out).size(), 2u) << "a description follows the usage line";
        EXPECT_EQ(own.err, "");

        run_result via_help = veskutil(t, {"help", name});
        EXPECT_EQ(via_help.exit_code, 0);
        EXPECT_EQ(via_help.out, own.out);

        run_result bare = veskutil(t, {name});
        EXPECT_EQ(bare.exit_code, 2) << "no arguments is bad use";
        EXPECT_TRUE(one_line_reason(bare, "veskutil " + name + ": "));
    }
    // Nothing was written by any of it.
    EXPECT_TRUE(t.list("").empty());
}

TEST(veskutil_interface, BadCommandsAreRefusedWithAReason) {
    temp_tree t;
    const struct {
        std::vector<std::string> args;
    } cases[] = {{{}}, {{"no-such-command"}}, {{"help", "no-such-command"}}};
    for (const auto& c : cases) {
        run_result r = veskutil(t, c.args);
        EXPECT_EQ(r.exit_code, 2) << testing::PrintToString(c.args);
        EXPECT_TRUE(one_line_reason(r, "veskutil: ")) << testing::PrintToString(c.args);
    }
    for (const char* word : {"help", "--help", "-h"}) {
        run_result r = veskutil(t, {word});
        EXPECT_EQ(r.exit_code, 0) << word;
        EXPECT_EQ(r.out.rfind("usage: veskutil COMMAND", 0), 0u) << word;
    }
    run_result version = veskutil(t, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "veskutil (Vesk-Max) 1.00\n");
}

}  // namespace
