// The control queue: its file, byte for byte; what counts as damaged; and the
// commands of a packet that reached the mailer leaving it, those queued since
// staying.
#include "exchange/control_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pointer_dir.h"

namespace {

class ControlQueue : public pointer_dir_test {};

// Queues one command of each kind, so the entries get numbers 1 to 3 and the next number is 4.
// EXPECT is used because gtest's ASSERT macros only compile in functions returning void.
control_queue three() {
    control_queue q;
    EXPECT_TRUE(queue_command(q, control_command::add, 12, false, 0));
    EXPECT_TRUE(queue_command(q, control_command::drop, 0x1234, false, 0));
    EXPECT_TRUE(queue_command(q, control_command::reset, 65535, true, 0x01020304));
    return q;
}

TEST_F(ControlQueue, LayoutIsHeaderThenTwelveByteEntries) {
    const std::vector<std::uint8_t> bytes = encode_control_queue(three());
    // Multi-byte fields are little-endian: 0x1234 is stored as 34 12. The 12-byte header holds the
    // entry size, 0x0C, at offset 6. Within an entry the command is at offset 4, the count flag at
    // 5, the area at 6 and the count at 8, so three entries make 48 bytes in all.
    const std::vector<std::uint8_t> want = {
        'V', 'S', 'U', 'B', 0x01, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x00, 0x00,  // next number 4
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,  // 1: ADD 12
        0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00,  // 2: DROP 0x1234
        0x03, 0x00, 0x00, 0x00, 0x03, 0x01, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01,  // 3: RESET 65535, count
    };
    EXPECT_EQ(bytes, want);
    control_queue back;
    ASSERT_EQ(decode_control_queue(bytes, back), control_queue_status::ok);
    EXPECT_EQ(encode_control_queue(back), bytes);
    // The count survives the round trip: 0x01020304 is 16909060 in decimal.
    EXPECT_EQ(control_subject(back.entries[2]), "RESET 16909060");
}

TEST_F(ControlQueue, AnythingElseIsDamaged) {
    const std::vector<std::uint8_t> good = encode_control_queue(three());
    auto patched = [&](std::size_t at, std::uint8_t v) {
        std::vector<std::uint8_t> b = good;
        b[at] = v;
        return b;
    };
    // The first entry starts at offset 12, so 16 and 17 are its command and count flag, and 24 is
    // the low byte of the second entry's number. Setting that to 1 repeats the first number;
    // setting offset 8 to 3 makes the next number equal to one already used.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut inside an entry", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"another signature", patched(0, 'X')},
        {"another version", patched(4, 2)},
        {"another entry size", patched(6, 16)},
        {"an unknown command", patched(16, 4)},
        {"a count flag of 2", patched(17, 2)},
        {"numbers not rising", patched(24, 1)},
        {"a number at the next one", patched(8, 3)},
    };
    for (const auto& c : cases) {
        // Starts with three entries, so finding none afterwards shows that a failed decode empties
        // the queue.
        control_queue q = three();
        EXPECT_EQ(decode_control_queue(c.bytes, q), control_queue_status::damaged) << c.name;
        EXPECT_TRUE(q.entries.empty()) << c.name;
    }
}

// A packet holding the commands up to a number has reached the mailer: those
// leave the file, one queued since stays, and the numbers go on rising. A
// damaged file is never written over.
TEST_F(ControlQueue, SentCommandsLeaveAndLaterOnesStay) {
    control_queue q;
    EXPECT_EQ(read_control_queue(q), control_queue_status::missing);
    EXPECT_TRUE(control_queue_sent(5)) << "no file: nothing to take off";
    q = three();
    ASSERT_TRUE(write_control_queue(q));
    EXPECT_EQ(dir.list("pnt"), std::vector<std::string>{"HUB1.SUB"});

    // The number is inclusive: 2 removes entries 1 and 2 and leaves 3.
    ASSERT_TRUE(control_queue_sent(2));
    ASSERT_EQ(read_control_queue(q), control_queue_status::ok);
    ASSERT_EQ(q.entries.size(), 1u);
    EXPECT_EQ(q.entries[0].number, 3u);
    ASSERT_TRUE(queue_command(q, control_command::add, 7, false, 0));
    EXPECT_EQ(q.entries.back().number, 4u);
    ASSERT_TRUE(write_control_queue(q));
    ASSERT_TRUE(control_queue_sent(4));
    ASSERT_EQ(read_control_queue(q), control_queue_status::ok);
    EXPECT_TRUE(q.entries.empty());
    // With no entry left to count from, 5 has to come from the next number stored in the header.
    EXPECT_EQ(q.next_number, 5u) << "an empty queue keeps counting";

    dir.write("pnt/HUB1.SUB", "junk");
    EXPECT_FALSE(control_queue_sent(9));
    EXPECT_EQ(dir.read("pnt/HUB1.SUB"), "junk");
}

TEST_F(ControlQueue, SubjectsAndTodoorLines) {
    control_queue q;
    ASSERT_TRUE(queue_command(q, control_command::add, 12, false, 0));
    ASSERT_TRUE(queue_command(q, control_command::drop, 13, false, 0));
    ASSERT_TRUE(queue_command(q, control_command::reset, 14, true, 50));
    ASSERT_TRUE(queue_command(q, control_command::reset, 15, false, 0));
    const std::vector<std::pair<std::string, std::string>> want = {
        {"ADD", "AREA 12 a"}, {"DROP", "AREA 13 D"}, {"RESET 50", "RESET 14 50"}, {"RESET", ""}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(control_subject(q.entries[i]), want[i].first);
        EXPECT_EQ(todoor_line(q.entries[i]), want[i].second);
    }
}

}  // namespace
