// veskutil check on real BBS trees: a healthy tree is all "ok" with exit code
// 0; each tree with one fault names the line of that fault with its mark and
// gives the exit code a run would earn (1 when the fault stops a run); the
// check changes nothing in the tree, counts what the next export sends and
// tells whether a run of the hub is going on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/harness.h"
#include "support/reliability.h"

namespace {

// The findings of one check: each line "  MARK  TEXT" as {MARK, TEXT}.
std::vector<std::pair<std::string, std::string>> findings_of(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        for (const char* mark : {"ok", "warning", "error"}) {
            // The blank after the mark is part of the match, so a line whose first word merely
            // begins with "ok" is not taken for a finding.
            const std::string head = std::string("  ") + mark + " ";
            if (line.rfind(head, 0) != 0) continue;
            // Skips the blanks that line the texts up: in "  error    no CONFERENCE line" the head
            // takes one blank after the mark, and three more are passed over here.
            std::size_t text = line.find_first_not_of(' ', head.size());
            found.emplace_back(mark, text == std::string::npos ? "" : line.substr(text));
        }
    }
    return found;
}

std::size_t count_marked(const run_result& r, const std::string& mark) {
    std::size_t n = 0;
    // The comparison adds 0 or 1. Only standard output is read, so text on standard error never
    // counts as a finding.
    for (const auto& [m, text] : findings_of(r.out)) n += m == mark;
    return n;
}

// True when some finding carries mark and starts "line N: ", holding every
// one of the words.
bool has_finding(const run_result& r, const std::string& mark, std::size_t line,
                 const std::vector<std::string>& words) {
    const std::string head = "line " + std::to_string(line) + ": ";
    for (const auto& [m, text] : findings_of(r.out)) {
        if (m != mark || text.rfind(head, 0) != 0) continue;
        bool all = true;
        // The words must all stand in the same finding, in whatever order. An empty list would
        // accept any finding with this mark on this line.
        for (const std::string& w : words) all = all && text.find(w) != std::string::npos;
        if (all) return true;
    }
    return false;
}

// A small healthy gateway: two areas, both configured, one duplicate check,
// a tag slot with its texts, and the netmail area with the node's QWK ID.
void healthy(bbs_tree& bbs) {
    // The order fixes the areas' own conference numbers, which the findings show beside the hub's:
    // General is 0, Tech is 1 and Netmail is 2.
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Tech", "msg", "areas/tech");
    bbs.add_area("Netmail", "msg", "areas/netmail");
    // A failed ASSERT_EQ returns from this function only, which must therefore return void; the
    // test that called it goes on.
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("NODEID", "SAMSBBS");
    // Hub conference 0 is the netmail. Without a line for it the check reports an error, so each
    // tree meant to be healthy needs this one.
    bbs.cfg.add("CONFERENCE", "0,Netmail,0");
    bbs.cfg.add("YOURTAG1", "Sam's BBS");
    bbs.cfg.add("HOSTTAG1", "Gated by Sam's BBS");
    // The next three lines must stay last and in this order. The tests find General's and Tech's
    // lines by counting back from the end of the configuration, so a setting added after them
    // would shift every such number.
    bbs.cfg.add("CONFERENCE", "12,General,1");
    bbs.cfg.add("CONFERENCE", "13,Tech,0");
    bbs.cfg.add("CRCMETHOD", "1:0,1");
}

// Every file and directory under the tree with its bytes and modification
// time, to show that nothing was made, changed or touched.
std::map<std::string, std::string> snapshot(const temp_tree& t) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(t.root())) {
        // lstat describes a symbolic link itself and not its target, so a link that is replaced
        // shows up too.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        // The nanoseconds matter: a file written again with the same bytes within the same second
        // still gives another state.
        std::string state = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                            std::to_string(st.st_mode);
        // Only regular files have bytes to add. For a directory the time is enough, as it changes
        // when an entry is made in it or removed from it.
        if (e.is_regular_file()) state += " " + t.read(e.path().string());
        files[e.path().string().substr(t.root().size())] = state;
    }
    return files;
}

TEST(veskutil_check, HealthyTreeIsAllOk) {
    bbs_tree bbs;
    healthy(bbs);
    bbs.write_config();
    run_result r = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Warnings need a count of their own, because a warning alone can leave the exit code at 0.
    EXPECT_EQ(count_marked(r, "warning") + count_marked(r, "error"), 0u) << r.out;
    // Keeps the test from passing on output that holds no findings at all, for instance after a
    // check that ended early.
    EXPECT_GT(count_marked(r, "ok"), 20u) << r.out;
    EXPECT_EQ(r.err, "");
    // The CONFERENCE lines, the required settings and the archivers by line.
    const std::size_t first_conference = bbs.cfg.lines.size() - 1;  // line 1 is the SYSTEM comment
    EXPECT_TRUE(has_finding(r, "ok", first_conference, {"hub conference 12", "\"General\"", "conference 0"})) << r.out;
    EXPECT_TRUE(has_finding(r, "ok", first_conference + 1, {"hub conference 13", "\"Tech\"", "conference 1"}))
        << r.out;
    EXPECT_TRUE(has_finding(r, "ok", 2, {"SYSOPNAME=Sam Sysop"})) << r.out;
    EXPECT_TRUE(has_finding(r, "ok", 10, {"COMPRESS=zip -j -q", "zip is"})) << r.out;
}

