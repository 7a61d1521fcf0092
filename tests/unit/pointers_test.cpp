// The pointer file: its 4000-byte image, the nine generations and a failed
// save that must never cost the previous pointers.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/run.h"
#include "exchange/generations.h"
#include "exchange/pointers.h"
#include "platform/dos_fault.h"
#include "screen/report.h"
#include "support/harness.h"
#include "support/pointer_dir.h"

namespace {

// Built by shifting rather than by copying memory, so the expected bytes do not depend on the
// host's byte order: 0x12345678 gives 78 56 34 12.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Takes the bytes from the highest down to the lowest, the reverse of le32. A file under 4 bytes
// gives 0xDEADBEEF, which no test here saves, so a missing or cut file shows up as a failed
// comparison.
std::uint32_t first_entry(const std::string& bytes) {
    if (bytes.size() < 4) return 0xDEADBEEF;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[i]);
    return v;
}

class Pointers : public pointer_dir_test {
protected:
    // Disarms the fault here as well as in the test, since a failed ASSERT leaves the test early
    // and an armed fault could then hit the file calls of the next one.
    void TearDown() override {
        pointer_dir_test::TearDown();
        dos_fault_clear();
    }
    std::string pointer_bytes(const char* name = "HUB1.PNT") const { return dir.read(std::string("pnt/") + name); }
};

TEST_F(Pointers, FileIsTheTableLittleEndianAndReadsBack) {
    lasts[0] = 1;
    lasts[1] = 0x12345678;
    lasts[999] = 0xFFFFFFFF;
    ASSERT_TRUE(write_lasts());

    std::string bytes = pointer_bytes();
    ASSERT_EQ(bytes.size(), 4000u);
    EXPECT_EQ(bytes.substr(0, 8), le32(1) + le32(0x12345678));
    EXPECT_EQ(bytes.substr(3996), le32(0xFFFFFFFF));
    EXPECT_EQ(bytes.substr(8, 3988), std::string(3988, '\0'));
    // The first save has nothing to rotate, and no temporary is left behind.
    EXPECT_EQ(dir.list("pnt"), (std::vector<std::string>{"HUB1.PNA", "HUB1.PNT"}));
    EXPECT_EQ(dir.read("vesk.log"), "");

    for (auto& p : lasts) p = 7;
    read_lasts();
    EXPECT_EQ(lasts[0], 1u);
    EXPECT_EQ(lasts[1], 0x12345678u);
    EXPECT_EQ(lasts[2], 0u);
    EXPECT_EQ(lasts[999], 0xFFFFFFFFu);
}

