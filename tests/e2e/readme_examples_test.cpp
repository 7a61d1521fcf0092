// The README's examples, run as a sysop would type them, with the example
// host's /srv/bbs moved into a temporary directory; and "make install" with
// DESTDIR, with the manual pages it installs rendered.
//
// The snippets are taken from README.md itself, found by their first line,
// so a change there that breaks one shows here. The example configurations
// and the poll script are the files of examples/ (which the package ships);
// the README shows each of them whole, as tested here too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/reply_fixture.h"

namespace {

std::string readme() {
    std::ifstream in(std::string(VESK_SOURCE_DIR) + "/README.md", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The fenced block whose first line starts with first, without its fences;
// "" when the README has none.
std::string fenced_block(const std::string& first) {
    std::vector<std::string> lines = lines_of(readme());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("```", 0) != 0 || lines[i + 1].rfind(first, 0) != 0) continue;
        std::string block;
        for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) block += lines[j] + "\n";
        return block;
    }
    return "";
}

// How deep a heading line is ("## x" is 2); 0 for any other line.
std::size_t heading_level(const std::string& line) {
    std::size_t level = line.find_first_not_of('#');
    return level != std::string::npos && level > 0 && line[level] == ' ' ? level : 0;
}

// The lines of the README's section with this title, from below its heading
// to the next heading of its level or a higher one, fenced blocks passed
// over whole (a "#" comment in one is no heading); empty when there is none.
// Snippets are found by their section and first line, so that they stay
// found wherever the section moves.
std::vector<std::string> section(const std::string& title) {
    std::vector<std::string> lines = lines_of(readme()), found;
    std::size_t level = 0;
    bool fenced = false;
    for (const std::string& line : lines) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        const std::size_t here = fenced ? 0 : heading_level(line);
        if (level == 0) {
            if (here != 0 && line.substr(here + 1) == title) level = here;
            continue;
        }
        if (here != 0 && here <= level) break;
        found.push_back(line);
    }
    EXPECT_FALSE(found.empty()) << "the README has no section \"" << title << "\"";
    return found;
}

// The block of lines indented by four blanks in the section "in" whose
// first line starts with first, unindented; "" when the section has none.
std::string indented_block(const std::string& in, const std::string& first) {
    std::vector<std::string> lines = section(in);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("    " + first, 0) != 0) continue;
        std::string block;
        for (std::size_t j = i; j < lines.size() && lines[j].rfind("    ", 0) == 0; ++j)
            block += lines[j].substr(4) + "\n";
        return block;
    }
    return "";
}

// One command line of an indented block, without its "# ..." comment.
std::string readme_command(const std::string& in, const std::string& first) {
    std::string block = indented_block(in, first);
    std::string line = block.substr(0, block.find('\n'));
    std::size_t hash = line.find("  #");
    if (hash != std::string::npos) line.resize(hash);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The opening section, whose commands run as one script; the area and
// packet descriptions other tests take are its too.
const std::string first_poll = "From the package to the first poll";

// A file of examples/.
std::string example(const std::string& name) {
    std::ifstream in(std::string(VESK_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(readme, ShowsTheExampleFilesWhole) {
    for (const char* name : {"HUB1-linux.cfg", "HUB1-dos.cfg", "poll.sh"}) {
        const std::string file = example(name);
        ASSERT_NE(file, "") << name;
        EXPECT_EQ(fenced_block(file.substr(0, file.find('\n'))), file) << name << " differs from its README block";
    }
}

// A heading's anchor as the README's readers (GitHub, most Markdown viewers)
// make it: small letters, blanks made '-', other punctuation dropped.
std::string anchor_of(const std::string& heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(c));
        if (c == ' ') anchor += '-';
    }
    return anchor;
}

// Every link to a part of the README leads to a heading of it, so that a
// section renamed or moved leaves no link dangling.
TEST(readme, LinksLeadToItsHeadings) {
    std::set<std::string> anchors;
    bool fenced = false;
    for (const std::string& line : lines_of(readme())) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        if (!fenced && heading_level(line) != 0) anchors.insert(anchor_of(line.substr(heading_level(line) + 1)));
    }
    static const std::regex link(R"(\]\(#([^)]*)\))");
    const std::string text = readme();
    int links = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), link), end; m != end; ++m, ++links)
        EXPECT_EQ(anchors.count((*m)[1]), 1u) << "no heading for the link #" << (*m)[1];
    EXPECT_GT(links, 0);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

