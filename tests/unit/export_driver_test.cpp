// The export driver's own file work: the archiver command lines and the
// removal of empty work files.
#include "export/export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/config.h"
#include "config/run.h"
#include "support/harness.h"

namespace {

class ExportDriver : public ::testing::Test {
protected:
    void SetUp() override {
        dir.make_dir("rep");
        dir.make_dir("$temp$");
        cfg.repdir = dir.path("rep/");
        cfg.tempdir = dir.path("$temp$");
        cfg.extract = "vesk-unzip -x";
        cfg.compress = "zip -j -q";
        run.bbsid = "HUB1";
    }
    temp_tree dir;
};

TEST_F(ExportDriver, CommandLinesQuoteTheNamesAndKeepTheSettings) {
    // The packet exists in capitals: the lower-case name of the extraction
    // line finds it.
    dir.write("rep/HUB1.REP", "zip");
    EXPECT_EQ(open_rep_command(), "vesk-unzip -x '" + dir.path("rep/HUB1.REP") + "' '" + dir.path("$temp$") + "'");
    // The packet is made in a directory of its own beside its place.
    EXPECT_EQ(compress_command(),
              "zip -j -q '" + dir.path("rep/HUB1.RE$/HUB1.REP") + "' '" + dir.path("$temp$") + "/HUB1.MSG'");

    // A hub that speaks QWKE gets HEADERS.DAT packed too, where there is
    // one (a packet of control messages alone has none); the old packet is
    // unpacked whole either way.
    cfg.qwke = true;
    EXPECT_EQ(open_rep_command(), "vesk-unzip -x '" + dir.path("rep/HUB1.REP") + "' '" + dir.path("$temp$") + "'");
    EXPECT_EQ(compress_command(),
              "zip -j -q '" + dir.path("rep/HUB1.RE$/HUB1.REP") + "' '" + dir.path("$temp$") + "/HUB1.MSG'");
    dir.write("$temp$/HEADERS.DAT", "[80]\n");
    EXPECT_EQ(compress_command(), "zip -j -q '" + dir.path("rep/HUB1.RE$/HUB1.REP") + "' '" + dir.path("$temp$") +
                                      "/HUB1.MSG' '" + dir.path("$temp$") + "/HEADERS.DAT'");
    cfg.qwke = false;
}

TEST_F(ExportDriver, CheckForzeroDeletesOnlyEmptyOrdinaryFiles) {
    dir.write("$temp$/empty1", "");
    dir.write("$temp$/EMPTY2.DAT", "");
    dir.write("$temp$/HUB1.MSG", std::string(128, ' '));
    dir.make_dir("$temp$/subdir");
    EXPECT_EQ(check_forzero(), 2);
    EXPECT_FALSE(dir.exists("$temp$/empty1"));
    EXPECT_FALSE(dir.exists("$temp$/EMPTY2.DAT"));
    EXPECT_TRUE(dir.exists("$temp$/HUB1.MSG"));
    EXPECT_TRUE(dir.exists("$temp$/subdir"));
}

TEST_F(ExportDriver, CheckForzeroWithoutTheDirectory) {
    cfg.tempdir = dir.path("missing");
    EXPECT_EQ(check_forzero(), 0);
}

}  // namespace
