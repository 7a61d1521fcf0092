// How the import stores a message and what it decides after: the export
// pointer asked of the area as the store left it, and the duplicate check's
// rebuild, which must give every stored message the entry the import gave it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reliability.h"
#include "support/reply_fixture.h"

namespace {

// A pointer file of 1000 pointers, conference 0 at p0.
std::string pointers_with(std::uint32_t p0) {
    std::string bytes(4000, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(p0 >> (8 * i) & 0xFF);
    return bytes;
}

std::uint32_t pointer_0(const std::string& bytes) {
    std::uint32_t p = 0;
    for (int i = 3; i >= 0 && bytes.size() >= 4; --i) p = p << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return p;
}

// Opens the FIFO for writing once a reader waits in it, and closes it again,
// which lets the reader's open return; false when none came in time.
bool release_reader(const std::string& fifo) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != ENXIO) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A user posts in a *.MSG area while the import has it open, between the
// look at the area and the store: here during the CRC file's rebuild, which
// reads the area's messages from the newest down. Two of them are FIFOs, so
// the rebuild waits in each until the test lets it go: once it waits in the
// second, it has opened the area and not yet stored. The post is written
// then. It lies below the hub's message and waits to go: the pointer must
// stay below it, and the next export sends it, and only it.
TEST(ImportStore, APostWrittenWhileTheAreaIsOpenKeepsThePointerBelowIt) {
    bbs_tree bbs;
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "20,Local,0");
    bbs.cfg.set("CRCMETHOD", "1:0");
    bbs.write_config();
    bbs_message old;
    old.subj = "Sent long ago";
    post_messages(bbs.path("areas/local"), false, {old});
    for (const char* n : {"4.msg", "5.msg"}) ASSERT_EQ(::mkfifo(bbs.path("areas/local/" + std::string(n)).c_str(), 0600), 0);
    bbs.write("pnt/HUB1.PNT", pointers_with(5));  // 1 to 5 sent
    make_packet(bbs, qwk_message(20, "ALL", "HUB USER", "From the hub", "hub text\n"));

    bool posted = false;
    std::thread user([&] {
        if (!release_reader(bbs.path("areas/local/5.msg"))) return;
        bbs_message post;
        post.subj = "Written meanwhile";
        post_messages(bbs.path("areas/local"), false, {post});
        posted = true;
        (void)release_reader(bbs.path("areas/local/4.msg"));
    });
    run_result r = bbs.run_vesk({"I", "HUB1"});
    user.join();
    ASSERT_TRUE(posted);
    ASSERT_EQ(r.exit_code, 0) << bbs.log();
    for (const char* n : {"4.msg", "5.msg"}) std::filesystem::remove(bbs.path("areas/local/" + std::string(n)));
    EXPECT_EQ(subjects(read_area(bbs.path("areas/local"), false)),
              (std::vector<std::string>{"Sent long ago", "Written meanwhile", "From The Hub"}));
    EXPECT_EQ(pointer_0(bbs.read("pnt/HUB1.PNT")), 5u);

    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    EXPECT_EQ(reply_subjects(bbs.path("rep/HUB1.REP")), (std::vector<std::string>{"Written meanwhile"}));
}

// A killed import leaves its CRC files cut by one byte, marked as being
// changed: the next import rebuilds them from the areas, and each message
// the killed run stored must get the very entry the import gave it, or the
// rerun stores it again. Here the mark is made by hand after a whole import,
// and the same packet comes again.
TEST(ImportStore, ARebuiltCrcFileKnowsEveryStoredMessage) {
    std::string long_text;
    while (long_text.size() < 21000) long_text += "A long line of a long message, far past fifteen thousand bytes.\n";
    struct rebuild_case {
        const char* what;
        const char* type;  // "squish" or "msg"
        std::string text;  // as mkqwk takes it
    };
    const rebuild_case cases[] = {
        {"a Squish text of 21 KB", "squish", long_text},
        {"a *.MSG text of 21 KB", "msg", long_text},
        // A *.MSG base reads kludge lines at the top of the text back as
        // control information, not as text.
        {"a *.MSG text that starts with ^A lines", "msg", "\\x01PID: Hub Mail 1.0\n\\x01MSGID: 1:2/3 4567\nHello.\n"},
    };
    for (const rebuild_case& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        bbs.add_area("Area", c.type, "areas/area");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "20,Area,0");
        bbs.cfg.set("CRCMETHOD", "2:0");
        bbs.write_config();
        make_packet(bbs, qwk_message(20, "ALL", "HUB USER", "The message", c.text) +
                             qwk_message(20, "ALL", "HUB USER", "A short one", "Short.\n"));
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        const std::string written = bbs.read("areas/area.CRC");
        ASSERT_FALSE(written.empty());
        bbs.write("areas/area.CRC", written.substr(0, written.size() - 1));

        bbs.write("vesk.log", "");
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        const auto log = bbs.log_lines();
        EXPECT_TRUE(has_line(log, "Rebuilding CRC file - Area Conference")) << bbs.log();
        EXPECT_TRUE(has_line(log, "0 messages processed")) << bbs.log();
        EXPECT_EQ(subjects(read_area(bbs.path("areas/area"), std::string(c.type) == "squish")),
                  (std::vector<std::string>{"The Message", "A Short One"}));
        EXPECT_TRUE(holds_crc_messages_of(written, bbs.read("areas/area.CRC")));
    }
}