// A log line of the examples, which turn LOGSTAMP on, without its stamp
// "YYYY-MM-DD HH:MM:SS [PID] "; "no stamp: " and the line when it has none.
std::string unstamped(const std::string& line) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[\d+\] )");
    std::smatch m;
    if (!std::regex_search(line, m, stamp)) return "no stamp: " + line;
    return m.suffix();
}

class readme_host : public ::testing::Test {
protected:
    readme_host() {
        env = clean_env(tree.root());
        env["PATH"] = std::string(VESK_TOOLS_DIR) + "/src/driver:" + VESK_TOOLS_DIR + "/tools:" + VESK_TOOLS_DIR +
                      ":" + env["PATH"];
    }

    // The example's paths moved into the tree.
    std::string here(const std::string& text) const {
        return replaced(replaced(text, "/srv/bbs", tree.path("bbs")), "/tmp/look", tree.path("look"));
    }
    // Runs a README snippet through sh in dir (relative to the tree).
    run_result shell(const std::string& snippet, const std::string& dir = "") const {
        EXPECT_NE(snippet, "") << "the README lacks a snippet";
        return run_program("/bin/sh", {"-c", here(snippet)}, tree.path(dir), env);
    }

    // Mail calls through the README's poll script (see below).
    void poll_calls(bool export_first);

    temp_tree tree;
    std::map<std::string, std::string> env;
};

