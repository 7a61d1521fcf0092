// veskutil mkarea: the area files it writes, read back through the layout
// and the program's own lookup, and the descriptions it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/area_files.h"
#include "config/areas.h"
#include "config/config.h"
#include "msgapi/msgapi.h"
#include "support/harness.h"

namespace {

// Runs the tool with the tree's root as its working directory, so relative names such as
// "areas.txt", "max" or "." in args resolve inside the temporary tree.
run_result mkarea(const temp_tree& t, const std::vector<std::string>& args) {
    std::vector<std::string> a = {"mkarea"};
    a.insert(a.end(), args.begin(), args.end());
    return run_program(VESKUTIL_BIN, a, t.root(), clean_env(t.root()));
}

// The decoders take spans of std::uint8_t, while the tree reads files back as strings of char.
std::vector<std::uint8_t> bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

TEST(Mkarea, WritesOneRecordAndOneIndexEntryPerLine) {
    temp_tree t;
    t.make_dir("max");
    // Six lines give four records: the comment and the empty line yield none. Blanks around a
    // field are dropped, the type is a word in either case or a number, and commas after the
    // second belong to the path.
    t.write("areas.txt",
            "# name, type, path\n"
            "General,squish,/bbs/msg/general\n"
            "\n"
            " Local Chat , MSG , /bbs/msg/local chat, with a comma\n"
            "TenLetters,0x82,D:\\MSG\\TEN\r\n"
            "Chat,squish,/bbs/later\n");
    run_result r = mkarea(t, {"--record-length", "256", "areas.txt", "max"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // With no older file in the directory, these are the spellings the tool itself chooses.
    const std::vector<std::uint8_t> dat = bytes(t.read("max/AREA.DAT"));
    const std::vector<std::uint8_t> ndx = bytes(t.read("max/Area.Ndx"));
    // Both sizes must hold before the loop, which cuts its spans at n * 256 without a bounds
    // check.
    ASSERT_EQ(dat.size(), 4u * 256u);
    ASSERT_EQ(ndx.size(), 4u * NDX_ENTRY_SIZE);

    const struct {
        const char* name;
        std::uint16_t type;
        const char* path;
    } want[] = {{"General", MSGTYPE_SQUISH, "/bbs/msg/general"},
                {"Local Chat", MSGTYPE_SDM, "/bbs/msg/local chat, with a comma"},
                {"TenLetters", 0x82, "D:\\MSG\\TEN"},
                {"Chat", MSGTYPE_SQUISH, "/bbs/later"}};
    for (std::size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(want[n].name);
        area_record rec = decode_area_record(std::span<const std::uint8_t>(dat.data() + n * 256, 256));
        EXPECT_EQ(std::string(rec.id, rec.id + 4), "ADAT");
        EXPECT_EQ(rec.record_length, 256);
        EXPECT_EQ(rec.type, want[n].type);
        EXPECT_EQ(rec.path, want[n].path);
        EXPECT_EQ(rec.name, want[n].name);
        ndx_entry e = decode_ndx_entry(std::span<const std::uint8_t>(ndx.data() + n * NDX_ENTRY_SIZE, NDX_ENTRY_SIZE));
        // Offsets count bytes, not records: TenLetters, n = 2, starts at 512.
        EXPECT_EQ(e.offset, n * 256);
        EXPECT_TRUE(ndx_name_matches(e, want[n].name));
    }

    // rd_idx is given just a name, so the directory to search reaches it through this global.
    confdatafile = t.path("max") + "/";
    // The result is the record number from zero, and case does not matter.
    EXPECT_EQ(rd_idx("local chat"), 1);
    EXPECT_EQ(rd_idx("TENLETTERS"), 2);
    // A match on the tail of a name would stop at "Local Chat" and return 1.
    EXPECT_EQ(rd_idx("Chat"), 3);
}

TEST(Mkarea, DefaultRecordLengthAndReplacingOldFiles) {
    temp_tree t;
    t.make_dir("max");
    t.write("max/area.dat", std::string(5000, 'x'));  // an older file in another case is replaced
    t.write("a.txt", "One,squish,/x\nTwo,msg,/y\n");
    run_result r = mkarea(t, {"a.txt", t.path("max")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::uint8_t> dat = bytes(t.read("max/area.dat"));
    ASSERT_FALSE(dat.empty());
    // The length comes from the first record itself, so the test holds whatever the default is,
    // provided it reaches the minimum.
    const std::uint16_t reclen = decode_area_record(dat).record_length;
    EXPECT_GE(reclen, AREA_MIN_RECORD);
    EXPECT_EQ(dat.size(), 2u * reclen);
    // The replaced file keeps its lower-case name, and no second AREA.DAT appears beside it.
    EXPECT_EQ(t.list("max"), (std::vector<std::string>{"Area.Ndx", "area.dat"}));
}

TEST(Mkarea, RefusesBadDescriptionsAndWritesNothing) {
    const struct {
        const char* description;
        const char* reason;  // part of the message on standard error
    } cases[] = {
        {"General,squish\n", "line 1: expected NAME,TYPE,PATH"},
        {"# c\nGeneral,hudson,/x\n", "line 2: unknown base type \"hudson\""},
        {",squish,/x\n", "line 1: the area name is empty"},
        {"General,squish,  \n", "line 1: the message path is empty"},
        {"A name of more than thirty-nine characters,msg,/x\n", "longer than 39 characters"},
        {"", "no areas described"},
        {"Ok,msg,/x\nBad,0x10000,/y\n", "line 2: unknown base type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        temp_tree t;
        t.make_dir("max");
        t.write("d.txt", c.description);
        run_result r = mkarea(t, {"d.txt", "max"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(t.list("max").empty());
    }

    // An overlong path and a missing description file both end with 1, the code for bad input, not
    // the 2 of bad usage.
    const std::string long_path = "P," "msg," + std::string(120, 'p') + "\n";
    temp_tree t;
    t.write("d.txt", long_path);
    EXPECT_EQ(mkarea(t, {"d.txt", "."}).exit_code, 1);
    EXPECT_EQ(mkarea(t, {"missing.txt", "."}).exit_code, 1);
}

TEST(Mkarea, BadUseIsExitCode2) {
    temp_tree t;
    // The description is valid, so only the arguments can cause the refusal.
    t.write("d.txt", "A,msg,/x\n");
    const std::vector<std::vector<std::string>> uses = {
        {}, {"d.txt"}, {"d.txt", ".", "extra"}, {"--record-length", "209", "d.txt", "."},
        {"--record-length", "65536", "d.txt", "."}, {"--record-length"}, {"--frobnicate", "d.txt", "."},
    };
    for (const auto& u : uses) {
        run_result r = mkarea(t, u);
        EXPECT_EQ(r.exit_code, 2) << r.err;
    }
    // Checked once after all the uses, since they share one tree and those naming "." would write
    // here.
    EXPECT_FALSE(t.exists("AREA.DAT"));
}

}  // namespace
