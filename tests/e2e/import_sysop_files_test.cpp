// Files that come with a packet: every member that is not one of the
// packet's own files is for the sysop. With FILESDIR it is saved there under
// its own name made safe, never over another file; without, it is named in
// the log and stays in the packet. Real packets: mkqwk's, with members added
// by the real zip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

// A packet whose CONTROL.DAT names WELCOME, NEWS and GOODBYE, with the given
// members added (name as stored, bytes).
void packet_with(bbs_tree& bbs, const std::vector<std::pair<std::string, std::string>>& added) {
    make_packet(bbs, "control-dat\nHub BBS\nCity\n555\nHub Sysop\n0,HUBC\n01-02-2027\nSAMS BBS\n\n0\n1\n0\n12\n"
                     "General\nWELCOME\nNEWS\nGOODBYE\n.\n" +
                         qwk_message(12, "ALL", "HUB", "HELLO", "Hello.\n"));
    for (const auto& [name, bytes] : added) {
        bbs.write("add/" + name, bytes);
        run_result r = run_program("/bin/sh", {"-c", "cd add && zip -q ../qwk/HUB1.QWK '" + name + "'"}, bbs.root(),
                                   bbs.env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
}

const std::vector<std::pair<std::string, std::string>> members = {
    {"readme.txt", "Read me.\r\n"},
    {"docs/README.TXT", "Another read me, in a folder.\r\n"},
    {"odd name!.txt", "Odd.\r\n"},
    {"sub/MESSAGES.DAT", "not the packet's: it lies in a folder"},
    {"WELCOME", "the packet's welcome screen"},
    {"BLT-0.1", "a bulletin"},
    {"netflags.dat", ""},
    {"door.ID", "CONTROLNAME = SBBS\r\n"},
};

TEST(ImportSysopFiles, SavedIntoFilesdirOrNamedInTheLog) {
    struct files_case {
        const char* name;
        bool filesdir;
        bool builtin;
        std::vector<std::string> saved;  // FILESDIR afterwards
    };
    const files_case cases[] = {
        {"built-in unpacking", true, true, {"MESSAGES.DAT", "README-2.TXT", "odd_name_.txt", "readme-1.txt", "readme.txt"}},
        // EXTRACT, which unpacks without folders, is not asked for a second
        // README.TXT: it would come out over the first.
        {"EXTRACT asked by name", true, false, {"MESSAGES.DAT", "odd_name_.txt", "readme-1.txt", "readme.txt"}},
        {"no FILESDIR", false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        two_areas(bbs);
        if (c.builtin) bbs.cfg.remove("EXTRACT");
        bbs.make_dir("files");
        if (c.filesdir) bbs.cfg.set("FILESDIR", bbs.path("files"));
        bbs.write_config();
        // A readme.txt of another hub is there already: it stays.
        bbs.write("files/readme.txt", "an older readme\r\n");
        packet_with(bbs, members);
        const std::string packet = bbs.read("qwk/HUB1.QWK");

        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), 1u);
        EXPECT_EQ(bbs.read("qwk/HUB1.QWK"), packet) << "the packet keeps every member";
        const auto log = bbs.log_lines();
        if (c.filesdir) {
            EXPECT_EQ(bbs.list("files"), c.saved);
            EXPECT_EQ(bbs.read("files/readme.txt"), "an older readme\r\n");
            EXPECT_EQ(bbs.read("files/readme-1.txt"), "Read me.\r\n");
            EXPECT_EQ(bbs.read("files/MESSAGES.DAT"), "not the packet's: it lies in a folder");
            EXPECT_TRUE(has_line(log, "File for the sysop odd name!.txt saved as " + bbs.path("files") +
                                          "/odd_name_.txt (6 bytes)"));
        } else {
            EXPECT_EQ(bbs.list("files"), std::vector<std::string>{"readme.txt"});
            EXPECT_TRUE(has_line(log, "File for the sysop in the packet: readme.txt (10 bytes); it stays there, as "
                                      "FILESDIR is not set"));
        }
        std::size_t named = 0;
        for (const auto& l : log) named += l.rfind("File for the sysop", 0) == 0;
        EXPECT_EQ(named, 4u) << "readme.txt, docs/README.TXT, odd name!.txt and sub/MESSAGES.DAT only";
        EXPECT_FALSE(bbs.exists("$temp$"));

        // The same packet again saves nothing twice.
        if (c.filesdir) {
            ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
            EXPECT_EQ(bbs.list("files"), c.saved);
            EXPECT_TRUE(has_line(bbs.log_lines(), "File for the sysop readme.txt is saved already as " +
                                                      bbs.path("files") + "/readme-1.txt"));
        }
    }
}

}  // namespace
