// DOS path text to host path, and case-blind resolution on a real directory.

#include "platform/dos_path.h"
#include "support/harness.h"
#include "support/scoped_env.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Checks how DOS path text becomes a host path in two stages. dos_to_host maps the drive letter
// through VESK_DRIVES and turns backslashes into slashes, while resolve_path also matches the
// components against names on disk without regard to case. The name comparison is tested alone
// between the two. Each test that uses drives sets the variable for its own scope, and the
// directory tests build a fresh tree first.
TEST(DosToHost, ConvertsSeparatorsAndDrives) {
    // Targets with and without a trailing slash must join with exactly one: d=/mnt/bbs/ turns
    // D:\\MSG\\TECH into /mnt/bbs/MSG/TECH, and E=/ turns E:\\x into /x rather than //x.
    scoped_env drives("VESK_DRIVES", "C=/srv/bbs/c;d=/mnt/bbs/;E=/;F=");
    struct {
        const char* dos;
        const char* host;
    } cases[] = {
        {"C:\\MAX\\AREA.DAT", "/srv/bbs/c/MAX/AREA.DAT"},
        {"c:\\max\\", "/srv/bbs/c/max/"},
        {"C:rest\\x.msg", "/srv/bbs/c/rest/x.msg"},
        {"C:", "/srv/bbs/c"},
        {"C:\\", "/srv/bbs/c"},
        {"D:\\MSG\\TECH", "/mnt/bbs/MSG/TECH"},
        {"d:MSG", "/mnt/bbs/MSG"},
        {"E:\\x", "/x"},
        {"$temp$\\door.id", "$temp$/door.id"},
        {"/var/spool/qwk/HUB1.QWK", "/var/spool/qwk/HUB1.QWK"},
        {"relative/Path.TXT", "relative/Path.TXT"},
        {"mixed/dir\\NAME", "mixed/dir/NAME"},
        {"1:\\x", "1:/x"},  // not a drive letter
        {"", ""},
    };
    for (const auto& c : cases) {
        // The old text shows that the output is replaced even for the empty path, where the
        // expected result is empty too.
        std::string host = "stale";
        ASSERT_TRUE(dos_to_host(c.dos, host)) << c.dos;
        EXPECT_EQ(host, c.host) << c.dos;
    }
}

TEST(DosToHost, UnmappedDriveIsAMissingPath) {
    // Z is absent from each setting, and F is either absent or has an empty target, which counts
    // as unmapped. The null entry stands for an unset variable.
    const char* settings[] = {"C=/srv/c", "", "F=", nullptr};
    for (const char* drives : settings) {
        scoped_env env("VESK_DRIVES", drives);
        for (const char* dos : {"Z:\\X.DAT", "z:x", "F:\\y"}) {
            std::string host;
            errno = 0;
            EXPECT_FALSE(dos_to_host(dos, host)) << dos;
            EXPECT_EQ(errno, ENOENT) << dos;
            // Cleared again so that the second call has to set errno itself.
            errno = 0;
            EXPECT_FALSE(resolve_path(dos, host)) << dos;
            EXPECT_EQ(errno, ENOENT) << dos;
        }
    }
}

TEST(SameNameNocase, FoldsAsciiLettersOnly) {
    EXPECT_TRUE(same_name_nocase("AREA.DAT", "area.dat"));
    EXPECT_TRUE(same_name_nocase("Area.Ndx", "AREA.NDX"));
    EXPECT_FALSE(same_name_nocase("AREA.DAT", "AREA.DA"));
    // These bytes differ by 0x20 just as 'A' and 'a' do, so a comparison that only ignored that
    // bit would wrongly call them equal.
    EXPECT_FALSE(same_name_nocase("\x80", "\xA0"));  // no folding beyond ASCII
    EXPECT_FALSE(same_name_nocase("[", "{"));        // not letters, differ by 0x20
}

class ResolvePath : public ::testing::Test {
protected:
    void SetUp() override {
        dir.make_dir("Max");
        dir.write("Max/Area.Dat", "a");
        dir.make_dir("MSG/Tech");
        dir.write("MSG/Tech/1.MSG", "m");
        // These two names can exist side by side only on a case-sensitive file system. They supply
        // the exact and the ambiguous rows: for Both.Txt, BOTH.TXT wins because 'B' (0x42) sorts
        // before 'b' (0x62).
        dir.write("both.txt", "lower");
        dir.write("BOTH.TXT", "upper");
    }
    temp_tree dir;
};

TEST_F(ResolvePath, MatchesEachComponentCaseBlind) {
    const std::string t = dir.root();
    struct {
        std::string dos;
        std::string host;
    } cases[] = {
        {t + "/Max/Area.Dat", t + "/Max/Area.Dat"},          // exact
        {t + "\\MAX\\AREA.DAT", t + "/Max/Area.Dat"},        // every component folded
        {t + "/msg/TECH/1.msg", t + "/MSG/Tech/1.MSG"},
        {t + "/msg/tech/", t + "/MSG/Tech/"},                // trailing separator kept
        {t + "/msg//tech", t + "/MSG/Tech"},
        {t + "/msg/tech/New.Msg", t + "/MSG/Tech/New.Msg"},  // new file keeps its case
        {t + "/msg/Other/x/Y.MSG", t + "/MSG/Other/x/Y.MSG"},
        {t + "/BOTH.TXT", t + "/BOTH.TXT"},                  // exact name wins over a fold
        {t + "/both.txt", t + "/both.txt"},
        {t + "/Both.Txt", t + "/BOTH.TXT"},                  // ambiguous: smallest name
        {t + "/msg/./tech/../TECH/1.MSG", t + "/MSG/./Tech/../Tech/1.MSG"},
        {t + "/MSG/Tech/1.msg", t + "/MSG/Tech/1.MSG"},      // only the last component folded
        {t + "/MSG/Tech/2.msg", t + "/MSG/Tech/2.msg"},      // new name in a directory as written
    };
    for (const auto& c : cases) {
        std::string host;
        // Rows for files that do not exist must succeed as well. In msg/Other/x/Y.MSG the first
        // part becomes MSG, and from the first unmatched part on the text stays as written.
        ASSERT_TRUE(resolve_path(c.dos, host)) << c.dos;
        EXPECT_EQ(host, c.host) << c.dos;
    }
}

TEST_F(ResolvePath, ResolvesUnderAMappedDrive) {
    // The wanted drive comes second, so the lookup has to pass an unrelated entry. Its letter is
    // upper case here and lower case in the first path below.
    std::string drives = "C=/nowhere;X=" + dir.root();
    scoped_env env("VESK_DRIVES", drives.c_str());
    std::string host;
    ASSERT_TRUE(resolve_path("x:\\MAX\\AREA.DAT", host));
    EXPECT_EQ(host, dir.root() + "/Max/Area.Dat");
    // host still holds the previous answer, so this call must replace it.
    ASSERT_TRUE(resolve_path("X:msg\\tech\\1.MSG", host));
    EXPECT_EQ(host, dir.root() + "/MSG/Tech/1.MSG");
}

}  // namespace
