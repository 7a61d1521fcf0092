/*
 * Checks the record of the messages a packet still has to deliver, first as bytes and then as the
 * result of a store that fails. The first test encodes an identity and message numbers, compares
 * them with bytes spelled out by hand, decodes them again and then damages the bytes case by case.
 * The second drives store_message through the shared cfg, run, area and crcrecs, which must be
 * filled in before the call, and reads the saved record back with the same decoder.
 */
#include "import/packet_rest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "import/dupe_check.h"
#include "import/import.h"
#include "import/message_in_hand.h"
#include "platform/dos_file.h"
#include "platform/dos_lock.h"
#include "screen/report.h"
#include "support/harness.h"
#include "support/import_fixture.h"

namespace {

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> v) { return std::vector<std::uint8_t>(v.begin(), v.end()); }

// The record's bytes, field by field, high bits set where a field has them.
TEST(PacketRest, RecordBytesAndWhatIsNoRecord) {
    // The size needs more than 32 bits and has bit 31 set, so a dropped upper half or a sign
    // extension would show.
    const packet_identity id{0x0000000180000001ull, 0xCAFEF00Du};
    // Numbers are stored low byte first: 0xCAFEF00D becomes 0D F0 FE CA. The header takes 24 bytes
    // and each entry 4, which makes 32 here.
    const std::vector<std::uint8_t> want = bytes_of({'V', 'R', 'S', 'T', 1, 0, 4, 0,              // magic, version, entry size
                                                     0x01, 0, 0, 0x80, 0x01, 0, 0, 0,            // size
                                                     0x0D, 0xF0, 0xFE, 0xCA, 2, 0, 0, 0,         // CRC-32, count
                                                     3, 0, 0, 0, 0x00, 0x01, 0x00, 0x80});       // 3, 0x80000100
    EXPECT_EQ(encode_packet_rest(id, {3, 0x80000100u}), want);
    packet_identity back;
    std::vector<std::uint32_t> numbers;
    ASSERT_TRUE(decode_packet_rest(want, back, numbers));
    EXPECT_EQ(back, id);
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{3, 0x80000100u}));

    struct bad_case {
        const char* what;
        std::size_t cut_to;  // 0: whole
        std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // changed
    };
    // Offsets count from the start of the record. Byte 20 is the low byte of the count: 3 entries
    // would need 36 bytes, and there are 32. Byte 27 is the top byte of the first number, so 0x90
    // turns 3 into 0x90000003, which is above the second number, 0x80000100.
    const bad_case bad[] = {
        {"cut inside the header", 20, {}},
        {"cut inside an entry", 30, {}},
        {"another magic", 0, {{0, 'X'}}},
        {"another version", 0, {{4, 2}}},
        {"a count the file does not hold", 0, {{20, 3}}},
        {"numbers out of order", 0, {{27, 0x90}}},
        {"a number 0", 0, {{24, 0}}},
    };
    for (const bad_case& c : bad) {
        SCOPED_TRACE(c.what);
        // Each case damages a new copy, so no damage carries over to the next.
        std::vector<std::uint8_t> b = want;
        if (c.cut_to) b.resize(c.cut_to);
        for (const auto& [at, value] : c.bytes) b[at] = value;
        EXPECT_FALSE(decode_packet_rest(b, back, numbers));
    }
}

// A CRC file another run holds past the wait: the message is not stored,
// which the run's exit code and the log say with the conference, its
// conference is given up for the run, and the record of the packet's rest
// names the message.
TEST(PacketRest, AMessageWhoseCrcFileStaysInUseIsNotStored) {
    temp_tree tree;
    tree.make_dir("pnt");
    tree.write("tmp/messages.dat", std::string(256, 'm'));
    cfg.pointerdir = tree.path("pnt") + "/";
    cfg.tempdir = tree.path("tmp");
    cfg.crcdir = "";
    cfg.conf_crcmethod[0] = 2;
    cfg.qwke = false;
    run.bbsid = "HUB1";
    run.exit_code = 0;
    ASSERT_TRUE(log_open(tree.path("vesk.log")));
    _minf minf;
    ASSERT_EQ(MsgOpenApi(&minf), 0);
    area = area_state{};
    area.cur_conf = 0;
    area.area_path = tree.path("general");
    area.area_name = "General";
    area.area_type = MSGTYPE_SQUISH;
    ASSERT_TRUE(crcrecs_alloc());
    // The lock is held throughout the store, so the wait runs out in full; 50 ms keeps the test
    // short.
    crcrecs.lock_wait = std::chrono::milliseconds(50);
    read_packet_rest(256);

    tree.write("general.CRC", std::string(4, '\0'));
    // A second handle in this process plays the other run. It must stay open until the store and
    // the saving of the record are done, because closing it gives up the lock.
    const int other_run = dos_open(tree.path("general.CRC"), DOS_RDWR);
    ASSERT_GE(other_run, 0);
    ASSERT_EQ(dos_try_lock(other_run), 0);

    const std::string text = "Hello.\r";
    run.writebuf.assign(text.begin(), text.end());
    // The buffer is brought to its working size after the text is copied in; writepos marks where
    // the text ends.
    run.writebuf.resize(WORK_BUFFER_SIZE);
    run.writepos = text.size();
    run.xmsg = XMSG{};
    std::memcpy(run.xmsg.to, "All", 3);
    message_in_hand m;
    m.number = 7;
    EXPECT_EQ(store_message(m), store_outcome::not_stored);
    EXPECT_EQ(run.exit_code, EXIT_NOT_STORED);
    EXPECT_TRUE(conference_not_stored(0));
    EXPECT_FALSE(packet_stored_whole());
    save_packet_rest(true);
    dos_close(other_run);
    log_close();

    const std::vector<std::string> log = crlf_lines(tree.read("vesk.log"));
    EXPECT_TRUE(same_lines({"CRC file in use by another run: " + tree.path("general.CRC"),
                            "Conference 0 (General) not stored: another run holds its CRC file"},
                           log));
    const std::string record = tree.read("pnt/HUB1.RST");
    packet_identity id;
    std::vector<std::uint32_t> numbers;
    ASSERT_TRUE(decode_packet_rest(std::vector<std::uint8_t>(record.begin(), record.end()), id, numbers));
    // The 256 bytes written to messages.dat above.
    EXPECT_EQ(id.size, 256u);
    EXPECT_EQ(numbers, std::vector<std::uint32_t>{7});
    EXPECT_TRUE(read_area(tree.path("general"), true).empty());
    crcrecs_free();
    MsgCloseApi();
    // The exit code is shared by the whole test program, so a later test would otherwise start
    // with EXIT_NOT_STORED.
    run.exit_code = 0;
}

}  // namespace
