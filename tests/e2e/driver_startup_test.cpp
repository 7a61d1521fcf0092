// The vesk binary from its command line to the dispatch: usage, the
// configuration failures, the log, the work directory and the command words,
// seen as a batch file and a sysop see them (exit code, output, log, screen).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

const std::string usage =
    "Syntax is VESK Import | Export | Set [parmeter1] [parameter2]\n"
    "Where:\n"
    "\tI=Import.  This command requires the path of the packet as parmeter1.\n"
    "\tE=Export.  This will export all new messages according to the \n"
    "\t\tconfiguration file. \n"
    "\tS=Set pointers.\n"
    "\t\tparameter1 is either the conference or \"a\" for all\n"
    "\t\tparamter2 is the number of messages from the top to set the \n"
    "\t\texport pointer.\n"
    "\n"
    "\n"
    "Please see the documentation for more information.\n";

const std::string opened = "Log file opened on 01/01/00 at 09:05";
const std::string closed = "Log closed on 01/01/00 at 09:05";

// Screen rows of the status window's lines.
constexpr int HOST_ROW = 7;      // field 0, values from column 37
constexpr int ACTION_ROW = 11;   // field 3, values from column 20
constexpr int TOTALS_ROW = 13;
constexpr int MESSAGE_ROW = 15;

// Column at which the message line centres a text of this many bytes.
int centred(const std::string& text) { return (80 - static_cast<int>(text.size())) / 2; }

// The message line's shown text, which ends where the blanks begin.
std::string message_line(const screen_dump& s, const std::string& text) {
    return s.text_at(MESSAGE_ROW, centred(text), static_cast<int>(text.size()));
}

TEST(DriverStartup, TooFewArgumentsGiveTheUsageTextAndExitOne) {
    const std::vector<std::vector<std::string>> cases = {{}, {"I"}, {"export"}};
    for (const auto& args : cases) {
        bbs_tree bbs;
        bbs.write_config();
        run_result r = bbs.run_vesk(args);
        SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, usage);
        // Nothing else is done: no screen, no log, no work directory.
        EXPECT_FALSE(bbs.exists("screen.txt"));
        EXPECT_FALSE(bbs.exists("vesk.log"));
        EXPECT_FALSE(bbs.exists("$temp$"));
    }
}

