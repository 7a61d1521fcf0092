// Reading the configuration file: the file rules and the ends of the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/area_files.h"
#include "config/config.h"
#include "config/run.h"
#include "driver/shutdown.h"
#include "platform/video.h"
#include "screen/status.h"
#include "support/harness.h"

namespace {

// Runs read_config on real files in a temporary directory and checks the settings it leaves in the
// globals or the way it ends the process. SetUp prepares the packet name and two area files, and
// each test then writes the hub1.cfg it needs. Successful reads happen in the test process; reads
// that end the run happen in a child, whose exit code and screen dump are checked. These settings
// leave out MAXDIR, since its path is known only once the directory exists, and a test adds it
// from maxdir_line.
const std::string settings =
    "SYSOPNAME=Joe Sysop\n"
    "HOSTSYSOP=Hub Sysop\n"
    "QWKDIR=/q\n"
    "REPDIR=/r\n"
    "POINTERDIR=/p\n"
    "EXTRACT=vesk-unzip\n"
    "COMPRESS=zip -j -q\n";

// Puts a carriage return before every line feed. Text that already has DOS line ends would get a
// second one, so it is meant for plain \n input.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The name goes in without its extension; read_config appends .cfg to this same global, so
        // it has to be set afresh before each test.
        run.packet_name = t.path("hub1");
        t.make_dir("max");
        maxdir_line = "MAXDIR=" + t.path("max") + "\n";
        // Two areas, the second named General.
        std::vector<std::uint8_t> dat(2 * 300), ndx(2 * NDX_ENTRY_SIZE);
        const char* names[] = {"Chat", "General"};
        // An area's number is its offset divided by the record length: General at offset 300 with
        // records of 300 bytes is area 1, which is why the tests look at conf_hub[1].
        for (std::size_t n = 0; n < 2; ++n) {
            area_record r;
            for (std::size_t i = 0; i < 4; ++i) r.id[i] = AREA_ID[i];
            r.record_length = 300;
            r.path = "/a";
            r.name = names[n];
            encode_area_record(r, {dat.data() + n * 300, 300});
            ndx_entry e;
            e.offset = static_cast<std::uint32_t>(n * 300);
            e.name = ndx_name(names[n]);
            encode_ndx_entry(e, {ndx.data() + n * NDX_ENTRY_SIZE, NDX_ENTRY_SIZE});
        }
        t.write("max/AREA.DAT", std::string(dat.begin(), dat.end()));
        t.write("max/Area.Ndx", std::string(ndx.begin(), ndx.end()));
    }
    // Runs read_config in a child that draws the windows and dumps the
    // screen at its end; returns the message line's text (row 9 of the
    // status window) trimmed.
    std::string message_line_after_exit() const {
        screen_dump d = screen_dump::parse(t.read("screen.txt"));
        // A child that left no readable dump gives a text of its own, so the failed comparison
        // shows that the dump is missing rather than that the line was blank.
        if (!d.ok) return "<no dump>";
        std::string s = d.text_at(15, 1, 78);
        std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
        return b == std::string::npos ? "" : s.substr(b, e - b + 1);
    }
    temp_tree t;
    std::string maxdir_line;
};

// The statement runs in a child process, so its environment and globals do not come back to the
// test; the dump file carries the screen across. The shutdown handlers and both windows must be
// set up before read_config, because its failures are reported on the status window and then end
// the run.
#define EXPECT_READ_CONFIG_EXITS(code)                                     \
    EXPECT_EXIT(                                                           \
        {                                                                  \
            ::setenv("VESK_SCREEN_DUMP", t.path("screen.txt").c_str(), 1); \
            install_shutdowns();                                           \
            video_init();                                                  \
            put_title();                                                   \
            create_status_win();                                           \
            read_config();                                                 \
        },                                                                 \
        ::testing::ExitedWithCode(code), "")

