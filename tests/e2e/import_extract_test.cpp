// The unpacking of the hub's packet: the EXTRACT command line as the
// archiver sees it, and every kind of result of the extraction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

constexpr int MESSAGE_ROW = 15;
const std::string closed = "Log closed on 01/01/00 at 09:05";

const std::string one_message = qwk_message(20, "ALL", "A", "ONE", "one\n");

// Replaces every copy of from in the file by to (the same length); returns
// how many there were.
int patch_file(const bbs_tree& bbs, const std::string& rel, const std::string& from, const std::string& to) {
    std::string bytes = bbs.read(rel);
    int n = 0;
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()), ++n)
        bytes.replace(at, from.size(), to);
    bbs.write(rel, bytes);
    return n;
}

// ROOT/qwk/HUB1.QWK zipped by the real zip, stored, from a MESSAGES.DAT of
// one message (unless messages_dat is false) and the extra members (name,
// bytes). A name that zip would
// not store as given ("../x.ptr", "/x.ptr") is zipped under a stand-in of
// Qs and set into the archive's bytes afterwards.
bool stored_as_given(const std::string& name) { return name[0] != '/' && name.find("..") == std::string::npos; }

void zip_with_members(const bbs_tree& bbs, const std::vector<std::pair<std::string, std::string>>& extra,
                      bool messages_dat = true) {
    bbs.write("packet.txt", one_message);
    bbs.make_dir("members");
    run_result r = bbs.run_veskutil({"mkqwk", bbs.path("packet.txt"), bbs.path("members/MESSAGES.DAT")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string names = messages_dat ? " MESSAGES.DAT" : "";
    for (const auto& [name, bytes] : extra) {
        const std::string as = stored_as_given(name) ? name : std::string(name.size(), 'Q');
        bbs.write("members/" + as, bytes);
        names += " '" + as + "'";
    }
    r = run_program("/bin/sh", {"-c", "cd members && zip -q -X -0 ../qwk/HUB1.QWK" + names}, bbs.root(), bbs.env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const auto& [name, bytes] : extra)
        if (!stored_as_given(name)) {
            ASSERT_EQ(patch_file(bbs, "qwk/HUB1.QWK", std::string(name.size(), 'Q'), name), 2);
        }
}

void local_area(bbs_tree& bbs) {
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "20,Local,0");
}

TEST(ImportExtract, FailuresEndTheRunWithoutSavingPointers) {
    struct fail_case {
        const char* name;
        std::string extract;  // "" keeps vesk-unzip
        bool make;            // build the packet
        std::string comspec;  // "" for none
        std::string report;   // with PACKET for the packet's name
    };
    const fail_case cases[] = {
        {"no packet", "", false, "", "Can't find packet:PACKET"},
        {"disk full", "sh ex50.sh", true, "", "Error uncompressing packet:PACKET. Disk full?"},
        {"exit code 9 of any program", "sh ex9.sh", true, "", "Can't find packet:PACKET"},
        {"interpreter cannot start", "", true, "/no/such/shell", "Error uncompressing packet: PACKET. 2"},
        {"packet without MESSAGES.DAT", "sh exnone.sh", true, "", "Unknown error opening messages.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        local_area(bbs);
        bbs.write("ex50.sh", "exit 50\n");
        bbs.write("ex9.sh", "exit 9\n");
        bbs.write("exnone.sh", "exit 0\n");
        if (!c.extract.empty()) bbs.cfg.set("EXTRACT", c.extract);
        bbs.write_config();
        if (c.make) make_packet(bbs, one_message);
        if (!c.comspec.empty()) bbs.env["COMSPEC"] = c.comspec;

        run_result r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, 0);
        std::string report = c.report;
        if (auto at = report.find("PACKET"); at != std::string::npos)
            report.replace(at, 6, bbs.path("qwk") + "/HUB1.QWK");
        auto log = bbs.log_lines();
        EXPECT_TRUE(has_line(log, report)) << report;
        EXPECT_FALSE(has_line(log, "0 messages processed"));  // the abnormal end logs no counts
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), closed);
        EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT"));
        EXPECT_TRUE(read_area(bbs.path("areas/local"), false).empty());
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        EXPECT_NE(s.row(MESSAGE_ROW).find(report.substr(0, 40)), std::string::npos) << s.row(MESSAGE_ROW);
    }
}