TEST(DriverStartup, ConfigurationFailuresExit255WithoutALog) {
    struct config_case {
        const char* what;
        bool write_file;
        std::string text;      // empty: the harness's complete configuration
        std::string removed;   // a required setting left out
        std::string message;   // on the message line
        std::uint8_t attr;     // its colour: the status window's first (cyan), or the error colour
    };
    const config_case cases[] = {
        {"file missing", false, "", "", "Error opening file:HUB1.cfg", 0x03},
        {"no version mark", true, "SYSOPNAME=Sam\nQWKDIR=/tmp\n", "", "Wrong Version of CFG file. Run RECFG.COM", 0x04},
        {"sysop missing", true, "", "SYSOPNAME", "SysOp's name is missing in the CFG file", 0x04},
        {"pointer path missing", true, "", "POINTERDIR", "Pointer path is not defined in CFG file", 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        if (!c.removed.empty()) bbs.cfg.remove(c.removed);
        if (c.write_file) {
            if (c.text.empty()) bbs.write_config();
            else bbs.write_config_text(c.text);
        }
        run_result r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(bbs.exists("vesk.log"));
        EXPECT_FALSE(bbs.exists("$temp$"));
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(message_line(s, c.message), c.message);
        EXPECT_EQ(s.attr(MESSAGE_ROW, centred(c.message)), c.attr);
        // The windows stay on the screen after the run.
        EXPECT_NE(s.row(1).find("Welcome to Vesk-Max, Version 1.00"), std::string::npos) << s.row(1);
        EXPECT_NE(s.row(HOST_ROW).find("Host BBS:"), std::string::npos) << s.row(HOST_ROW);
    }
}

TEST(DriverStartup, ALogThatCannotBeOpenedEndsTheRunWithoutLogLines) {
    struct log_case {
        const char* what;
        bool remove_setting;
        std::string logdir;  // relative to the tree
    };
    const log_case cases[] = {
        {"no LOGDIR setting", true, ""},
        {"LOGDIR in a missing directory", false, "nodir/vesk.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        if (c.remove_setting) bbs.cfg.remove("LOGDIR");
        else bbs.cfg.set("LOGDIR", bbs.path(c.logdir));
        bbs.write_config();
        run_result r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(bbs.exists("vesk.log"));
        EXPECT_FALSE(bbs.exists("nodir"));
        EXPECT_FALSE(bbs.exists("$temp$"));  // the run stopped before making it
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        const std::string shown = "Opening Log file: No such file or directory";
        const int column = centred(shown + "\n");  // the line end counts
        EXPECT_EQ(s.text_at(MESSAGE_ROW, column, static_cast<int>(shown.size()) + 1), shown + " ");
        EXPECT_EQ(s.attr(MESSAGE_ROW, column), 0x0E);  // the current colour, not the error colour
        EXPECT_EQ(s.text_at(HOST_ROW, 37, 10), "HUB1      ");
        EXPECT_EQ(s.text_at(ACTION_ROW, 20, 12), "Opening log ");
    }
}

TEST(DriverStartup, ACommandLineThatCannotBeRunIsRefusedBeforeAnythingIsTouched) {
    struct refused_case {
        std::vector<std::string> args;
        std::string line;  // on standard error
    };
    const refused_case cases[] = {
        {{"x", "HUB1"}, "vesk: unknown command \"x\"; the commands are import, export and set"},
        {{"import", "HUB1", "--verbose"}, "vesk: unknown option \"--verbose\""},
        {{"IMPORT", "HUB1", "x"}, "vesk: import takes no \"x\" after NAME"},
        {{"export", "HUB1", "50x"}, "vesk: export's LIMIT must be a number, not \"50x\""},
        {{"set", "HUB1", "x", "1"}, "vesk: set's CONFERENCE must be a conference number or \"a\" for all, not \"x\""},
        {{"S", "HUB1", "a"}, "vesk: set needs NAME CONFERENCE COUNT; COUNT is missing"},
        {{"set", "HUB1", "a", "0", "extra"}, "vesk: set takes no \"extra\" after NAME CONFERENCE COUNT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        bbs_tree bbs;
        bbs.write_config();
        run_result r = bbs.run_vesk(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.line + " (see \"vesk --help\")\n");
        // Nothing is touched: no screen, no log line, no work directory, no pointers.
        EXPECT_FALSE(bbs.exists("screen.txt"));
        EXPECT_FALSE(bbs.exists("vesk.log"));
        EXPECT_FALSE(bbs.exists("$temp$"));
        EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT"));
    }
}

TEST(DriverStartup, HelpAndVersionAnswerWithExitZero) {
    struct ask_case {
        std::vector<std::string> args;
        std::string first_line;
    };
    const ask_case cases[] = {
        {{"--help"}, "vesk, Vesk-Max 1.00: the batch gateway between a QWK network hub and the"},
        {{"-h"}, "vesk, Vesk-Max 1.00: the batch gateway between a QWK network hub and the"},
        {{"help"}, "vesk, Vesk-Max 1.00: the batch gateway between a QWK network hub and the"},
        {{"import", "HUB1", "--help"}, "vesk, Vesk-Max 1.00: the batch gateway between a QWK network hub and the"},
        {{"--version"}, "vesk (Vesk-Max) 1.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        bbs_tree bbs;
        bbs.write_config();
        run_result r = bbs.run_vesk(c.args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(bbs.exists("screen.txt"));
        EXPECT_FALSE(bbs.exists("vesk.log"));
    }
}

TEST(DriverStartup, CommandWordsMatchInAnyCase) {
    // A recognised word runs its command; every run ends with 0.
    const std::vector<std::string> cases[] = {
        {"i", "HUB1"}, {"I", "HUB1"}, {"Import", "HUB1"}, {"IMPORT", "HUB1"}, {"e", "HUB1"},
        {"Export", "HUB1", "50"}, {"s", "HUB1", "a", "0"}, {"SET", "HUB1", "0", "5"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        bbs_tree bbs;
        bbs.add_area("General", "squish", "areas/general");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "12,General,0");
        bbs.write_config();
        run_result r = bbs.run_vesk(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> log = bbs.log_lines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front(), opened);
        EXPECT_EQ(log.back(), closed);
    }
}

TEST(DriverStartup, LogStampDatesEveryLineWithTheRunsProcess) {
    // The same export twice, once with LOGSTAMP=Y: each line of the stamped
    // log is the plain log's line behind the date, the time to the second
    // and one process id.
    std::vector<std::string> logs[2];
    for (bool stamp : {false, true}) {
        bbs_tree bbs;
        bbs.add_area("General", "squish", "areas/general");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "12,General,0");
        if (stamp) bbs.cfg.add("LOGSTAMP", "y");
        bbs.write_config();
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        logs[stamp] = bbs.log_lines();
    }
    ASSERT_EQ(logs[0].size(), logs[1].size());
    ASSERT_GE(logs[1].size(), 3u);
    const std::string first = logs[1][0];
    const std::string stamp = first.substr(0, first.find("] ") + 2);
    EXPECT_EQ(stamp.rfind("2000-01-01 09:05:00 [", 0), 0u) << first;
    EXPECT_GT(std::stol(stamp.substr(21)), 0) << first;
    for (std::size_t i = 0; i < logs[0].size(); ++i) EXPECT_EQ(logs[1][i], stamp + logs[0][i]);
}

TEST(DriverStartup, LeftoverWorkDirectoryIsEmptiedOfWorkFilesAndMadeAgain) {
    bbs_tree bbs;
    bbs.write_config();
    // The five kinds of work file, in any case, are cleared away; so the run
    // gets past the work directory to the command.
    for (const char* name : {"MESSAGES.DAT", "netflags.dat", "old.Ndx", "HUB1.MSG", "other.msg", "hub1.ptr",
                             "DOOR.ID"})
        bbs.write(std::string("$temp$/") + name, "left over");
    run_result r = bbs.run_vesk({"E", "HUB1"});
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> log = bbs.log_lines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], opened);
    EXPECT_EQ(log[1], "Exporting packet:HUB1");
    EXPECT_EQ(log.back(), closed);
    EXPECT_FALSE(bbs.exists("$temp$"));
}

TEST(DriverStartup, AWorkDirectoryThatCannotBeMadeEndsTheRun) {
    struct temp_case {
        const char* what;
        std::string tempdir;                 // TEMPDIR setting; empty: the default
        std::vector<std::string> leftovers;  // files in it before the run
        std::string error;
        std::vector<std::string> kept;       // what the directory holds afterwards
    };
    const temp_case cases[] = {
        {"a foreign file is left", "", {"notes.txt", "MESSAGES.DAT", "x.ptr"}, "Permission denied", {"notes.txt"}},
        {"a foreign directory is left", "", {"sub/a.dat"}, "Permission denied", {"sub"}},
        {"parent missing", "nodir/work", {}, "No such file or directory", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        std::string dir = c.tempdir.empty() ? "$temp$" : c.tempdir;
        if (!c.tempdir.empty()) bbs.cfg.set("TEMPDIR", bbs.path(c.tempdir));
        bbs.write_config();
        for (const auto& f : c.leftovers) bbs.write(dir + "/" + f, "x");
        run_result r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        const std::string text = "Error Creating Temp Dir: " + c.error;
        EXPECT_TRUE(same_lines({opened, text, closed}, bbs.log_lines()));
        EXPECT_EQ(bbs.list(dir), c.kept);
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        const int column = centred(text + "\n");
        EXPECT_EQ(s.text_at(MESSAGE_ROW, column, static_cast<int>(text.size()) + 1), text + " ");
        EXPECT_EQ(s.attr(MESSAGE_ROW, column), 0x04);  // error colour, left so as the run ends
        // What start-up showed before it stopped.
        EXPECT_EQ(s.text_at(HOST_ROW, 37, 4), "HUB1");
        EXPECT_EQ(s.attr(HOST_ROW, 37), 0x0E);
        EXPECT_EQ(s.text_at(ACTION_ROW, 20, 17), "Creating Temp Dir");
        EXPECT_EQ(s.attr(ACTION_ROW, 20), 0x0E);
        EXPECT_EQ(s.row(TOTALS_ROW).find("processed"), std::string::npos);  // no counts before the dispatch
    }
}

TEST(DriverStartup, ArgumentTwoNamesTheConfigurationAndTheBbsId) {
    struct name_case {
        std::string argument;
        std::string config_file;  // relative to the tree
        std::string bbsid;
    };
    const name_case cases[] = {
        {"hub1", "hub1.cfg", "HUB1"},
        {"gate/Hub2", "gate/Hub2.cfg", "HUB2"},
        {"HUB3.QWK", "HUB3.QWK.cfg", "HUB3"},
        {"d:hub4", "d/hub4.cfg", "HUB4"},
        {"D:\\gate\\hub5", "d/gate/hub5.cfg", "HUB5"},
        {"averylongname", "averylongname.cfg", "AVERYLON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        bbs_tree bbs;
        bbs.env["VESK_DRIVES"] = "D=" + bbs.path("d");
        // A log that cannot be opened stops the run with the status window
        // showing the BBS ID.
        bbs.cfg.remove("LOGDIR");
        bbs.write(c.config_file, bbs.cfg.text());
        run_result r = bbs.run_vesk({"I", c.argument});
        EXPECT_EQ(r.exit_code, 0);
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.text_at(HOST_ROW, 37, 10), c.bbsid + std::string(10 - c.bbsid.size(), ' '));
    }
}

}  // namespace