// Without EXTRACT and COMPRESS the check says vesk packs and unpacks itself,
// and needs no command interpreter for it.
TEST(veskutil_check, BuiltInArchiversNeedNothingOnPath) {
    bbs_tree bbs;
    healthy(bbs);
    bbs.cfg.remove("EXTRACT");
    bbs.cfg.remove("COMPRESS");
    bbs.write_config();
    // With an empty directory as the whole PATH, looking up zip, unzip or a shell by name has to
    // fail, so a check that still needed one of them could not come out all ok.
    bbs.make_dir("empty-path");
    bbs.env["PATH"] = bbs.path("empty-path");
    run_result r = run_program(VESKUTIL_BIN, {"check", "HUB1"}, bbs.root(), bbs.env);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(count_marked(r, "warning") + count_marked(r, "error"), 0u) << r.out;
    // Each archiver has a flag of its own, since one message must not stand in for the other;
    // rfind at position 0 tests that the finding starts with the text.
    bool extract = false, compress = false;
    for (const auto& [m, text] : findings_of(r.out)) {
        extract = extract || (m == "ok" && text.rfind("EXTRACT is not set: vesk unpacks the hub's packet itself", 0) == 0);
        compress = compress || (m == "ok" && text.rfind("COMPRESS is not set: vesk packs the reply packet itself", 0) == 0);
    }
    EXPECT_TRUE(extract && compress) << r.out;
}

struct fault_case {
    const char* name;
    // Changes the healthy tree; the configuration's last line is the fault
    // unless line says otherwise.
    std::function<void(bbs_tree&)> apply;
    std::string mark;
    std::vector<std::string> words;
    // Independent of mark: a warning goes with 1 when its line also leaves a required setting
    // missing, as with "qwkdir" in small letters.
    int exit_code;
    // For a fault made with permission bits, which do not hold back the superuser.
    bool needs_unprivileged = false;
};