TEST(ImportExtract, OtherResultsLetTheImportGoOn) {
    struct go_case {
        const char* name;
        std::string extract;
        bool tools_on_path = false;
    };
    const go_case cases[] = {
        {"vesk-unzip by its full name, no NETFLAGS.DAT in the packet", ""},
        {"vesk-unzip found along PATH", "vesk-unzip", true},
        {"unpacked, then exit code 1", "sh ex1.sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        local_area(bbs);
        // Shows the arguments as the archiver got them, then unpacks.
        bbs.write("ex1.sh", "printf '%s\\n' \"$@\" > args.txt\n" + std::string(VESK_TOOLS_DIR) +
                                "/vesk-unzip \"$@\"\nexit 1\n");
        if (!c.extract.empty()) bbs.cfg.set("EXTRACT", c.extract);
        if (c.tools_on_path) bbs.env["PATH"] = std::string(VESK_TOOLS_DIR) + ":" + bbs.env["PATH"];
        bbs.write_config();
        make_packet(bbs, one_message);
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        EXPECT_EQ(read_area(bbs.path("areas/local"), false).size(), 1u);
        EXPECT_TRUE(has_line(bbs.log_lines(), "1 messages processed"));
        EXPECT_FALSE(bbs.exists("$temp$"));
    }

    // The arguments reached the program one by one: the packet as a host
    // path, TEMPDIR as set, the member names as written.
    bbs_tree bbs;
    local_area(bbs);
    bbs.write("ex1.sh", "printf '%s\\n' \"$@\" > args.txt\nexit 1\n");
    bbs.cfg.set("EXTRACT", "sh ex1.sh");
    bbs.write_config();
    make_packet(bbs, one_message);
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_EQ(bbs.read("args.txt"),
              bbs.path("qwk/HUB1.QWK") + "\n$temp$\nmessages.dat\nnetflags.dat\n*.ptr\ndoor.id\ncontrol.dat\n");
}

// An archive that cannot be read whole, that holds a member name that is
// unsafe to unpack or that lacks MESSAGES.DAT is a damaged packet:
// vesk-unzip says so by its exit code 3 (unpacking nothing, but for a member
// found failing its CRC only once unpacked), nothing of it is imported,
// nothing of it stays in TEMPDIR or gets outside it, and the run ends with
// exit code 5 so that a script keeps the packet for the sysop.
TEST(ImportExtract, DamagedOrUnsafeArchivesAreDamagedPackets) {
    struct damaged_case {
        const char* name;
        void (*packet)(const bbs_tree&);
        bool unpacks_nothing = true;
    };
    const damaged_case cases[] = {
        {"not a ZIP", [](const bbs_tree& bbs) { bbs.write("qwk/HUB1.QWK", "This is no archive.\r\n"); }},
        {"an empty file", [](const bbs_tree& bbs) { bbs.write("qwk/HUB1.QWK", ""); }},
        {"cut in half",
         [](const bbs_tree& bbs) {
             make_packet(bbs, one_message);
             const std::string z = bbs.read("qwk/HUB1.QWK");
             bbs.write("qwk/HUB1.QWK", z.substr(0, z.size() / 2));
         }},
        {"MESSAGES.DAT failing its CRC",
         [](const bbs_tree& bbs) {
             zip_with_members(bbs, {});
             ASSERT_EQ(patch_file(bbs, "qwk/HUB1.QWK", "one", "two"), 1);
         },
         false},
        {"a name climbing out", [](const bbs_tree& bbs) { zip_with_members(bbs, {{"../evil.ptr", "x"}}); }},
        {"an absolute name", [](const bbs_tree& bbs) { zip_with_members(bbs, {{"/tmp/evil.ptr", "x"}}); }},
        {"a drive name", [](const bbs_tree& bbs) { zip_with_members(bbs, {{"C:evil.ptr", "x"}}); }},
        {"a name with a backslash", [](const bbs_tree& bbs) { zip_with_members(bbs, {{"x\\y.ptr", "x"}}); }},
        {"a device name", [](const bbs_tree& bbs) { zip_with_members(bbs, {{"NUL.PTR", "x"}}); }},
        {"a device name in a directory", [](const bbs_tree& bbs) { zip_with_members(bbs, {{"docs/com1.txt", "x"}}); }},
        {"no MESSAGES.DAT", [](const bbs_tree& bbs) { zip_with_members(bbs, {{"CONTROL.DAT", "x"}}, false); }},
        {"MESSAGES.DAT only in a directory",
         [](const bbs_tree& bbs) { zip_with_members(bbs, {{"dir/MESSAGES.DAT", "x"}}, false); }},
        {"MESSAGES.DAT a link to a file outside",
         [](const bbs_tree& bbs) {
             // A sound packet elsewhere on the system, which unpacked as a
             // link the import would read and store.
             bbs.write("packet.txt", one_message);
             bbs.make_dir("outside");
             bbs.make_dir("members");
             run_result r = bbs.run_veskutil({"mkqwk", bbs.path("packet.txt"), bbs.path("outside/MESSAGES.DAT")});
             ASSERT_EQ(r.exit_code, 0) << r.err;
             r = run_program("/bin/sh",
                             {"-c", "cd members && ln -s \"$1\" MESSAGES.DAT && zip -q -X -y ../qwk/HUB1.QWK MESSAGES.DAT",
                              "sh", bbs.path("outside/MESSAGES.DAT")},
                             bbs.root(), bbs.env);
             ASSERT_EQ(r.exit_code, 0) << r.err;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        local_area(bbs);
        bbs.write_config();
        c.packet(bbs);

        // vesk-unzip itself, as the EXTRACT command line calls it.
        bbs.make_dir("look");
        run_result r = run_program(std::string(VESK_TOOLS_DIR) + "/vesk-unzip",
                                   {bbs.path("qwk/HUB1.QWK"), bbs.path("look"), "messages.dat", "netflags.dat", "*.ptr"},
                                   bbs.root(), bbs.env);
        EXPECT_EQ(r.exit_code, 3);
        if (c.unpacks_nothing) {
            EXPECT_TRUE(bbs.list("look").empty());
        }

        r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, 5);
        const std::string report = "Damaged packet:" + bbs.path("qwk") + "/HUB1.QWK. Archive damaged or unsafe";
        auto log = bbs.log_lines();
        EXPECT_TRUE(has_line(log, report)) << testing::PrintToString(log);
        EXPECT_FALSE(has_line(log, "0 messages processed"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), closed);
        EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT"));
        EXPECT_TRUE(read_area(bbs.path("areas/local"), false).empty());
        EXPECT_FALSE(bbs.exists("$temp$"));
        EXPECT_FALSE(bbs.exists("evil.ptr"));
        EXPECT_TRUE(bbs.exists("qwk/HUB1.QWK"));
        screen_dump s = bbs.screen();
        ASSERT_TRUE(s.ok);
        EXPECT_NE(s.row(MESSAGE_ROW).find("Damaged packet:"), std::string::npos) << s.row(MESSAGE_ROW);
    }
}

// Whatever the EXTRACT program put into TEMPDIR goes at the end of the run,
// whatever it is called, and a TEMPDIR left behind holding such a name no
// longer stops the next runs.
TEST(ImportExtract, NothingUnpackedStaysInTempDir) {
    const std::vector<std::pair<std::string, std::string>> odd = {
        {"x\\y.ptr", "x"}, {"x\\y.txt", "x"}, {"CONTROL.DAT", "hub\r\n"}, {"sub/deep/notes.txt", "x"}};
    struct temp_case {
        const char* name;
        std::string extract;  // "" keeps vesk-unzip
        bool leftover;        // TEMPDIR left by an earlier run holds an odd name
    };
    const temp_case cases[] = {
        // An EXTRACT that unpacks every member, directories and all.
        {"an archiver that unpacks everything", "sh all.sh", false},
        {"a TEMPDIR left holding a name with a backslash", "sh all.sh", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        local_area(bbs);
        bbs.write("all.sh", "unzip -o -qq \"$1\" -d \"$2\"\n");
        if (!c.extract.empty()) bbs.cfg.set("EXTRACT", c.extract);
        bbs.write_config();
        zip_with_members(bbs, odd);
        if (c.leftover) {
            bbs.write("$temp$/x\\y.ptr", "left by an older run");
            bbs.write("$temp$/MESSAGES.DAT", "left by an older run");
        }
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            run_result r = bbs.run_vesk({"I", "HUB1"});
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_TRUE(has_line(bbs.log_lines(), "1 messages processed"));
            EXPECT_FALSE(bbs.exists("$temp$"));
        }
        EXPECT_EQ(read_area(bbs.path("areas/local"), false).size(), 2u);
    }
}

}  // namespace