// The README's opening section followed as it stands: its command blocks,
// in their order, as one script, which must print what its output blocks
// show. What a test cannot do is stood in for by shell functions that note
// what they were asked: make (the package's tools are the build's own),
// apt, chown (there is no user bbs), systemctl and journalctl (no systemd);
// sudo runs its command as the test's user. The package's examples are
// those of examples/.
TEST_F(readme_host, FromThePackageToTheFirstPoll) {
    std::string script;
    std::vector<std::string> shown;
    bool fenced = false;
    for (const std::string& line : section(first_poll)) {
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
        } else if (fenced) {
            shown.push_back(line);
        } else if (line.rfind("    ", 0) == 0) {
            script += line.substr(4) + "\n";
        }
    }
    ASSERT_NE(script, "");
    ASSERT_FALSE(shown.empty());

    for (const char* name : {"HUB1-linux.cfg", "HUB1-dos.cfg", "poll.sh"})
        tree.write(std::string("doc/examples/") + name,
                   here(replaced(example(name), "PATH=/usr/local/bin:$PATH", "PATH=$PATH")));
    const std::string prelude =
        "set -e\n"
        "stand_in() { echo \"$*\" >>'" + tree.path("stood-in") + "'; }\n"
        "sudo() {\n"
        "    while [ $# -gt 0 ]; do case $1 in -u) shift 2 ;; -*) shift ;; *) break ;; esac; done\n"
        "    [ $# -eq 0 ] || \"$@\"\n"
        "}\n"
        "make() { stand_in make \"$@\"; }\n"
        "apt() { stand_in apt \"$@\"; }\n"
        "chown() { stand_in chown \"$@\"; }\n"
        "systemctl() { stand_in systemctl \"$@\"; }\n"
        "journalctl() { stand_in journalctl \"$@\"; }\n";
    env["VESK_NOW"] = "2026-12-22 06:30:05";  // the date the section shows
    run_result r = shell(prelude + replaced(script, "/usr/share/doc/vesk-max/examples", tree.path("doc/examples")));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    // What the section shows is what the sysop sees, in its order: "..."
    // stands for lines left out, "...TEXT" for a line ending in TEXT; the
    // process ids of log lines aside.
    auto plain = [](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        static const std::regex pid(R"(\[\d+\])");
        return std::regex_replace(line, pid, "[PID]");
    };
    std::vector<std::string> printed = lines_of(r.out);
    std::transform(printed.begin(), printed.end(), printed.begin(), plain);
    std::size_t at = 0;
    for (const std::string& line : shown) {
        if (line == "...") continue;
        std::string want = plain(here(line));
        const bool ending = want.rfind("...", 0) == 0;
        if (ending) want = want.substr(3);
        auto matches = [&](const std::string& got) {
            return ending ? got.size() >= want.size() && got.compare(got.size() - want.size(), want.size(), want) == 0
                          : got == want;
        };
        std::size_t found = at;
        while (found < printed.size() && !matches(printed[found])) ++found;
        EXPECT_LT(found, printed.size()) << "the README shows \"" << line << "\" here; the steps printed:\n" << r.out;
        if (found < printed.size()) at = found + 1;
    }

    // What was stood in for names the package make-deb builds, gives the
    // tree to the user the poll's unit runs as, and starts a timer of
    // examples/.
    const std::vector<std::string> stood_in = lines_of(tree.read("stood-in"));
    const std::string unit = example("vesk-poll.service");
    std::smatch user;
    ASSERT_TRUE(std::regex_search(unit, user, std::regex("\nUser=([a-z]+)\n")));
    static const std::regex deb(R"(apt install \./build-release/vesk-max_[0-9.]+-[0-9]+_[a-z0-9]+\.deb)");
    bool package = false, owner = false, timer = false;
    for (const std::string& line : stood_in) {
        package |= std::regex_match(line, deb);
        owner |= line == "chown -R " + user[1].str() + ":" + user[1].str() + " " + tree.path("bbs");
        static const std::regex unit_name(R"(vesk-poll\.[a-z]+)");
        for (std::sregex_iterator m(line.begin(), line.end(), unit_name), end; m != end; ++m)
            EXPECT_NE(example(m->str()), "") << line << ": no such unit in examples/";
        timer |= line == "systemctl enable --now vesk-poll.timer";
    }
    EXPECT_EQ(stood_in.front(), "make deb");
    EXPECT_TRUE(package && owner && timer) << r.out;

    // The packet imported by hand was put away, so the poll did not take it
    // again; the reply packet waits for the mailer.
    EXPECT_FALSE(tree.exists("bbs/qwk/HUB1.QWK"));
    EXPECT_TRUE(tree.exists("bbs/qwk/HUB1.first.done"));
    EXPECT_NE(tree.read("bbs/gate/vesk.log").find("Nothing to export!"), std::string::npos);
    EXPECT_EQ(tree.list("bbs/rep"), std::vector<std::string>{"HUB1.REP"});
}