TEST_F(Pointers, ReadFillsOnlyWhatTheFileHolds) {
    struct read_case {
        const char* what;
        std::string file;  // empty: no file at all
        std::uint32_t expect0, expect1, expect2, expect999;
    };
    // This file holds 1001 entries. Entry k is k + 1, so index 999 must read 1000, and the extra
    // 0xABCDEF01 must not end up in the table.
    const std::string full_plus = [] {
        std::string s;
        for (int k = 0; k < 1000; ++k) s += le32(static_cast<std::uint32_t>(k + 1));
        return s + le32(0xABCDEF01);
    }();
    // In the half-entry case the bytes 01 02 replace the two low bytes of 0x55555555, which gives
    // 0x55550201.
    const read_case cases[] = {
        {"no file", "", 0x55555555, 0x55555555, 0x55555555, 0x55555555},
        {"two entries", le32(10) + le32(20), 10, 20, 0x55555555, 0x55555555},
        // A partial entry replaces only its own low-order bytes, as a block
        // read into the table would.
        {"two and a half", le32(10) + le32(20) + std::string("\x01\x02", 2), 10, 20, 0x55550201, 0x55555555},
        {"longer than the table", full_plus, 1, 2, 3, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("pnt/HUB1.PNT", c.file);
        // dir.write has just made an empty file for this case; removing it turns "empty" into
        // "missing".
        if (c.file.empty()) std::remove(dir.path("pnt/HUB1.PNT").c_str());
        // The fill value marks the entries that the read did not touch. Where the file ends early,
        // it has to survive.
        for (auto& p : lasts) p = 0x55555555;
        read_lasts();
        EXPECT_EQ(lasts[0], c.expect0);
        EXPECT_EQ(lasts[1], c.expect1);
        EXPECT_EQ(lasts[2], c.expect2);
        EXPECT_EQ(lasts[999], c.expect999);
    }
}

TEST_F(Pointers, EachSaveRotatesNineGenerations) {
    for (std::uint32_t run_number = 1; run_number <= 11; ++run_number) {
        lasts[0] = run_number;
        ASSERT_TRUE(write_lasts());
    }
    EXPECT_EQ(first_entry(pointer_bytes("HUB1.PNT")), 11u);
    for (char d = '1'; d <= '9'; ++d) {
        std::string name = std::string("HUB1.PN") + d;
        EXPECT_EQ(first_entry(pointer_bytes(name.c_str())), static_cast<std::uint32_t>(11 - (d - '0'))) << name;
    }
    EXPECT_EQ(dir.list("pnt").size(), 11u);  // with the anchors; the oldest contents (run 1) are gone
}

// The generations move up past gaps, and the file's contents become
// generation 1 while the file keeps its name; taken back, they move down.
TEST_F(Pointers, RenRepShiftsExistingGenerationsAndSkipsGaps) {
    dir.write("gen/REPLY.REP", "now");
    dir.write("gen/REPLY.RE1", "one");
    dir.write("gen/REPLY.RE3", "three");
    dir.write("gen/REPLY.RE9", "nine");
    EXPECT_TRUE(ren_rep(dir.path("gen/REPLY.REP")));
    EXPECT_EQ(dir.list("gen"), (std::vector<std::string>{"REPLY.RE1", "REPLY.RE2", "REPLY.RE4", "REPLY.REP"}));
    EXPECT_EQ(dir.read("gen/REPLY.REP"), "now");
    EXPECT_EQ(dir.read("gen/REPLY.RE1"), "now");
    EXPECT_EQ(dir.read("gen/REPLY.RE2"), "one");
    EXPECT_EQ(dir.read("gen/REPLY.RE4"), "three");
    undo_ren_rep(dir.path("gen/REPLY.REP"));
    EXPECT_EQ(dir.list("gen"), (std::vector<std::string>{"REPLY.RE1", "REPLY.RE3", "REPLY.REP"}));
    EXPECT_EQ(dir.read("gen/REPLY.RE1"), "one");
    // Without the file there is no generation 1 to make.
    std::remove(dir.path("gen/REPLY.REP").c_str());
    EXPECT_FALSE(ren_rep(dir.path("gen/REPLY.REP")));
    EXPECT_EQ(dir.read("gen/REPLY.RE2"), "one");
}

// A save that fails never costs the previous pointers, and says so. The
// anchors are written first: when only the pointer file fails after them,
// they hold the new pointers (naming the old file as the one they
// replace), and the next run reads those.
TEST_F(Pointers, FailedSaveKeepsThePreviousFileAndReports) {
    struct fault_case {
        const char* what;
        dos_fault_op op;
        int nth;             // renames: the anchors, 8 generation steps, the file to PN1, then the temporary
        const char* failed;  // the file the report names
        std::uint32_t read_back;
    };
    const fault_case cases[] = {
        {"the anchors' temporary cannot be created", DOS_FAULT_CREATE, 1, "HUB1.PNA", 42},
        {"disk full while writing the anchors", DOS_FAULT_WRITE, 1, "HUB1.PNA", 42},
        {"the anchors cannot take their name", DOS_FAULT_RENAME, 1, "HUB1.PNA", 42},
        {"temporary cannot be created", DOS_FAULT_CREATE, 2, "HUB1.PNT", 99},
        {"disk full while writing", DOS_FAULT_WRITE, 2, "HUB1.PNT", 99},
        {"temporary cannot take the name", DOS_FAULT_RENAME, 11, "HUB1.PNT", 99},
    };
    const std::string old_image = [] {
        std::string s;
        for (int k = 0; k < 1000; ++k) s += le32(42);
        return s;
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : dir.list("pnt")) std::remove(dir.path("pnt/" + name).c_str());
        dir.write("pnt/HUB1.PNT", old_image);
        dir.write("vesk.log", "");
        log_close();
        ASSERT_TRUE(log_open(dir.path("vesk.log")));
        for (auto& p : lasts) p = 99;

        dos_fault_arm(c.op, c.nth, ENOSPC);
        EXPECT_FALSE(write_lasts()) << "the caller learns that the save failed";
        dos_fault_clear();

        EXPECT_EQ(pointer_bytes(), old_image);
        for (const auto& name : dir.list("pnt")) EXPECT_TRUE(name == "HUB1.PNT" || name == "HUB1.PNA") << name;
        EXPECT_EQ(dir.read("vesk.log"),
                  "Error opening/creating pointer file " + dir.path("pnt") + "/" + c.failed + ": No space left on device\r\n");
        read_lasts();
        EXPECT_EQ(lasts[500], c.read_back);
    }
}

}  // namespace