TEST(veskutil_check, EachFaultIsNamedByItsLine) {
    // A case that replaces a setting removes it first and then adds it, so that the faulty line
    // comes to stand at the end, where the loop below looks for it. Changing the value in place
    // would leave it on its old line.
    const fault_case cases[] = {
        {"an area Area.Ndx does not hold",
         [](bbs_tree& b) { b.cfg.add("CONFERENCE", "14,Genral,0"); },
         "warning", {"\"Genral\"", "not in Area.Ndx", "closest", "\"General\""}, 0},
        {"a keyword in small letters",
         [](bbs_tree& b) { b.cfg.add("crcdir", b.path("crc")); },
         "warning", {"\"crcdir\"", "CRCDIR in small letters", "no effect"}, 0},
        {"a required keyword in small letters",
         [](bbs_tree& b) {
             // With the proper keyword gone nothing sets the packet directory. The line itself is
             // only a warning, yet the run would stop, hence exit code 1.
             b.cfg.remove("QWKDIR");
             b.cfg.add("qwkdir", b.path("qwk"));
         },
         "warning", {"\"qwkdir\"", "QWKDIR in small letters"}, 1},
        {"a blank before the =",
         [](bbs_tree& b) {
             // The key with the blank must be the only one left; beside a proper REPDIR the line
             // would have no effect and the exit code would be 0.
             b.cfg.remove("REPDIR");
             b.cfg.add("REPDIR ", b.path("rep"));
         },
         "warning", {"\"REPDIR<blank>\"", "blank", "no effect"}, 1},
        {"a tab before the =", [](bbs_tree& b) { b.cfg.add("CRCDIR\t", b.path("crc")); },
         "warning", {"\"CRCDIR<TAB>\"", "no effect"}, 0},
        {"an unknown keyword", [](bbs_tree& b) { b.cfg.add("LOGFILE", b.path("other.log")); },
         "warning", {"\"LOGFILE\"", "no keyword"}, 0},
        {"a misspelt keyword gets the nearest one", [](bbs_tree& b) { b.cfg.add("CRCDIRR", b.path("crc")); },
         "warning", {"\"CRCDIRR\"", "did you mean CRCDIR?"}, 0},
        {"a keyword behind a byte-order mark", [](bbs_tree& b) { b.cfg.add("\xEF\xBB\xBFTCAN", "SPAMMER"); },
         "warning", {"\"<BOM>TCAN\"", "TCAN behind a byte-order mark"}, 0},
        {"a misspelt CONFERENCE drops a conference", [](bbs_tree& b) { b.cfg.add("CONFERNCE", "14,Tech,0"); },
         "error", {"\"CONFERNCE\"", "did you mean CONFERENCE?", "dropped"}, 1},
        {"a CONFERENCE in small letters drops a conference", [](bbs_tree& b) { b.cfg.add("conference", "14,Tech,0"); },
         "error", {"CONFERENCE in small letters", "dropped"}, 1},
        {"a hub conference above 65535", [](bbs_tree& b) { b.cfg.add("CONFERENCE", "99999,Tech,0"); },
         "error", {"CONFERENCE value is wrong", "hub conference 99999", "vesk ignores the line", "dropped"}, 1},
        {"a hub conference that is no number", [](bbs_tree& b) { b.cfg.add("CONFERENCE", "x14,Tech,0"); },
         "error", {"CONFERENCE value is wrong", "hub conference x14", "vesk ignores the line"}, 1},
        {"a hub conference given twice", [](bbs_tree& b) { b.cfg.add("CONFERENCE", "12,Tech,0"); },
         "error", {"hub conference 12 is given twice", "conference 0", "as one"}, 1},
        {"MSG_ADDR without its node",
         [](bbs_tree& b) {
             // "1:234" has a zone and a net but no node, and the finding has to show what becomes
             // of it: 1:0/1, in which 234 is lost.
             b.cfg.remove("MSG_ADDR");
             b.cfg.add("MSG_ADDR", "1:234");
         },
         "error", {"MSG_ADDR value is wrong", "zone:net/node[.point]", "vesk reads it as 1:0/1"}, 1},
        {"a yes that vesk reads as no", [](bbs_tree& b) { b.cfg.add("QWKE", "yes"); },
         "warning", {"QWKE=yes is read as N", "write QWKE=Y"}, 0},
        {"a list item that is no number", [](bbs_tree& b) { b.cfg.add("READONLY", "1-3"); },
         "warning", {"READONLY: item \"1-3\" is no plain number", "as conference 1"}, 0},
        {"a CRCMETHOD that is no method", [](bbs_tree& b) { b.cfg.add("CRCMETHOD", "7:1"); },
         "error", {"CRCMETHOD value is wrong", "method 7", "vesk ignores the line"}, 1},
        {"a directory with a blank at its end",
         [](bbs_tree& b) {
             // The blank becomes part of the path, so the check looks for a directory named "qwk "
             // and not for the existing "qwk".
             b.cfg.remove("QWKDIR");
             b.cfg.add("QWKDIR", b.path("qwk") + " ");
         },
         "error", {"QWKDIR=", "qwk<blank>/", "does not exist"}, 1},
        {"EXTRACT taking its arguments in another order",
         [](bbs_tree& b) {
             // unzip exists and starts, so finding it on PATH proves nothing; the fault shows only
             // in what the command leaves behind.
             b.cfg.remove("EXTRACT");
             b.cfg.add("EXTRACT", "unzip -o");
         },
         "error", {"EXTRACT=unzip -o", "left no messages.dat", "Unknown error opening messages.dat", "vesk-unzip"}, 1},
        {"EXTRACT that cannot read the packet",
         [](bbs_tree& b) {
             // The false command does nothing and ends with exit code 1, which the finding has to
             // repeat.
             b.cfg.remove("EXTRACT");
             b.cfg.add("EXTRACT", "false");
         },
         "error", {"EXTRACT=false", "left no messages.dat", "exit code 1"}, 1},
        {"COMPRESS keeping the directories",
         [](bbs_tree& b) {
             // Without -j zip stores each file under its path, so HUB1.MSG would not stand at the
             // top of the packet.
             b.cfg.remove("COMPRESS");
             b.cfg.add("COMPRESS", "zip -q");
         },
         "error", {"COMPRESS=zip -q", "where the hub looks for HUB1.MSG at its top", "-j"}, 1},
        {"a missing directory",
         [](bbs_tree& b) {
             b.cfg.remove("POINTERDIR");
             b.cfg.add("POINTERDIR", b.path("no-such-dir"));
         },
         "error", {"POINTERDIR=", "does not exist"}, 1},
        {"a read-only directory",
         [](bbs_tree& b) {
             // Mode 0555 lets the directory be listed and entered but not written. The loop below
             // gives it 0755 again once the case is done.
             b.make_dir("ro");
             ::chmod(b.path("ro").c_str(), 0555);
             b.cfg.remove("REPDIR");
             b.cfg.add("REPDIR", b.path("ro"));
         },
         "error", {"REPDIR=", "cannot be written"}, 1, true},
        {"a missing archiver",
         [](bbs_tree& b) {
             // Only the first word is a program to look up; the finding names it apart from its
             // argument "-a".
             b.cfg.remove("COMPRESS");
             b.cfg.add("COMPRESS", "no-such-packer -a");
         },
         "error", {"COMPRESS=no-such-packer -a", "no-such-packer", "not found on PATH"}, 1},
        {"a left-over TEMPDIR holding a file a run does not delete",
         [](bbs_tree& b) {
             // A run deletes MESSAGES.DAT itself, so this file is no obstacle. notes.txt is what
             // keeps the directory from being made anew, and the finding has to name it.
             b.write("work/MESSAGES.DAT", "old");
             b.write("work/notes.txt", "mine");
             b.cfg.add("TEMPDIR", "work");
         },
         "error", {"TEMPDIR=work", "holds notes.txt", "Error Creating Temp Dir"}, 1},
        {"LOGDIR naming a directory",
         [](bbs_tree& b) {
             // The tree already has areas as a directory, so the log file cannot be opened under
             // that name.
             b.cfg.remove("LOGDIR");
             b.cfg.add("LOGDIR", b.path("areas"));
         },
         "error", {"is a directory", "Opening Log file"}, 1},
        {"area files missing from MAXDIR",
         [](bbs_tree& b) {
             // The directory exists and can be read, so the error has to come from the area files
             // missing in it and not from MAXDIR itself.
             b.make_dir("empty");
             b.cfg.remove("MAXDIR");
             b.cfg.add("MAXDIR", b.path("empty"));
         },
         "error", {"AREA.DAT or Area.Ndx cannot be opened", "\"Error Opening Area.Dat or Area.Idx\""}, 1},
        {"a value longer than its field",
         [](bbs_tree& b) { b.cfg.add("HOSTTAG1", std::string(70, 'h') + "TAIL"); },
         "warning", {"HOSTTAG1 value is longer than its field", "vesk keeps \"" + std::string(69, 'h') + "\""}, 0},
        {"a TCAN line past the 20 used",
         [](bbs_tree& b) {
             // Of the 21 lines only the last is past the 20, and it is also the last line of the
             // configuration, where the loop below expects the finding.
             for (int i = 0; i < 21; ++i) b.cfg.add("TCAN", "SPAMMER " + std::to_string(i));
         },
         "warning", {"TCAN line is past the 20 that vesk uses"}, 0},
        {"READONLY naming no configured conference", [](bbs_tree& b) { b.cfg.add("READONLY", "1,7"); },
         "warning", {"READONLY names conference 7", "no CONFERENCE line"}, 0},
        {"CRCKEEP below its range", [](bbs_tree& b) { b.cfg.add("CRCKEEP", "1000"); },
         "warning", {"CRCKEEP value is outside its range", "vesk takes 3000"}, 0},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_unprivileged && ::geteuid() == 0) {
            std::printf("skipped \"%s\": the superuser may write any directory\n", c.name);
            // Passes over this one case and goes on with the rest, where GTEST_SKIP would end the
            // whole test.
            continue;
        }
        bbs_tree bbs;
        healthy(bbs);
        c.apply(bbs);
        bbs.write_config();
        run_result r = bbs.run_veskutil({"check", "HUB1"});
        const std::size_t line = bbs.cfg.lines.size() + 1;
        EXPECT_TRUE(has_finding(r, c.mark, line, c.words)) << "line " << line << ":\n" << r.out;
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
        // A case with exit code 0 must be free of errors on every line, which the search for one
        // finding cannot show. With exit code 1 the number is left open, as one fault may bring
        // further errors with it.
        if (c.exit_code == 0) {
            EXPECT_EQ(count_marked(r, "error"), 0u) << r.out;
        }
        ::chmod(bbs.path("ro").c_str(), 0755);
    }
}

