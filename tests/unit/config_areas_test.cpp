// The area files: their byte layout, name lookup, routing and getconf, on
// real files written into a temporary directory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/area_files.h"
#include "config/areas.h"
#include "config/config.h"
#include "driver/shutdown.h"
#include "msgapi/msgapi.h"
#include "platform/video.h"
#include "screen/report.h"
#include "screen/status.h"
#include "support/harness.h"

namespace {

struct area_entry {
    area_entry(std::string n, std::uint16_t ty = MSGTYPE_SQUISH, std::string p = "")
        : name(std::move(n)), type(ty), path(std::move(p)) {}
    std::string name;
    std::uint16_t type;
    std::string path;
};

std::string bytes_of(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// AREA.DAT with one record per area, and Area.Ndx with one entry per area in
// the same order.
void write_area_files(const temp_tree& t, const std::vector<area_entry>& areas, std::uint16_t reclen = 300,
                      const std::string& dat_name = "max/AREA.DAT", const std::string& ndx_name_ = "max/Area.Ndx") {
    std::vector<std::uint8_t> dat(areas.size() * reclen), ndx(areas.size() * NDX_ENTRY_SIZE);
    for (std::size_t n = 0; n < areas.size(); ++n) {
        area_record r;
        for (std::size_t i = 0; i < 4; ++i) r.id[i] = AREA_ID[i];
        r.record_length = reclen;
        r.type = areas[n].type;
        r.path = areas[n].path;
        r.name = areas[n].name;
        encode_area_record(r, {dat.data() + n * reclen, reclen});
        ndx_entry e;
        e.offset = static_cast<std::uint32_t>(n * reclen);
        e.name = ndx_name(areas[n].name);
        encode_ndx_entry(e, {ndx.data() + n * NDX_ENTRY_SIZE, NDX_ENTRY_SIZE});
    }
    t.write(dat_name, bytes_of(dat));
    t.write(ndx_name_, bytes_of(ndx));
}

std::string entry_bytes(std::uint32_t offset, const std::string& name) {
    std::vector<std::uint8_t> b(NDX_ENTRY_SIZE);
    ndx_entry e;
    e.offset = offset;
    e.name = ndx_name(name);
    encode_ndx_entry(e, b);
    return bytes_of(b);
}

TEST(AreaCodec, FieldsSitAtTheirOffsetsLittleEndian) {
    area_record r;
    for (std::size_t i = 0; i < 4; ++i) r.id[i] = AREA_ID[i];
    r.record_length = 0x1234;
    r.type = 0x8002;
    r.path = "D:\\MSG\\GEN";
    r.name = std::string(45, 'n');  // cut to 39 and a NUL
    std::vector<std::uint8_t> b(AREA_MIN_RECORD, 0xEE);
    encode_area_record(r, b);
    EXPECT_EQ(bytes_of(b).substr(0, 6), std::string("ADAT\x34\x12", 6));
    EXPECT_EQ(b[48], 0x02);
    EXPECT_EQ(b[49], 0x80);
    EXPECT_EQ(bytes_of(b).substr(50, 11), std::string("D:\\MSG\\GEN\0", 11));
    EXPECT_EQ(bytes_of(b).substr(170, 40), std::string(39, 'n') + std::string(1, '\0'));
    EXPECT_EQ(b[6], 0);  // bytes of no meaning are zero

    area_record back = decode_area_record(b);
    EXPECT_EQ(back.record_length, 0x1234);
    EXPECT_EQ(back.type, 0x8002);
    EXPECT_EQ(back.path, "D:\\MSG\\GEN");
    EXPECT_EQ(back.name, std::string(39, 'n'));

    // A record cut short by the end of the file: the missing bytes read as 0.
    area_record cut = decode_area_record(std::span<const std::uint8_t>(b.data(), 55));
    EXPECT_EQ(cut.path, "D:\\MS");
    EXPECT_EQ(cut.name, "");

    // A 120-byte path with no NUL is taken whole and no further.
    std::vector<std::uint8_t> full(AREA_READ_SIZE, 'p');
    EXPECT_EQ(decode_area_record(full).path, std::string(120, 'p'));
    EXPECT_EQ(decode_area_record(full).name, std::string(39, 'p'));

    const std::string e = entry_bytes(0x80000001u, "TenLetters");
    EXPECT_EQ(e, std::string("\x01\x00\x00\x80TenLetters", 14));
    ndx_entry d = decode_ndx_entry(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(e.data()), 14));
    EXPECT_EQ(d.offset, 0x80000001u);
}

class AreaFiles : public ::testing::Test {
protected:
    void SetUp() override { confdatafile = t.path("max") + "/"; }
    temp_tree t;
};

TEST_F(AreaFiles, RdIdxFindsNamesCaseBlindFromTheLastEntryBack) {
    write_area_files(t, {{"General"}, {"Chat"}, {"GeneralDiscussion"}, {"chat"}, {"Tech"}});
    const struct {
        const char* name;
        int conference;
    } cases[] = {
        {"General", 0},           {"GENERAL", 0},        {"Chat", 3},  // the later of two equal names
        {"Tech", 4},              {"Nowhere", -1},       {"Gen", -1},   {"", -1},
        {"GeneralDiscussion", 2}, {"GeneralDisXYZ", 2},  // only 10 bytes are compared
        {"GeneralDi", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(rd_idx(c.name), c.conference) << c.name;
}

TEST_F(AreaFiles, RdIdxTakesTheNumberFromTheOffsetAndReadsTheFilesAnew) {
    write_area_files(t, {{"First"}}, 300);
    std::string ndx = t.read("max/Area.Ndx");
    ndx += entry_bytes(7 * 300 + 299, "Seven");            // inside record 7
    ndx += entry_bytes((65536u + 5u) * 300u, "Wrapped");   // kept to 16 bits
    ndx += entry_bytes(0xFFFFFFF0u, "Top");                // 14316557 kept to 16 bits
    ndx += entry_bytes(0, "Partial").substr(0, 13);         // not a whole entry
    t.write("max/Area.Ndx", ndx);
    EXPECT_EQ(rd_idx("First"), 0);
    EXPECT_EQ(rd_idx("seven"), 7);
    EXPECT_EQ(rd_idx("Wrapped"), 5);
    EXPECT_EQ(rd_idx("Top"), 14316557 & 0xFFFF);
    EXPECT_EQ(rd_idx("Partial"), -1);

    t.write("max/Area.Ndx", entry_bytes(0, "Changed"));  // no state kept between calls
    EXPECT_EQ(rd_idx("Changed"), 0);
    EXPECT_EQ(rd_idx("First"), -1);
}

TEST_F(AreaFiles, RdIdxIgnoresTheIdentityButCannotUseRecordLengthZero) {
    write_area_files(t, {{"General"}, {"Chat"}}, 300);
    std::string dat = t.read("max/AREA.DAT");
    dat[0] = 'X';
    t.write("max/AREA.DAT", dat);
    EXPECT_EQ(rd_idx("Chat"), 1);

    dat[4] = dat[5] = 0;
    t.write("max/AREA.DAT", dat);
    EXPECT_EQ(rd_idx("General"), -1);
    EXPECT_EQ(rd_idx("Chat"), -1);
}

TEST_F(AreaFiles, RdIdxFindsFilesWhateverTheCaseOfTheirNames) {
    write_area_files(t, {{"General"}, {"Chat"}}, 300, "max/area.dat", "max/AREA.NDX");
    EXPECT_EQ(rd_idx("chat"), 1);
}

TEST_F(AreaFiles, RdIdxEndsTheRunWhenAFileIsMissing) {
    write_area_files(t, {{"General"}});
    t.write("max/AREA.DAT", "");
    std::remove(t.path("max/AREA.DAT").c_str());
    const std::string dump = t.path("screen.txt");
    EXPECT_EXIT(
        {
            ::setenv("VESK_SCREEN_DUMP", dump.c_str(), 1);
            install_shutdowns();
            video_init();
            put_title();
            create_status_win();
            rd_idx("General");
        },
        ::testing::ExitedWithCode(0), "");
    screen_dump d = screen_dump::parse(t.read("screen.txt"));
    ASSERT_TRUE(d.ok);
    const std::string text = "Error Opening Area.Dat or Area.Idx";
    EXPECT_EQ(d.text_at(15, (80 - int(text.size())) / 2, int(text.size())), text);
    EXPECT_EQ(d.attr(15, 23), 4);
}

TEST(Routing, LowestConferenceWithTheHubNumberWins) {
    cfg = config{};
    cfg.conf_hub[7] = 12;
    cfg.conf_hub[3] = 12;
    cfg.conf_hub[0] = 0;
    cfg.conf_hub[999] = 40;
    cfg.conf_hub[1200] = 50;  // beyond the usable conference numbers
    const struct {
        std::uint16_t hub;
        std::uint16_t conf;
    } cases[] = {{12, 3}, {0, 0}, {40, 999}, {50, NO_CONFERENCE}, {13, NO_CONFERENCE}, {0xFFFF, NO_CONFERENCE}};
    for (const auto& c : cases) EXPECT_EQ(route_conf(c.hub), c.conf) << c.hub;
    cfg = config{};
}

std::string text_at(int row, int column, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(video_get(row, column + i).ch));
    return s;
}

std::string message_line() {
    std::string s = text_at(15, 1, 78);
    std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

class GetConf : public AreaFiles {
protected:
    void SetUp() override {
        AreaFiles::SetUp();
        put_title();
        create_status_win();
        status->text_attr = 14;
        ASSERT_TRUE(log_open(t.path("vesk.log")));
        _minf minf;
        ASSERT_EQ(MsgOpenApi(&minf), 0);
        area = area_state{};
        area.hub_conf = 77;
    }
    void TearDown() override {
        if (area.mh != nullptr) MsgCloseArea(area.mh);
        area = area_state{};
        MsgCloseApi();
        log_close();
        ScrCloseWindow(status);
        ScrCloseWindow(wn);
        status = wn = nullptr;
    }
    // Waits until getconf looks at AREA.DAT again: while it keeps a copy,
    // it looks at the file at most every 100 ms.
    static void wait_for_next_look() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
    // A new AREA.DAT where the old one was, for the next call to see.
    void rewrite_area_dat(const std::string& bytes) {
        t.write("max/AREA.DAT", bytes);
        wait_for_next_look();
    }
    // Expects getconf(n) to fail with the text, on the message line and in the log.
    void expect_failure(std::uint16_t n, const std::string& text) {
        const std::string before = t.read("vesk.log");
        EXPECT_EQ(getconf(n), 0);
        EXPECT_EQ(area.mh, nullptr);
        EXPECT_EQ(message_line(), text);
        EXPECT_EQ(t.read("vesk.log").substr(before.size()), text + "\r\n");
        EXPECT_EQ(status->text_attr, 14);  // the run goes on
    }
};

TEST_F(GetConf, FailuresAreReportedAndLeaveNothingOpen) {
    expect_failure(NO_CONFERENCE, "You received messages that are not in your configuration! Hub conference:77");
    expect_failure(0, "Error opening AREA.DAT file!");

    write_area_files(t, {{"General", MSGTYPE_SQUISH, t.path("areas/general")}, {"Chat", MSGTYPE_SQUISH, t.path("c")}});
    expect_failure(2, "Conference selected is too high. Hub Conference:77");
    expect_failure(65535, "Conference selected is too high. Hub Conference:77");

    std::string dat = t.read("max/AREA.DAT");
    std::string bad = dat;
    bad[3] = 'X';
    rewrite_area_dat(bad);
    expect_failure(0, "Invlaid ID in AREA.DAT!");
    bad = dat;
    bad[4] = bad[5] = 0;  // a record length of 0 makes no valid file
    rewrite_area_dat(bad);
    expect_failure(1, "Invlaid ID in AREA.DAT!");
    rewrite_area_dat("ADA");
    expect_failure(0, "Invlaid ID in AREA.DAT!");

    t.write("plain", "a file where a directory would have to be");
    write_area_files(t, {{"Lost", MSGTYPE_SQUISH, t.path("plain/lost")}});
    wait_for_next_look();
    expect_failure(0, "Could not open area " + t.path("plain/lost"));
}

TEST_F(GetConf, OpensAndLocksTheAreaAndShowsItWithTheNameCutTo24) {
    const std::string long_name = "A Very Long Conference Name Here";  // 32 characters
    write_area_files(t, {{"General", MSGTYPE_SDM, t.path("areas/general")},
                         {long_name, MSGTYPE_SQUISH, t.path("areas/long")}},
                     250);
    area.area_name = "previous";
    ASSERT_EQ(getconf(1), 1);
    ASSERT_NE(area.mh, nullptr);
    EXPECT_EQ(area.area_path, t.path("areas/long"));
    EXPECT_EQ(area.area_name, long_name.substr(0, 24));
    EXPECT_EQ(text_at(10, 20, 2), "1 ");
    EXPECT_EQ(text_at(9, 20, 25), long_name.substr(0, 24) + " ");
    EXPECT_EQ(video_get(9, 20).attr, 14);
    EXPECT_TRUE(t.exists("areas/long.sqd"));  // created when missing, as a Squish base
    EXPECT_EQ(t.read("vesk.log"), "");
    MsgCloseArea(area.mh);
    area.mh = nullptr;

    ASSERT_EQ(getconf(0), 1);
    EXPECT_EQ(area.area_name, "General");
    EXPECT_EQ(text_at(10, 20, 2), "0 ");
    EXPECT_EQ(text_at(9, 20, 25), "General" + std::string(18, ' '));
    EXPECT_FALSE(t.exists("areas/general.sqd"));  // the type word chose *.MSG
}

TEST_F(GetConf, TakesAreaDatAgainWhenItChangesBetweenCalls) {
    // getconf runs for every message of a run; an edit of the area files in
    // the meantime, in place at the same size or by a new file, counts for
    // the messages that come after the next look at the file.
    write_area_files(t, {{"One", MSGTYPE_SDM, t.path("areas/aaa")}});
    ASSERT_EQ(getconf(0), 1);
    EXPECT_EQ(area.area_path, t.path("areas/aaa"));
    MsgCloseArea(area.mh);
    area.mh = nullptr;

    std::string dat = t.read("max/AREA.DAT");
    std::size_t at = dat.find(t.path("areas/aaa"));
    ASSERT_NE(at, std::string::npos);
    dat.replace(at + t.path("areas/").size(), 3, "bbb");
    rewrite_area_dat(dat);  // in place, same size
    ASSERT_EQ(getconf(0), 1);
    EXPECT_EQ(area.area_path, t.path("areas/bbb"));
    MsgCloseArea(area.mh);
    area.mh = nullptr;

    dat.replace(at + t.path("areas/").size(), 3, "ccc");
    t.write("max/AREA.new", dat);
    ASSERT_EQ(std::rename(t.path("max/AREA.new").c_str(), t.path("max/AREA.DAT").c_str()), 0);
    wait_for_next_look();
    ASSERT_EQ(getconf(0), 1);
    EXPECT_EQ(area.area_path, t.path("areas/ccc"));
}

}  // namespace
