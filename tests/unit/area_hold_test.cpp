// The Squish base an import holds across the messages of one area: which
// messages keep it, which let it go, and a writer of the BBS that waits for
// its lock meanwhile. Real bases in a temporary directory; the lock is
// looked at from a descriptor of the test's own (OFD locks of one process
// exclude each other as those of two processes do).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "config/area_files.h"
#include "config/areas.h"
#include "config/config.h"
#include "import/area_hold.h"
#include "msgapi/msgapi.h"
#include "msgapi/squish_lock.h"
#include "screen/report.h"
#include "screen/status.h"
#include "support/harness.h"
#include "support/msgapi_helpers.h"

namespace {

using namespace std::chrono_literals;

class AreaHold : public ::testing::Test {
protected:
    // Conference 0 General and 1 Other are Squish bases, 2 Local a *.MSG
    // area.
    void SetUp() override {
        const struct {
            const char* name;
            std::uint16_t type;
        } areas[] = {{"General", MSGTYPE_SQUISH}, {"Other", MSGTYPE_SQUISH}, {"Local", MSGTYPE_SDM}};
        constexpr std::uint16_t reclen = 300;
        std::string dat, ndx;
        for (std::size_t n = 0; n < std::size(areas); ++n) {
            area_record r;
            for (std::size_t i = 0; i < 4; ++i) r.id[i] = AREA_ID[i];
            r.record_length = reclen;
            r.type = areas[n].type;
            r.path = t.path(areas[n].name);
            r.name = areas[n].name;
            std::vector<std::uint8_t> rec(reclen), e(NDX_ENTRY_SIZE);
            encode_area_record(r, rec);
            encode_ndx_entry({static_cast<std::uint32_t>(n * reclen), ndx_name(areas[n].name)}, e);
            dat.append(rec.begin(), rec.end());
            ndx.append(e.begin(), e.end());
        }
        t.write("max/AREA.DAT", dat);
        t.write("max/Area.Ndx", ndx);
        confdatafile = t.path("max") + "/";
        put_title();
        create_status_win();
        ASSERT_TRUE(log_open(t.path("vesk.log")));
        _minf minf;
        ASSERT_EQ(MsgOpenApi(&minf), 0);
        area = area_state{};
    }
    void TearDown() override {
        close_import_area();
        area = area_state{};
        MsgCloseApi();
        log_close();
        ScrCloseWindow(status);
        ScrCloseWindow(wn);
        status = wn = nullptr;
    }
    // One message's way through the import: its area found, opened unless
    // held, the store's end.
    void store_one(std::uint16_t conf) {
        area.cur_conf = conf;
        ASSERT_EQ(find_area_holding(conf), 1);
        if (!area.mh) {
            ASSERT_EQ(openconf(), 1);
        }
        hold_or_close_area();
    }
    temp_tree t;
};

TEST_F(AreaHold, HeldForTheNextMessageOfItsAreaOnly) {
    store_one(0);
    const HAREA general = area.mh;
    ASSERT_NE(general, nullptr);
    EXPECT_TRUE(squish_locked(t.path("General")));
    store_one(0);
    EXPECT_EQ(area.mh, general);

    // A message for another area lets it go.
    area.cur_conf = 1;
    ASSERT_EQ(find_area_holding(1), 1);
    EXPECT_EQ(area.mh, nullptr);
    EXPECT_FALSE(squish_locked(t.path("General")));
    ASSERT_EQ(openconf(), 1);
    hold_or_close_area();
    EXPECT_TRUE(squish_locked(t.path("Other")));

    // Its time up, the base goes at the next look.
    std::this_thread::sleep_for(AREA_HOLD_LIMIT + 20ms);
    ASSERT_EQ(find_area_holding(1), 1);
    EXPECT_EQ(area.mh, nullptr);
    EXPECT_FALSE(squish_locked(t.path("Other")));

    // A *.MSG area is never held.
    store_one(2);
    EXPECT_EQ(area.mh, nullptr);

    // Nor is a base past its time after a store.
    store_one(0);
    ASSERT_NE(area.mh, nullptr);
    std::this_thread::sleep_for(AREA_HOLD_LIMIT + 20ms);
    hold_or_close_area();
    EXPECT_EQ(area.mh, nullptr);
    EXPECT_FALSE(squish_locked(t.path("General")));
}

// A writer of the BBS that waits for the lock, trying now and then as the
// message-base library does, gets it while messages for its base keep
// coming: the import lets go and waits its gap before it takes the base
// again.
TEST_F(AreaHold, AWaitingWriterGetsTheBaseWhileTheImportGoesOn) {
    store_one(0);
    ASSERT_TRUE(squish_locked(t.path("General")));
    std::atomic<bool> got{false};
    std::chrono::steady_clock::duration waited{};
    std::thread writer([&] {
        const int fd = ::open((t.path("General") + ".sqd").c_str(), O_RDWR);
        const auto start = std::chrono::steady_clock::now();
        // The library gives up after five seconds; try again until the
        // import below gives up too.
        for (int tries = 0; tries < 2 && fd >= 0 && !got; ++tries)
            if (squish_lock_byte0(fd, true)) {
                waited = std::chrono::steady_clock::now() - start;
                got = true;
                squish_unlock_byte0(fd);
            }
        if (fd >= 0) ::close(fd);
    });
    const auto until = std::chrono::steady_clock::now() + 8s;
    while (!got && std::chrono::steady_clock::now() < until) store_one(0);
    writer.join();
    EXPECT_TRUE(got) << "the import kept the base for " << (8s).count() << " s";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    ::testing::Test::RecordProperty("writer_wait_ms", static_cast<int>(ms));
}

}  // namespace