// Netmail lost for a missing area would be lost for good: without a netmail
// area the check fails as a run would, saying what to add. A NODEID that is
// no QWK ID is not used, and says so.
TEST(veskutil_check, NoNetmailAreaIsAnError) {
    bbs_tree bbs;
    healthy(bbs);
    // Takes out the netmail line along with the others, and only General is added back.
    bbs.cfg.remove("CONFERENCE");
    bbs.cfg.add("CONFERENCE", "12,General,1");
    bbs.cfg.set("NODEID", "NOT AN ID");
    bbs.write_config();
    run_result r = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // A missing line has no number, so has_finding cannot be used here. The blanks in the text tie
    // the message to its error mark.
    EXPECT_NE(r.out.find("  error    no CONFERENCE line gives hub conference 0, the netmail, an area"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("add CONFERENCE=0,Netmail,0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NODEID \"NOT AN ID\" is no QWK ID"), std::string::npos) << r.out;
}

// The BBS ID (the configuration's name) and NODEID against the rules QWK
// networks hold IDs to: 2 to 8 characters, a letter first, no "@", not SYSOP
// or NETMAIL. A relative directory is shown as the host sees it, with "/".
TEST(veskutil_check, QwkIdsFollowTheNetworksRulesAndPathsShowAsOnTheHost) {
    struct id_case {
        std::string name, nodeid;
        // Here words is one unbroken piece of text, looked for in a finding of any line.
        std::string mark, words;
    };
    // Each faulty ID is meant to break one rule: "DANA@DEN" has 8 characters and starts with a
    // letter, so only its "@" is wrong, while "DANASDENBBS" has 11 characters and is only too
    // long.
    const id_case cases[] = {
        {"HUB1", "SAMSBBS", "ok", "BBS ID HUB1"},
        {"1HUB", "SAMSBBS", "error", "the BBS ID \"1HUB\" is no QWK ID (a QWK ID starts with a letter)"},
        {"SYSOP", "SAMSBBS", "error", "the BBS ID \"SYSOP\" is no QWK ID (the network keeps SYSOP"},
        {"H", "SAMSBBS", "error", "the BBS ID \"H\" is no QWK ID (a QWK ID has 2 to 8 characters)"},
        {"HUB1", "NETMAIL", "error", "NODEID \"NETMAIL\" is no QWK ID the network takes"},
        {"HUB1", "9LIVES", "error", "NODEID \"9LIVES\" is no QWK ID the network takes"},
        {"HUB1", "DANA@DEN", "error", "NODEID \"DANA@DEN\" is no QWK ID the network takes (a QWK ID has no \"@\""},
        {"HUB1", "DANASDENBBS", "error", "(a QWK ID has 2 to 8 characters): vesk does not use it"},
    };
    for (const id_case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.nodeid);
        bbs_tree bbs;
        healthy(bbs);
        bbs.cfg.set("NODEID", c.nodeid);
        bbs.cfg.set("QWKDIR", "qwk");
        // The configuration's file name is the BBS ID, so the name written here and the argument
        // of check have to be the same.
        bbs.write_config(c.name);
        run_result r = bbs.run_veskutil({"check", c.name});
        EXPECT_EQ(r.exit_code, c.mark == "error" ? 1 : 0) << r.out;
        bool found = false;
        for (const auto& [m, text] : findings_of(r.out)) found = found || (m == c.mark && text.find(c.words) != std::string::npos);
        EXPECT_TRUE(found) << r.out;
        std::string id = c.name;
        // The packet is named after the ID in capitals. toupper is defined only for unsigned char
        // values and EOF, hence the inner cast.
        for (char& ch : id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(r.out.find("the hub's packet: qwk/" + id + ".QWK"), std::string::npos) << r.out;
    }
}

TEST(veskutil_check, DosPathsCountAsForVesk) {
    bbs_tree bbs;
    healthy(bbs);
    bbs.cfg.set("MAXDIR", "D:\\MAX");
    bbs.cfg.set("QWKDIR", "D:\\QWK");
    bbs.write_config();
    run_result unmapped = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(unmapped.exit_code, 1);
    EXPECT_TRUE(has_finding(unmapped, "error", 4, {"MAXDIR=D:\\MAX", "not mapped by VESK_DRIVES"})) << unmapped.out;

    // The drive D now stands for the tree's root, so the same configuration that failed above
    // passes without a change to any of its lines.
    bbs.env["VESK_DRIVES"] = "D=" + bbs.root();
    run_result mapped = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(mapped.exit_code, 0) << mapped.out;
    EXPECT_TRUE(has_finding(mapped, "ok", 4, {"MAXDIR=D:\\MAX\\", "can be read"})) << mapped.out;
}

TEST(veskutil_check, ChangesNothingAndCountsWhatTheNextExportSends) {
    bbs_tree bbs;
    healthy(bbs);
    bbs.write_config();
    // A first export makes the bases and the pointer file; then one local post.
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    bbs.write("hello.txt", "Hello hub.\r");
    // The first message of the area, so it gets number 1, and it comes after the first export and
    // so has not been sent yet.
    ASSERT_EQ(bbs.run_veskutil({"post", "squish", bbs.path("areas/general"), "--from", "Sam Sysop", "--to", "All",
                                "--subj", "Hi", bbs.path("hello.txt")})
                  .exit_code,
              0);
    // A message from the hub arrives above the local post: the import record
    // keeps it home, the pointer stays below the post.
    bbs.write("packet.txt",
              "message\nconf 12\nto ALL\nfrom ALICE WONG\nsubject Hello\ndate 12-21-26\ntime 09:15\ntext\n"
              "Hello everyone.\n.\n");
    ASSERT_EQ(bbs.run_veskutil({"mkqwk", "--zip", bbs.path("packet.txt"), bbs.path("qwk/HUB1.QWK")}).exit_code, 0);
    // The import stores the hub's message as number 2, above the local post. A pointer moved past
    // it would lose the post for the next export.
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    // Puts a waiting packet back in place. Its bytes are no archive, so a check that tried to
    // unpack it could not pass unnoticed.
    bbs.write("qwk/HUB1.QWK", "not looked into");
    ::unlink(bbs.path("vesk.log").c_str());
    ::unlink(bbs.path("screen.txt").c_str());
    // Taken after the log and the screen file are deleted, so that a check which made either of
    // them again would differ from this state.
    const auto before = snapshot(bbs);

    run_result r = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(snapshot(bbs), before) << "the check changed the tree";
    EXPECT_FALSE(bbs.exists("vesk.log"));
    EXPECT_FALSE(bbs.exists("$temp$"));

    // General's line: the last setting is on line n + 1, and Tech and CRCMETHOD come after
    // General, which gives n - 1.
    const std::size_t general = bbs.cfg.lines.size() - 1;
    // The local post is message 1 and the hub's is message 2. The export sends 2 - 1 = 1 of them,
    // since the hub's own message must not go back to it.
    EXPECT_TRUE(has_finding(r, "ok", general, {"Squish base", "opens: 2 message(s), highest number 2"})) << r.out;
    EXPECT_TRUE(has_finding(r, "ok", general, {"the next export sends 1 message(s)", "less 1 that came from the hub"}))
        << r.out;
    EXPECT_TRUE(has_finding(r, "ok", general + 1, {"the next export sends 0 message(s)"})) << r.out;
}

// Bases an import could not store into, as the user running the check (the
// run's user): a folder or base it cannot write, a base it would have to make
// where it cannot, a file where the folder goes. Each is an error on its
// CONFERENCE line that names the exit code such a run ends with; a base
// still to be made where it can be made is fine.
TEST(veskutil_check, BasesTheRunCannotStoreIntoAreErrors) {
    struct base_case {
        const char* name;
        const char* type;  // of the area at ro/area
        bool made;         // the base exists (one message)
        bool read_only;    // ro cannot be written
        std::string mark;
        std::vector<std::string> words;
    };
    const base_case cases[] = {
        {"a *.MSG folder the user cannot write", "msg", true, true, "error",
         {"*.MSG directory", "cannot be written by this user", "exit code 6"}},
        {"a Squish base the user cannot write", "squish", true, true, "error",
         {"Squish base", "area.sqd cannot be written by this user", "exit code 6"}},
        {"a *.MSG folder to be made where the user cannot write", "msg", false, true, "error",
         {"does not exist, and cannot be created", "ro cannot be written", "exit code 6"}},
        {"a Squish base to be made where the user cannot write", "squish", false, true, "error",
         {"does not exist, and cannot be created", "ro cannot be written", "exit code 6"}},
        {"a file where the *.MSG folder goes", "file", false, false, "error",
         {"cannot be opened", "Could not open area", "exit code 6"}},
        {"a Squish base to be made where the user can", "squish", false, false, "ok",
         {"does not exist yet: the first import creates it"}},
    };
    for (const base_case& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        // "file" is no area type. The area is declared as *.MSG, and a plain file is put where its
        // folder belongs.
        const bool file = std::string(c.type) == "file";
        bbs.add_area("Area", file ? "msg" : c.type, "ro/area");
        bbs.add_area("Netmail", "msg", "areas/netmail");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("NODEID", "SAMSBBS");
        bbs.cfg.add("CONFERENCE", "0,Netmail,0");
        // Added last, so that its findings stand on line n + 1, where the loop looks for them.
        bbs.cfg.add("CONFERENCE", "12,Area,0");
        bbs.write_config();
        bbs.make_dir("ro");
        // Posting a message is what makes the base, and it has to happen before the folder is made
        // unwritable below.
        if (c.made) {
            bbs.write("hello.txt", "Hello.\r");
            ASSERT_EQ(bbs.run_veskutil({"post", c.type, bbs.path("ro/area"), "--from", "Sam", "--to", "All", "--subj",
                                        "Hi", bbs.path("hello.txt")})
                          .exit_code,
                      0);
        }
        if (file) bbs.write("ro/area", "a file where the area's folder goes");
        // Declared outside the if so that the folder stays unwritable while the check runs. Being
        // younger than bbs, it is also destroyed first, while the tree still exists.
        std::unique_ptr<unwritable_dir> ro;
        if (c.read_only) {
            ro = std::make_unique<unwritable_dir>(bbs.path("ro"));
            if (!ro->ok()) {
                std::printf("skipped \"%s\": no read-only folder to be had here\n", c.name);
                continue;
            }
        }
        run_result r = bbs.run_veskutil({"check", "HUB1"});
        EXPECT_TRUE(has_finding(r, c.mark, bbs.cfg.lines.size() + 1, c.words)) << r.out;
        EXPECT_EQ(r.exit_code, c.mark == "error" ? 1 : 0) << r.out;
    }
}

TEST(veskutil_check, TellsWhetherARunOfTheHubIsGoingOn) {
    bbs_tree bbs;
    healthy(bbs);
    bbs.write_config();
    // A run that was killed leaves its lock file, unlocked.
    bbs.write("pnt/HUB1.LCK", "4242\r\n");
    // The file alone does not mean that a run is going on: nobody holds a lock on it here, so the
    // check must speak of a run that was stopped.
    run_result left = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(left.exit_code, 0) << left.out;
    EXPECT_NE(left.out.find("was left by a run that was stopped (process 4242): the next run takes it over"),
              std::string::npos)
        << left.out;

    // A run going on holds it.
    const int h = ::open(bbs.path("pnt/HUB1.LCK").c_str(), O_RDWR);
    ASSERT_GE(h, 0);
    // LOCK_NB makes the test fail at once where it would otherwise wait. A flock lock belongs to
    // the open file, so the check, which opens the file for itself, finds it held.
    ASSERT_EQ(::flock(h, LOCK_EX | LOCK_NB), 0);
    // A value of its own, so that the "7 seconds" expected below can only come from this setting.
    bbs.env["VESK_LOCK_WAIT"] = "7";
    run_result busy = bbs.run_veskutil({"check", "HUB1"});
    ::close(h);
    EXPECT_EQ(busy.exit_code, 0) << busy.out;
    // A run in progress is only a warning, and the exit code stays 0.
    EXPECT_EQ(count_marked(busy, "warning"), 1u) << busy.out;
    EXPECT_NE(busy.out.find("is going on now (process 4242): a run started now waits up to 7 seconds"),
              std::string::npos)
        << busy.out;
    // The process number of the run still stands in the file: the check may read it but must not
    // write its own over it.
    EXPECT_EQ(bbs.read("pnt/HUB1.LCK"), "4242\r\n");
}

// A CONTROL.DAT listing the conferences given (number, name), as a hub
// writes it: the hub's lines, the count of conferences less one, the pairs,
// the three file names.
std::string control_dat(const std::vector<std::pair<std::string, std::string>>& conferences,
                        const std::string& count = "") {
    std::string t = "Hub Central BBS\r\nSpringfield\r\n555-0100\r\nHub Sysop\r\n0,HUBC\r\n"
                    "01-02-2027,10:00:00\r\nSAMS BBS\r\n\r\n0\r\n0\r\n";
    // Two conferences give "1". The cast to long makes an empty list give -1, where the unsigned
    // size would wrap to a huge number. A count passed in goes out as it is, even if it is no
    // number.
    t += (count.empty() ? std::to_string(static_cast<long>(conferences.size()) - 1) : count) + "\r\n";
    // A conference takes two lines, its number and then its name. The number is text, so a case
    // can also give one out of range, such as 70000.
    for (const auto& [number, name] : conferences) t += number + "\r\n" + name + "\r\n";
    return t + "HELLO\r\nNEWS\r\nGOODBYE\r\n";
}

// The CONFERENCE lines (12 General, 13 Tech) against the hub's list that the
// last import kept: each line that the list contradicts gets a warning with
// the line to write, and the list's conferences that no line carries are
// named with theirs. The check only warns: the exit code stays 0.
TEST(veskutil_check, ConferenceLinesAgainstTheHubsList) {
    struct list_case {
        const char* name;
        std::string ctl;  // the kept CONTROL.DAT, "" for none
        std::vector<std::tuple<std::string, int, std::vector<std::string>>> found;  // mark, line (0: any), words
        std::size_t warnings;
    };
    // The numbers run from 100 to 10099 and so stay clear of 12 and 13. Those two are added at the
    // end, which makes 10002 conferences, 10000 of them without an area; "9980 more" means that 20
    // are named one by one.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 10000; ++i) many.emplace_back(std::to_string(100 + i), "Echo " + std::to_string(i));
    many.emplace_back("12", "General");
    many.emplace_back("13", "Tech");
    const int general = 0, tech = 1;  // offsets from the first CONFERENCE line
    // The line proposed keeps the area and the last number of the present one:
    // CONFERENCE=12,General,1 becomes CONFERENCE=2015,General,1. The hub's name need not be equal,
    // as "DOVE-Net General" counts for General while "Chat" does not.
    const list_case cases[] = {
        {"no list kept", "", {{"ok", -1, {"no CONTROL.DAT of the hub kept"}}}, 0},
        {"both listed", control_dat({{"12", "DOVE-Net General"}, {"13", "Tech Talk"}}),
         {{"ok", general, {"hub conference 12", "\"DOVE-Net General\" in the hub's list"}},
          {"ok", -1, {"every conference of the hub's list has an area here"}}},
         0},
        {"General moved to 2015", control_dat({{"13", "Tech"}, {"2015", "DOVE-Net General"}}),
         {{"warning", general, {"hub conference 12 (\"General\") is not in the hub's list",
                                "write CONFERENCE=2015,General,1"}}},
         1},
        {"Tech dropped by the hub", control_dat({{"12", "General"}}),
         {{"warning", tech, {"is not in the hub's list: its mail no longer comes", "write ;CONFERENCE=13,Tech,0",
                             "veskutil control HUB1 add 13"}}},
         1},
        {"12 is now another conference", control_dat({{"12", "Chat"}, {"13", "Tech"}, {"30", "FidoNet General"}}),
         {{"warning", general, {"is \"Chat\" in the hub's list", "at hub conference 30",
                                "write CONFERENCE=30,General,1"}}},
         1},
        {"a conference without an area, one Area.Ndx has",
         control_dat({{"12", "General"}, {"13", "Tech"}, {"40", "Sysops Only"}}),
         {{"ok", -1, {"hub conference 40 \"Sysops Only\" has no area here", "write CONFERENCE=40,Sysops,0",
                      "veskutil control HUB1 add 40"}}},
         0},
        {"10,000 conferences", control_dat(many),
         {{"ok", -1, {"10002 conference(s)"}}, {"ok", -1, {"... and 9980 more conference(s)"}}}, 0},
        {"a file cut short before the list (no line 5)", "Hub Central BBS\r\nSpringfield\r\n555-0100\r\nHub Sysop\r\n",
         {{"warning", -1, {"lists no conference: the CONFERENCE lines are not compared with it"}},
          {"warning", -1, {"the kept CONTROL.DAT: no line 5"}}},
         2},
        {"a count that is no number and a number out of range",
         control_dat({{"12", "General"}, {"70000", "Nowhere"}, {"13", "Tech"}}, "lots"),
         {{"warning", -1, {"the kept CONTROL.DAT: "}}, {"ok", tech, {"hub conference 13"}}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        healthy(bbs);
        // An area that Area.Ndx holds but no CONFERENCE line uses, which the case with "Sysops
        // Only" needs for its proposal. healthy has already made the area files, so make_areas has
        // to run again.
        bbs.add_area("Sysops", "squish", "areas/sysops");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.write_config();
        // Writes the kept list directly, without an import, so that a case can also hold lists
        // that are cut short or wrong.
        if (!c.ctl.empty()) bbs.write("pnt/HUB1.CTL", c.ctl);
        run_result r = bbs.run_veskutil({"check", "HUB1"});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        const std::size_t first = bbs.cfg.lines.size() - 1;
        for (const auto& [mark, offset, words] : c.found) {
            // Offsets 0 and 1 stand for General's and Tech's lines. A negative offset goes on to
            // the search below, for findings that may stand anywhere.
            if (offset >= 0) {
                EXPECT_TRUE(has_finding(r, mark, first + static_cast<std::size_t>(offset), words)) << r.out;
                continue;
            }
            bool any = false;
            for (const auto& [m, text] : findings_of(r.out)) {
                // Starts from the mark, so that a finding with the right words but another mark
                // does not count.
                bool all = m == mark;
                for (const std::string& w : words) all = all && text.find(w) != std::string::npos;
                any = any || all;
            }
            EXPECT_TRUE(any) << words.front() << "\n" << r.out;
        }
        // The exact number also catches warnings that the case does not list.
        EXPECT_EQ(count_marked(r, "warning"), c.warnings) << r.out;
        EXPECT_LT(r.out.size(), 20000u) << "bounded whatever the list holds";
    }
}

// The list comes from a real packet: the import keeps its CONTROL.DAT.
TEST(veskutil_check, TheListComesWithThePacket) {
    bbs_tree bbs;
    healthy(bbs);
    bbs.write_config();
    // The third 0 after the empty line is the count, one conference less one. The list therefore
    // holds only 12, and the configured 13 is missing from it. The line with the single dot ends
    // the block.
    bbs.write("packet.txt", "control-dat\nHub Central BBS\nSpringfield\n555-0100\nHub Sysop\n0,HUBC\n"
                            "01-02-2027,10:00:00\nSAMS BBS\n\n0\n0\n0\n12\nGeneral\n.\n"
                            "message\nconf 12\nto ALL\nfrom ALICE WONG\nsubject Hello\ndate 12-21-26\n"
                            "time 09:15\ntext\nHello everyone.\n.\n");
    ASSERT_EQ(bbs.run_veskutil({"mkqwk", "--zip", bbs.path("packet.txt"), bbs.path("qwk/HUB1.QWK")}).exit_code, 0);
    // The import has to come before the check, for it is what keeps the list that the check reads.
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    run_result r = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Line n is Tech's, the last but one, since CRCMETHOD comes after it.
    EXPECT_TRUE(has_finding(r, "warning", bbs.cfg.lines.size(), {"hub conference 13", "not in the hub's list"}))
        << r.out;
}

// The waiting packets in the order the import takes them, an empty file
// among them named apart.
TEST(veskutil_check, TellsWhichPacketsWait) {
    bbs_tree bbs;
    healthy(bbs);
    bbs.write_config();
    bbs.write("qwk/HUB1.QW0", "zip bytes, never opened by the check");
    bbs.write("qwk/HUB1.QWK", "zip bytes, never opened by the check");
    // Left out of the count, so the check speaks of 2 packets although three files match.
    bbs.write("qwk/HUB1.QW5", "");
    const auto now = std::filesystem::file_time_type::clock::now();
    // Makes HUB1.QWK the oldest although it was written after HUB1.QW0. Neither the order of
    // writing nor that of the names would put it first, so the test shows that the file's time
    // decides.
    std::filesystem::last_write_time(bbs.path("qwk/HUB1.QWK"), now - std::chrono::minutes(9));
    run_result r = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("2 packets wait in " + bbs.path("qwk") + "/, imported in this order (oldest first): "
                         "HUB1.QWK, HUB1.QW0"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("HUB1.QW5 is empty: the import passes it over"), std::string::npos) << r.out;
}

TEST(veskutil_check, StopsOnlyWhereVeskWould) {
    bbs_tree bbs;
    // No configuration has been written yet, so the check has nothing to read beyond its argument.
    run_result none = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_NE(none.out.find("HUB1.cfg cannot be opened"), std::string::npos) << none.out;

    bbs.write_config_text("QWKDIR=/q\n");
    // HUB1.cfg does exist by now, so the refusal comes from the form of the argument and not from
    // a missing file.
    run_result with_suffix = bbs.run_veskutil({"check", "HUB1.cfg"});
    EXPECT_EQ(with_suffix.exit_code, 1);
    EXPECT_NE(with_suffix.out.find("give the name without .cfg, as vesk takes it: \"veskutil check HUB1\""),
              std::string::npos)
        << with_suffix.out;

    run_result unmarked = bbs.run_veskutil({"check", "HUB1"});
    EXPECT_EQ(unmarked.exit_code, 1);
    EXPECT_NE(unmarked.out.find("no SYSTEM mark"), std::string::npos) << unmarked.out;

    // Exit code 2 is for a command line that check does not take, here a second name, as against 1
    // for a tree with an error.
    EXPECT_EQ(bbs.run_veskutil({"check", "HUB1", "HUB2"}).exit_code, 2);
}

}  // namespace