TEST_F(ConfigFile, ReadsDosTextResolvesConferencesAndDerivesTheBbsId) {
    t.write("hub1.cfg", crlf("; SYSTEM settings\n" + settings + "CONFERENCE=12,general,3\n" + maxdir_line) +
                            "\x1A" + "LOGDIR=/after/ctrl-z\n");
    read_config();
    EXPECT_EQ(run.packet_name, t.path("hub1") + ".cfg");
    EXPECT_EQ(run.bbsid, "HUB1");
    EXPECT_EQ(cfg.sysopname, "Joe Sysop");  // no carriage return left in the value
    EXPECT_EQ(cfg.compress, "zip -j -q");
    EXPECT_EQ(cfg.qwkdir, "/q/");
    EXPECT_EQ(confdatafile, t.path("max") + "/");
    // The hub number 12 is stored under General's area number 1, and tag slot 3 is stored as the
    // index 2.
    EXPECT_EQ(cfg.conf_hub[1], 12);
    EXPECT_EQ(cfg.conf_tag[1], 2);
    EXPECT_EQ(cfg.logdir, "");  // behind the Ctrl-Z
}

TEST_F(ConfigFile, OnlyTheFirst9999BytesAreRead) {
    std::string head = "; SYSTEM\n" + settings + maxdir_line;
    // The text before ends in a line feed, so the padding starts a line of its own and reads as a
    // comment. With the line feed added below, head is 9990 bytes long, which leaves 9 of the 9999
    // for the LOGDIR line.
    head.resize(9989, ';');  // a long comment line, ending at byte 9989
    head += "\n";
    t.write("hub1.cfg", head + "LOGDIR=ABCDEFGHIJKLMNOP\n");
    read_config();
    EXPECT_EQ(cfg.logdir, "AB");  // "LOGDIR=" fills bytes 9990 to 9996, the value 9997 and 9998
}

TEST_F(ConfigFile, MissingFileEndsWith255AndTheFileName) {
    EXPECT_READ_CONFIG_EXITS(255);
    EXPECT_EQ(message_line_after_exit(), "Error opening file:" + t.path("hub1") + ".cfg");
}

TEST_F(ConfigFile, WrongVersionEndsWith255) {
    // Everything but the capitals of SYSTEM is in order, so the version check alone can end this
    // run.
    t.write("hub1.cfg", "; system\n" + settings + maxdir_line);
    EXPECT_READ_CONFIG_EXITS(255);
    EXPECT_EQ(message_line_after_exit(), "Wrong Version of CFG file. Run RECFG.COM");
}

TEST_F(ConfigFile, MissingSettingEndsWith255) {
    // A lower-case maxdir is not taken as the keyword, so the setting counts as missing although a
    // line for it is there.
    t.write("hub1.cfg", "; SYSTEM\n" + settings + "maxdir=" + t.path("max") + "\n");
    EXPECT_READ_CONFIG_EXITS(255);
    EXPECT_EQ(message_line_after_exit(), "MAXDIR path is not defined in CFG file");
}

TEST_F(ConfigFile, AFileReadOnlyForTheRunsUserIsRead) {
    // As a root-owned file of mode 644 under /etc is for the user of a run.
    t.write("hub1.cfg", "; SYSTEM\n" + settings + maxdir_line);
    ::chmod(t.path("hub1.cfg").c_str(), 0444);
    // The caller supplies the buffer, CONFIG_TEXT_BUFFER bytes long, and the text is then read
    // from it as a NUL-terminated string.
    std::vector<char> buffer(CONFIG_TEXT_BUFFER);
    EXPECT_GT(read_config_file(t.path("hub1.cfg"), buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()).rfind("; SYSTEM\n", 0), 0u);
}

TEST_F(ConfigFile, MissingAreaFilesEndTheRunThroughTheAbnormalShutdown) {
    std::remove(t.path("max/Area.Ndx").c_str());
    // The CONFERENCE line is what brings in the index, since its area name has to be looked up.
    // This end has exit code 0, unlike the 255 of the errors in the configuration file itself.
    t.write("hub1.cfg", "; SYSTEM\n" + settings + maxdir_line + "CONFERENCE=1,General,0\n");
    EXPECT_READ_CONFIG_EXITS(0);
    EXPECT_EQ(message_line_after_exit(), "Error Opening Area.Dat or Area.Idx");
}

}  // namespace