TEST_F(readme_host, LinuxHostFromConfigurationToReplyPacket) {
    const std::string cfg = example("HUB1-linux.cfg");
    ASSERT_NE(cfg, "");
    ASSERT_EQ(shell(readme_command("A Linux host", "mkdir -p /srv/bbs/max")).exit_code, 0);
    tree.write("bbs/gate/HUB1.cfg", here(cfg));

    run_result r = shell(indented_block(first_poll, "cat >areas.txt <<'EOF'"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = shell(indented_block(first_poll, "cat >packet.txt <<'EOF'"));
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // The check before the first run finds nothing that would stop it.
    r = shell(readme_command("The tools", "veskutil check /srv/bbs/gate/HUB1"), "bbs/gate");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("nothing would stop a run"), std::string::npos) << r.out;

    r = shell(readme_command("Running vesk", "vesk import HUB1"), "bbs/gate");
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> log = crlf_lines(tree.read("bbs/gate/vesk.log"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(unstamped(log[log.size() - 2]), "1 messages processed");

    r = shell(indented_block("The tools", "printf 'Hello hub.\\r' >hello.txt"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2\n") << "the imported message is number 1";
    r = shell(readme_command("The tools", "veskutil dump squish"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("subj: \"Hello\""), std::string::npos) << r.out;

    r = shell(readme_command("Running vesk", "vesk export HUB1"), "bbs/gate");
    EXPECT_EQ(r.exit_code, 0);
    r = shell(readme_command("The tools", "veskutil rep"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Hello hub."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" * Vesk-Max 1.00 * Dana's Den BBS, Springfield"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Hello everyone."), std::string::npos) << "imported messages do not go back";

    for (const char* set : {"vesk set HUB1 a 0", "vesk set HUB1 1 25", "vesk set HUB1 a 10"}) {
        r = shell(readme_command("The Set command", set), "bbs/gate");
        EXPECT_EQ(r.exit_code, 0) << set;
    }
    EXPECT_TRUE(tree.exists("bbs/gate/HUB1.PN1"));

    r = shell(readme_command("The tools", "vesk-unzip"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(tree.exists("look/MESSAGES.DAT"));
}

TEST_F(readme_host, CronScriptActsOnTheOutcome) {
    std::string script = example("poll.sh");
    ASSERT_NE(script, "");
    // The test's own build comes first on PATH, not an installed one.
    script = replaced(script, "PATH=/usr/local/bin:$PATH", "PATH=$PATH");
    ASSERT_EQ(shell(readme_command("A Linux host", "mkdir -p /srv/bbs/max")).exit_code, 0);
    tree.write("bbs/gate/HUB1.cfg", here(example("HUB1-linux.cfg")));
    tree.write("bbs/gate/poll.sh", here(script));
    ASSERT_EQ(shell(indented_block(first_poll, "cat >areas.txt <<'EOF'")).exit_code, 0);
    ASSERT_EQ(shell(indented_block(first_poll, "cat >packet.txt <<'EOF'")).exit_code, 0);

    // A packet: imported, put aside, then the export runs.
    run_result r = shell("sh /srv/bbs/gate/poll.sh");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(tree.exists("bbs/qwk/HUB1.QWK"));
    std::vector<std::string> qwk = tree.list("bbs/qwk");
    ASSERT_EQ(qwk.size(), 1u);
    EXPECT_EQ(qwk[0].substr(qwk[0].size() - 5), ".done");

    // No packet: the export alone, which finds nothing and ends normally.
    r = shell("sh /srv/bbs/gate/poll.sh");
    EXPECT_EQ(r.exit_code, 0) << r.err;

    // A run that stops on an error is told apart from one that worked.
    ASSERT_EQ(shell(indented_block(first_poll, "cat >packet.txt <<'EOF'")).exit_code, 0);
    tree.write("bbs/gate/HUB1.cfg", here(example("HUB1-linux.cfg")) +
                                        "EXTRACT=false\n");
    r = shell("sh /srv/bbs/gate/poll.sh");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("poll.sh: import failed"), std::string::npos) << r.err;
    EXPECT_TRUE(tree.exists("bbs/qwk/HUB1.QWK")) << "a failed import keeps the packet";

    // A configuration that is missing: exit code 255.
    r = shell("rm /srv/bbs/gate/HUB1.cfg && sh /srv/bbs/gate/poll.sh");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("HUB1.cfg is missing, too old or incomplete"), std::string::npos) << r.err;
}

// The poll script as cron runs it: the file itself, executable, from HOME,
// with cron's PATH and nothing else in the environment, no terminal. Over
// the polls users post between the calls and the hub sends packets; the
// mailer takes each reply packet away. Whether the script exports first (as
// the README has it) or imports first, every local post reaches the hub
// exactly once and nothing of the hub's goes back; an unfetched packet stays
// put when there is nothing new, a packet not stored whole stays for the
// next poll, and a damaged packet is never put away as done.
void readme_host::poll_calls(bool export_first) {
    std::string script = example("poll.sh");
    const std::string export_line = "gate export HUB1 || { echo \"poll.sh: export failed, see $log\" >&2; failed=1; }\n";
    ASSERT_NE(script.find(export_line), std::string::npos);
    ASSERT_NE(script.find("exit $failed\n"), std::string::npos);
    // The test's own build stands where the script looks for an installed one.
    const std::string tools = std::string(VESK_TOOLS_DIR) + "/src/driver:" + VESK_TOOLS_DIR + "/tools:" + VESK_TOOLS_DIR;
    script = replaced(script, "PATH=/usr/local/bin:$PATH", "PATH=" + tools + ":$PATH");
    if (!export_first) script = replaced(replaced(script, export_line, ""), "exit $failed\n", export_line + "exit $failed\n");
    ASSERT_EQ(shell(readme_command("A Linux host", "mkdir -p /srv/bbs/max")).exit_code, 0);
    tree.write("bbs/gate/HUB1.cfg", here(example("HUB1-linux.cfg")));
    tree.write("bbs/gate/poll.sh", here(script));
    ASSERT_EQ(::chmod(tree.path("bbs/gate/poll.sh").c_str(), 0755), 0);
    ASSERT_EQ(shell(indented_block(first_poll, "cat >areas.txt <<'EOF'")).exit_code, 0);
    const std::map<std::string, std::string> cron = {
        {"HOME", tree.root()}, {"LOGNAME", "root"}, {"SHELL", "/bin/sh"}, {"PATH", "/usr/bin:/bin"}};

    auto post = [&](const std::string& area, const std::string& subj) {
        tree.write("post.txt", subj + " text\r");
        run_result r = shell("veskutil post squish /srv/bbs/msg/" + area + " --from 'Dana Sysop' --to All --subj '" +
                             subj + "' post.txt");
        ASSERT_EQ(r.exit_code, 0) << r.err;
    };
    auto hub_packet = [&](const std::string& tag, const std::string& name = "HUB1.QWK") {
        std::string d;
        for (int conf : {12, 13})
            d += "message\nconf " + std::to_string(conf) + "\nto ALL\nfrom HUB USER\nsubject HUB " + tag + " " +
                 std::to_string(conf) + "\ndate 12-21-26\ntime 09:15\ntext\nFrom the hub, packet " + tag + ".\n.\n";
        tree.write("hub.txt", d);
        ASSERT_EQ(shell("veskutil mkqwk --zip hub.txt /srv/bbs/qwk/" + name).exit_code, 0);
    };
    auto cron_run = [&](int want_exit) {
        run_result r = run_program(tree.path("bbs/gate/poll.sh"), {}, tree.root(), cron);
        EXPECT_EQ(r.exit_code, want_exit) << r.err;
        if (want_exit == 0) {
            EXPECT_FALSE(tree.exists("bbs/qwk/HUB1.QWK")) << "a packet taken is put away as done";
        }
    };
    std::vector<std::string> sent;
    auto mailer_fetches = [&]() {
        if (!tree.exists("bbs/rep/HUB1.REP")) return;
        for (const auto& subj : reply_subjects(tree.path("bbs/rep/HUB1.REP"))) sent.push_back(subj);
        std::filesystem::remove(tree.path("bbs/rep/HUB1.REP"));
    };

    post("general", "Local one");
    hub_packet("A");
    cron_run(0);
    mailer_fetches();
    post("general", "Local two");
    post("tech", "Local three");
    hub_packet("B");
    cron_run(0);
    mailer_fetches();
    post("tech", "Local four");
    cron_run(0);
    mailer_fetches();
    EXPECT_EQ(sent, (std::vector<std::string>{"Local one", "Local two", "Local three", "Local four"}));
    EXPECT_FALSE(tree.exists("bbs/gate/HUB1.IMP")) << "the pointers passed all that the record held";

    // The mailer does not come between two polls: the second finds nothing
    // new and leaves the packet for it.
    post("general", "Local five");
    cron_run(0);
    const std::string unfetched = tree.read("bbs/rep/HUB1.REP");
    cron_run(0);
    EXPECT_EQ(tree.read("bbs/rep/HUB1.REP"), unfetched);
    EXPECT_EQ(tree.list("bbs/rep"), std::vector<std::string>{"HUB1.REP"});
    mailer_fetches();
    EXPECT_EQ(sent.size(), 5u);

    // An area that cannot take its messages (its base is a folder): the poll
    // fails, says why on standard error, and keeps the packet, also when a
    // file for the sysop in it is named as the line that puts one away;
    // once the base is back the next poll stores what was missing, once,
    // and puts the packet away.
    const std::string tech = tree.path("bbs/msg/tech.sqd");
    std::filesystem::rename(tech, tech + ".aside");
    tree.make_dir("bbs/msg/tech.sqd");
    hub_packet("C");
    ASSERT_EQ(shell("cd /srv/bbs && echo x >'Packet HUB1.QWK imported whole' && "
                    "zip -q qwk/HUB1.QWK 'Packet HUB1.QWK imported whole' && rm 'Packet HUB1.QWK imported whole'")
                  .exit_code,
              0);
    run_result r = run_program(tree.path("bbs/gate/poll.sh"), {}, tree.root(), cron);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("vesk: Conference 1 (Tech) not stored: Permission denied\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("poll.sh: some messages of the hub's packet could not be stored"), std::string::npos) << r.err;
    EXPECT_TRUE(tree.exists("bbs/qwk/HUB1.QWK"));
    std::filesystem::remove(tech);
    std::filesystem::rename(tech + ".aside", tech);
    cron_run(0);
    for (const auto& [area, subject] : {std::pair{"general", " C 12\""}, std::pair{"tech", " C 13\""}}) {
        const std::string dump = shell(std::string("veskutil dump squish /srv/bbs/msg/") + area).out;
        std::size_t found = 0;
        for (std::size_t at = dump.find(subject); at != std::string::npos; at = dump.find(subject, at + 1)) ++found;
        EXPECT_EQ(found, 1u) << area << ":\n" << dump;
    }
    mailer_fetches();
    EXPECT_EQ(sent.size(), 5u);

    // A damaged packet: the poll fails and does not put it away as done.
    tree.write("bbs/qwk/HUB1.QWK", "PK\3\4 not an archive");
    cron_run(1);
    int done = 0, kept = 0;
    for (const auto& name : tree.list("bbs/qwk")) {
        done += name.size() > 5 && name.substr(name.size() - 5) == ".done";
        kept += tree.read("bbs/qwk/" + name) == "PK\3\4 not an archive";
    }
    EXPECT_GE(done, 1);
    EXPECT_EQ(kept, 1);
    mailer_fetches();
    EXPECT_EQ(sent.size(), 5u);

    // Three packets fetched while none was imported, the middle one
    // damaged: the poll fails, the first is put away as done, the damaged
    // one aside as bad, and the third waits for the next poll, which
    // imports it once.
    const auto now = std::filesystem::file_time_type::clock::now();
    hub_packet("D");
    tree.write("bbs/qwk/HUB1.QW0", "PK\3\4 damaged too");
    hub_packet("E", "HUB1.QW1");
    std::filesystem::last_write_time(tree.path("bbs/qwk/HUB1.QWK"), now - std::chrono::minutes(3));
    std::filesystem::last_write_time(tree.path("bbs/qwk/HUB1.QW0"), now - std::chrono::minutes(2));
    cron_run(1);
    EXPECT_FALSE(tree.exists("bbs/qwk/HUB1.QWK"));
    EXPECT_FALSE(tree.exists("bbs/qwk/HUB1.QW0"));
    EXPECT_TRUE(tree.exists("bbs/qwk/HUB1.QW1"));
    int bad = 0;
    for (const auto& name : tree.list("bbs/qwk")) bad += tree.read("bbs/qwk/" + name) == "PK\3\4 damaged too";
    EXPECT_EQ(bad, 1);
    cron_run(0);
    EXPECT_FALSE(tree.exists("bbs/qwk/HUB1.QW1"));
    EXPECT_TRUE(tree.exists("bbs/qwk/HUB1.QW1.done"));

    // A mailer that stores the packet in small letters: it is put away as
    // done too, so the next poll does not import it again; and damaged, it
    // is set aside.
    hub_packet("F", "hub1.qwk");
    cron_run(0);
    EXPECT_FALSE(tree.exists("bbs/qwk/hub1.qwk"));
    cron_run(0);
    tree.write("bbs/qwk/hub1.qwk", "PK\3\4 damaged in small letters");
    cron_run(1);
    EXPECT_FALSE(tree.exists("bbs/qwk/hub1.qwk"));
    for (const char* subject : {"Hub D 12\"", "Hub E 12\"", "Hub F 12\""}) {
        const std::string dump = shell("veskutil dump squish /srv/bbs/msg/general").out;
        std::size_t found = 0;
        for (std::size_t at = dump.find(subject); at != std::string::npos; at = dump.find(subject, at + 1)) ++found;
        EXPECT_EQ(found, 1u) << subject << ":\n" << dump;
    }
}

TEST_F(readme_host, PollScriptUnderCronExportFirst) { poll_calls(true); }
TEST_F(readme_host, PollScriptUnderCronImportFirst) { poll_calls(false); }

TEST_F(readme_host, DosPathsWithMappedDrives) {
    const std::string cfg = example("HUB1-dos.cfg");
    ASSERT_NE(cfg, "");
    ASSERT_NE(readme_command("DOS-style paths", "export VESK_DRIVES='D=/srv/bbs'"), "");
    env["VESK_DRIVES"] = "D=" + tree.path("bbs");
    ASSERT_EQ(shell(readme_command("A Linux host", "mkdir -p /srv/bbs/max")).exit_code, 0);
    // The BBS wrote its files in capitals and its paths in DOS form.
    tree.write("bbs/gate/HUB1.cfg", cfg);
    tree.write("areas.txt", "General,squish,D:\\MSG\\GENERAL\nTech,squish,D:\\MSG\\TECH\nNetmail,msg,D:\\MSG\\NETMAIL\n");
    run_result r = shell("veskutil mkarea areas.txt 'D:\\MAX'");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(shell(indented_block(first_poll, "cat >packet.txt <<'EOF'")).exit_code, 0);

    // The check names the same files through the same drive.
    r = shell("veskutil check 'D:\\GATE\\HUB1'");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("MAXDIR=D:\\MAX\\ (" + tree.path("bbs/max") + ") can be read"), std::string::npos) << r.out;

    r = shell(readme_command("DOS-style paths", "vesk import 'D:\\GATE\\HUB1'"));
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> log = crlf_lines(tree.read("bbs/gate/VESK.LOG"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return unstamped(l) == "1 messages processed in conference 0";
    }));
    EXPECT_TRUE(tree.exists("bbs/msg/GENERAL.sqd"));
    EXPECT_TRUE(tree.exists("bbs/gate/crc/GENERAL.CRC"));
}

bool executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

TEST(install, LaysOutTheToolsAndManualPages) {
    temp_tree tree;
    auto env = clean_env(tree.root());
    run_result r = run_program("/usr/bin/env",
                               {"make", "--no-print-directory", "-C", VESK_SOURCE_DIR, "install-files",
                                std::string("BUILD=") + VESK_TOOLS_DIR, "DESTDIR=" + tree.path("stage"),
                                "PREFIX=/usr"},
                               tree.root(), env);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(tree.list("stage/usr/bin"), (std::vector<std::string>{"vesk", "vesk-unzip", "veskutil"}));
    for (const char* tool : {"vesk", "vesk-unzip", "veskutil"})
        EXPECT_TRUE(executable(tree.path("stage/usr/bin/") + tool)) << tool;
    EXPECT_EQ(tree.list("stage/usr/share/man/man1"), (std::vector<std::string>{"vesk-unzip.1", "vesk.1", "veskutil.1"}));

    // The installed tools run, and their pages carry their version.
    r = run_program(tree.path("stage/usr/bin/veskutil"), {"help"}, tree.root(), env);
    EXPECT_EQ(r.exit_code, 0);
    r = run_program(tree.path("stage/usr/bin/vesk"), {}, tree.root(), env);
    EXPECT_EQ(r.exit_code, 1) << "the usage text";
    r = run_program(tree.path("stage/usr/bin/vesk"), {"--version"}, tree.root(), env);
    const std::string version = r.out.substr(r.out.rfind(' ') + 1, r.out.size() - r.out.rfind(' ') - 2);
    for (const char* page : {"vesk.1", "veskutil.1", "vesk-unzip.1"})
        EXPECT_NE(tree.read(std::string("stage/usr/share/man/man1/") + page).find("\"Vesk-Max " + version + "\""),
                  std::string::npos) << page << " for version " << version;
}

// The program builds without the test toolchain: with GoogleTest out of
// reach, a new build directory is configured for the three programs alone
// (VESK_TESTS AUTO, the default), and only a build that asks for the tests
// needs it. Configured and planned (ninja -n), not compiled.
TEST(install, TheProgramBuildsWithoutTheTestToolchain) {
    struct build_case {
        const char* tests;  // VESK_TESTS
        int configure_code;
    };
    const build_case cases[] = {{"AUTO", 0}, {"OFF", 0}, {"ON", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tests);
        temp_tree tree;
        auto env = clean_env(tree.root());
        run_result r = run_program("/usr/bin/env",
                                   {"cmake", "-S", VESK_SOURCE_DIR, "-B", tree.path("b"), "-G", "Ninja",
                                    std::string("-DVESK_TESTS=") + c.tests, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"},
                                   tree.root(), env);
        ASSERT_EQ(r.exit_code, c.configure_code) << r.out << r.err;
        if (c.configure_code != 0) {
            EXPECT_NE(r.err.find("GTest"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_FALSE(tree.exists("b/tests")) << "no test programs";
        r = run_program("/usr/bin/env", {"ninja", "-C", tree.path("b"), "-n", "vesk", "veskutil", "vesk-unzip"},
                        tree.root(), env);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }
}

TEST(install, ManualPagesRenderWithoutWarningsAndCoverEveryCommand) {
    temp_tree tree;
    auto env = clean_env(tree.root());
    if (run_program("/bin/sh", {"-c", "command -v man"}, tree.root(), env).exit_code != 0)
        GTEST_SKIP() << "man is not installed";
    for (const char* page : {"vesk.1", "veskutil.1", "vesk-unzip.1"}) {
        run_result r = run_program("/usr/bin/env",
                                   {"MANWIDTH=80", "man", "-l", "--warnings", std::string(VESK_SOURCE_DIR) + "/man/" + page},
                                   tree.root(), env);
        EXPECT_EQ(r.exit_code, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        EXPECT_NE(r.out, "") << page;
    }

    // Every command that "veskutil help" lists has its entry in veskutil(1).
    run_result help = run_program(VESKUTIL_BIN, {"help"}, tree.root(), env);
    std::ifstream in(std::string(VESK_SOURCE_DIR) + "/man/veskutil.1");
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool in_list = false;
    int listed = 0;
    for (const std::string& line : lines_of(help.out)) {
        if (line == "commands:") {
            in_list = true;
            continue;
        }
        if (!in_list || line.rfind("  ", 0) != 0) continue;
        std::string name = line.substr(2, line.find(' ', 2) - 2);
        ++listed;
        EXPECT_NE(page.find(".TP\n\\fB" + name + "\\fR"), std::string::npos) << name << " is not in veskutil(1)";
    }
    EXPECT_GE(listed, 6);
}

}  // namespace
