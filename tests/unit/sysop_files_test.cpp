// Which members of a packet are its own, and the names files for the sysop
// are saved under.
#include "import/sysop_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The greeting and news files count as the packet's own by the names CONTROL.DAT gives, compared
// without regard to case: "WELCOME" matches welcome. A name with a directory in front does not
// match, even for MESSAGES.DAT.
TEST(SysopFiles, ThePacketsOwnFiles) {
    control_dat control;
    control.hello = "WELCOME";
    control.news = "News.Txt";
    const struct {
        const char* member;
        bool own;
    } cases[] = {
        {"MESSAGES.DAT", true},  {"messages.dat", true},   {"Control.Dat", true},   {"door.id", true},
        {"HEADERS.DAT", true},   {"VOTING.DAT", true},     {"NETFLAGS.DAT", true},  {"toreader.ext", true},
        {"NEWFILES.DAT", true},  {"12.NDX", true},         {"HUB1.PTR", true},      {"BLT-0.1", true},
        {"blt-12.3", true},      {"welcome", true},        {"NEWS.TXT", true},      {"GOODBYE", false},
        {"sub/MESSAGES.DAT", false}, {"ATTXREF.DAT", false}, {"readme.txt", false}, {"BLT", false},
    };
    for (const auto& c : cases) EXPECT_EQ(packet_own_file(c.member, control), c.own) << c.member;
}

// The last path component is kept, leading dots and dashes go, and a name with nothing left
// becomes FILE. A long stem is cut to 60 characters and keeps its extension.
TEST(SysopFiles, SafeNames) {
    // The literal "a b\x01" "c.zip" is split because the c would otherwise be read as one more hex
    // digit of the escape.
    const struct {
        std::string member, safe;
    } cases[] = {
        {"readme.txt", "readme.txt"},
        {"dir/sub/Notes.TXT", "Notes.TXT"},
        {"..hidden", "hidden"},
        {"a b\x01" "c.zip", "a_b_c.zip"},
        {std::string(100, 'x') + ".tar", std::string(60, 'x') + ".tar"},
        {"...", "FILE"},
        {"CON.txt", "_CON.txt"},
        {"-rf", "rf"},
        {"-.-x", "x"},
        {"--", "FILE"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.member), c.safe) << c.member;
}

}  // namespace
