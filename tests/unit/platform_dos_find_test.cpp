// DOS wildcard matching and the directory search built on it.

#include "platform/dos_file.h"
#include "support/harness.h"
#include "support/scoped_env.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Checks DOS wildcard matching first as a plain function over a table of patterns and names, then
// through searches of a temporary directory tree. The fixture rebuilds the tree before each test,
// and its names helper flattens a search result into strings, so one comparison covers which
// entries matched, their order and which are directories. The later tests reach the same tree
// through a drive mapping in the environment, and search directories that do not exist, where
// errno must be set.
TEST(DosMatch, FollowsDosRules) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "MESSAGES.DAT", true},
        {"*.*", "README", true},  // also a name without a dot
        {"*.*", "archive.tar.gz", true},
        {"*.*", ".hidden", true},
        {"*.MSG", "1.MSG", true},
        {"*.MSG", "1.msg", true},  // case-blind
        {"*.msg", "HUB1.MSG", true},
        {"*.MSG", "1.MSGX", false},
        {"*.MSG", "MSG", false},
        {"*.MSG", "a.b.MSG", true},  // the extension follows the last dot
        {"*.ptr", "HUB1.PTR", true},
        {"door.id", "DOOR.ID", true},
        {"door.id", "door.idx", false},
        {"door.id", "xdoor.id", false},
        {"*", "README", true},   // no dot: names without an extension
        {"*", "A.TXT", false},
        {"*.", "README", true},
        {"HUB?.QWK", "HUB1.QWK", true},
        {"HUB?.QWK", "HUB12.QWK", false},
        {"HUB??.QWK", "HUB1.QWK", true},  // trailing ? also matches nothing
        {"?UB1.*", "HUB1.QWK", true},
        {"?UB1.*", "UB1.QWK", false},
        {"H*1.QWK", "HUB1.QWK", true},
        {"H*1.QWK", "HUB2.QWK", false},
        {"*1*.*", "HUB1.QWK", true},
        {"", "A", false},
    };
    // A mismatch does not stop the loop, so one run reports each wrong row, and the message names
    // the pair.
    for (const auto& c : cases)
        EXPECT_EQ(dos_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

class DosFind : public ::testing::Test {
protected:
    // SUB.MSG is a directory with a name that fits *.MSG, and .hidden.msg starts with a dot, so
    // the searches can show what ordinary_only leaves out.
    void SetUp() override {
        dir.make_dir("Temp/SUB.MSG");
        dir.write("Temp/MESSAGES.DAT", "12345");
        dir.write("Temp/door.id", "x");
        dir.write("Temp/1.msg", "");
        dir.write("Temp/2.MSG", "ab");
        dir.write("Temp/.hidden.msg", "");
        dir.write("Temp/README", "");
    }
    // A failed search is recorded here and still yields a list. Directories get a trailing slash,
    // so a file and a directory of the same name compare as different.
    std::vector<std::string> names(const std::string& search, bool ordinary_only) {
        std::vector<dos_find_entry> found;
        EXPECT_TRUE(dos_find(search, ordinary_only, found)) << search;
        std::vector<std::string> out;
        for (const auto& e : found) out.push_back(e.name + (e.is_dir ? "/" : ""));
        return out;
    }
    temp_tree dir;
};

TEST_F(DosFind, ReturnsMatchingEntriesInNameOrder) {
    using v = std::vector<std::string>;
    const std::string t = dir.root();
    EXPECT_EQ(names(t + "\\TEMP\\*.MSG", true), (v{"1.msg", "2.MSG"}));
    EXPECT_EQ(names(t + "/temp/*.msg", false), (v{".hidden.msg", "1.msg", "2.MSG", "SUB.MSG/"}));
    // The order is by byte value, not case-blind: README comes before door.id because 'R' is 0x52
    // and 'd' is 0x64.
    EXPECT_EQ(names(t + "/temp/*.*", true), (v{"1.msg", "2.MSG", "MESSAGES.DAT", "README", "door.id"}));
    EXPECT_EQ(names(t + "/Temp/DOOR.ID", true), (v{"door.id"}));
    // No match in an existing directory is a success with an empty list, unlike a missing
    // directory.
    EXPECT_EQ(names(t + "/Temp/*.ndx", true), v{});

    std::vector<dos_find_entry> found;
    ASSERT_TRUE(dos_find(t + "/temp/messages.dat", true, found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "MESSAGES.DAT");
    EXPECT_EQ(found[0].size, 5);
    EXPECT_FALSE(found[0].is_dir);
}

TEST_F(DosFind, UnderAMappedDrive) {
    std::string drives = "Q=" + dir.root();
    scoped_env env("VESK_DRIVES", drives.c_str());
    EXPECT_EQ(names("q:\\temp\\*.dat", true), std::vector<std::string>{"MESSAGES.DAT"});
    // Without a separator after the colon the path still starts at the mapped directory.
    EXPECT_EQ(names("Q:temp\\2.msg", true), std::vector<std::string>{"2.MSG"});
}

TEST_F(DosFind, AMissingDirectoryIsAnError) {
    // The list starts with an entry in it, so the later empty check proves that a failed search
    // clears old results.
    std::vector<dos_find_entry> found{{"stale", 1, false}};
    errno = 0;
    EXPECT_FALSE(dos_find(dir.path("gone/*.*"), true, found));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(found.empty());
    errno = 0;
    EXPECT_FALSE(dos_find("Z:\\*.*", true, found));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
