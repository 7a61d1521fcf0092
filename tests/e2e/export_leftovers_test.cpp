// What a COMPRESS killed half way leaves in REPDIR: zip's temporary file
// ("zi" and six letters or digits) beside the reply packet. The next export
// removes those that are its own and leaves every other file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/reply_fixture.h"

namespace {

bbs_message one_message() {
    bbs_message m;
    m.subj = "One";
    m.text = std::string(700, 'x') + "\r";  // more than a 512-byte file
    return m;
}

void general_area(bbs_tree& bbs) {
    bbs.add_area("General", "squish", "areas/general");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "7,General,0");
}

// A ZIP made by the real zip of one member called name: its first bytes are
// what zip writes first into its temporary file.
std::string zip_of(const bbs_tree& bbs, const std::string& name) {
    bbs.write("zipping/" + name, "reply blocks");
    std::error_code ec;
    std::filesystem::remove(bbs.path("zipping/out.zip"), ec);
    run_result r = run_program("/bin/sh", {"-c", "cd zipping && zip -q out.zip '" + name + "'"}, bbs.root(), bbs.env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return bbs.read("zipping/out.zip");
}

TEST(ExportLeftovers, OwnZipTemporariesGoOthersStay) {
    struct leftover_case {
        const char* name;
        std::string file;  // in REPDIR
        std::string member;  // the first member of its contents ("" for an empty file)
        bool removed;
    };
    const leftover_case cases[] = {
        {"this hub's packet", "ziAb12Cd", "HUB1.MSG", true},
        {"member named in another case", "zi0RDUBA", "hub1.msg", true},
        {"another hub's packet", "ziXy34Ef", "HUB2.MSG", false},
        {"a file zip had only begun", "ziEmpty1", "", false},
        {"not zip's name: seven characters", "ziShort", "HUB1.MSG", false},
        {"not zip's name: other letters", "zxAb12Cd", "HUB1.MSG", false},
    };
    bbs_tree bbs;
    general_area(bbs);
    bbs.write_config();
    post_messages(bbs.path("areas/general"), true, {one_message()});
    for (const auto& c : cases) bbs.write("rep/" + std::string(c.file), c.member.empty() ? "" : zip_of(bbs, c.member));
    // A link of zip's name to one of this hub's is no file of zip's.
    std::filesystem::copy_file(bbs.path("rep/ziAb12Cd"), bbs.path("zipping/kept"));
    std::filesystem::create_symlink(bbs.path("zipping/kept"), bbs.path("rep/ziLink01"));

    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    for (const auto& c : cases) EXPECT_EQ(bbs.exists("rep/" + std::string(c.file)), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(bbs.path("rep/ziLink01")));
    EXPECT_TRUE(bbs.exists("zipping/kept"));
    EXPECT_TRUE(bbs.exists("rep/HUB1.REP"));
}

// An archiver stopped half way, or one that leaves a temporary of its own
// (empty, as zip's is when it is killed just after making it): what it left
// is gone by the end of the next export, which finds REPDIR holding the
// packet alone.
TEST(ExportLeftovers, WhatAnArchiverLeavesIsGoneAfterTheNextExport) {
    struct archiver_case {
        const char* what;
        const char* compress;
        bool first_run_packs;
    };
    const archiver_case cases[] = {
        // zip stopped by the file size limit half way, as a kill would stop it.
        {"zip stopped half way", "sh -c 'ulimit -f 1; exec zip -0 -j -q \"$0\" \"$1\"'", false},
        {"an empty temporary beside the packet",
         "sh -c 'touch \"$(dirname \"$0\")/ziEmpty1\"; exec zip -j -q \"$0\" \"$1\"'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        general_area(bbs);
        bbs.cfg.set("COMPRESS", c.compress);
        bbs.write_config();
        post_messages(bbs.path("areas/general"), true, {one_message()});

        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        EXPECT_EQ(has_line(bbs.log_lines(), "Error Compressing messages"), !c.first_run_packs);
        bbs.cfg.set("COMPRESS", "zip -j -q");
        bbs.write_config();
        post_messages(bbs.path("areas/general"), true, {one_message()});
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        EXPECT_EQ(bbs.list("rep"), c.first_run_packs ? (std::vector<std::string>{"HUB1.RE1", "HUB1.REP"})
                                                      : std::vector<std::string>{"HUB1.REP"});
    }
}

}  // namespace