// A CRC file written by the previous version, which hashed a text whole
// where a *.MSG area now gives back its leading ^A lines as control
// information: after an upgrade the same packet must still be found there,
// not stored a second time. The bytes are the file that version wrote for
// these two messages (entries of the text CRC-32 and the To CRC-16).
TEST(ImportStore, ACrcFileOfThePreviousVersionStillCatchesItsMessages) {
    const std::string previous_crc_file = {
        '\x02', '\x00', '\x00', '\x00', '\x09', '\xa7', '\xdd', '\x0d', '\x2c', '\xce', '\xae', '\x83', '\x00', '\x00',
        '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x0f', '\x36', '\x00', '\x00', '\x0f', '\x36', '\x00', '\x00'};
    bbs_tree bbs;
    bbs.add_area("Area", "msg", "areas/area");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "20,Area,0");
    bbs.cfg.set("CRCMETHOD", "2:0");
    bbs.write_config();
    const std::string packet =
        qwk_message(20, "ALL", "HUB USER", "The message", "\\x01PID: Hub Mail 1.0\n\\x01MSGID: 1:2/3 4567\nHello.\n") +
        qwk_message(20, "ALL", "HUB USER", "A short one", "Short.\n");
    make_packet(bbs, packet);
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    // What the previous version left after storing the same two messages.
    bbs.write("areas/area.CRC", previous_crc_file);

    make_packet(bbs, packet);
    bbs.write("vesk.log", "");
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    EXPECT_TRUE(has_line(bbs.log_lines(), "0 messages processed")) << bbs.log();
    EXPECT_EQ(subjects(read_area(bbs.path("areas/area"), false)),
              (std::vector<std::string>{"The Message", "A Short One"}));
}

// A message its area cannot take is not stored, and the run must not pass
// for one that stored the packet: the other conference is stored, the one
// that failed is named with the system's reason, the log holds no "messages
// processed", and the exit code is 6, so the packet stays. Once the cause is
// gone the next import of the packet stores exactly what was missing, in
// areas without a duplicate check too.
TEST(ImportStore, AMessageItsAreaCannotTakeKeepsThePacketForTheNextImport) {
    struct fault_case {
        const char* what;
        bool read_only;      // the folder "ro" cannot be written
        bool base_exists;    // the *.MSG area holds a message already
        const char* report;  // the report before the conference's line
        const char* reason;
        bool squish = false;  // the area "Local" is a Squish base
    };
    const fault_case cases[] = {
        {"the area's folder cannot be made: a file is in its way", false, false, "Could not open area",
         "No such file or directory"},
        {"the area's folder cannot be made where the run cannot write", true, false, "Could not open area",
         "Permission denied"},
        {"the base is read-only", true, true, "Error writing message", "Permission denied"},
        // The library opens such a base for reading and refuses the write
        // itself, with no system error behind it.
        {"the Squish base is read-only", true, true, "Error writing message", "Permission denied", true},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        bbs.add_area("General", "squish", "areas/general");
        bbs.add_area("Local", c.squish ? "squish" : "msg", "ro/local");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "12,General,0");
        bbs.cfg.add("CONFERENCE", "20,Local,0");
        bbs.write_config();
        bbs.make_dir("ro");
        std::vector<std::string> local_before;
        if (c.base_exists) {
            bbs_message old;
            old.subj = "Already here";
            post_messages(bbs.path("ro/local"), c.squish, {old});
            local_before.push_back("Already here");
        }
        make_packet(bbs, qwk_message(12, "ALL", "A", "GENERAL ONE", "one\n") +
                             qwk_message(20, "ALL", "B", "LOCAL ONE", "two\n") +
                             qwk_message(12, "ALL", "C", "GENERAL TWO", "three\n") +
                             qwk_message(20, "ALL", "D", "LOCAL TWO", "four\n"));
        const std::vector<std::string> general = {"General One", "General Two"};
        {
            std::unique_ptr<unwritable_dir> ro;
            if (c.read_only) {
                ro = std::make_unique<unwritable_dir>(bbs.path("ro"));
                if (!ro->ok()) {
                    std::printf("[  SKIPPED ] %s: no read-only folder to be had here\n", c.what);
                    continue;
                }
            } else {
                bbs.write("ro/local", "a file where the area's folder goes");
            }
            run_result r = bbs.run_vesk({"I", "HUB1"});
            EXPECT_EQ(r.exit_code, 6);
            const std::string line = std::string("Conference 1 (Local) not stored: ") + c.reason;
            std::vector<std::string> told;
            for (const auto& l : import_lines(bbs.log_lines()))
                if (l.rfind(c.report, 0) == 0 || l.find("not stored") != l.npos || l.find("processed") != l.npos)
                    told.push_back(l.rfind(c.report, 0) == 0 ? c.report : l);
            EXPECT_TRUE(same_lines({c.report, line, "2 messages not stored in conference 1 (Local)",
                                    "The packet is not stored whole: 2 messages missing; the next import of it stores them"},
                                   told));
            EXPECT_NE(r.err.find("vesk: " + line + "\n"), std::string::npos) << r.err;
            EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)), general);
            EXPECT_TRUE(bbs.exists("pnt/HUB1.RST"));
        }
        if (!c.read_only) std::filesystem::remove(bbs.path("ro/local"));  // the file in the way

        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0) << bbs.log();
        const auto log = import_lines(bbs.log_lines());
        EXPECT_TRUE(has_line(log, "Importing the rest of the packet: 2 messages an earlier run did not store"));
        EXPECT_TRUE(has_line(log, "2 messages processed"));
        EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)), general);
        std::vector<std::string> local = local_before;
        local.insert(local.end(), {"Local One", "Local Two"});
        EXPECT_EQ(subjects(read_area(bbs.path("ro/local"), c.squish)), local);
        EXPECT_FALSE(bbs.exists("pnt/HUB1.RST"));
    }
}

}  // namespace
