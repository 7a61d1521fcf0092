#include "import/packet_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "support/harness.h"

namespace {

// A file of n blocks, block i starting with its number "%06d".
std::string numbered_blocks(int n, std::size_t tail = 0) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        char head[8];
        std::snprintf(head, sizeof head, "%06d", i);
        std::string block(128, ' ');
        block.replace(0, 6, head);
        s += block;
    }
    return s + std::string(tail, 'x');
}

int block_number(const std::uint8_t* b) { return b ? std::stoi(std::string(b, b + 6)) : -1; }

class PacketReader : public ::testing::Test {
protected:
    int open_file(const std::string& bytes) {
        tree.write("messages.dat", bytes);
        fd = dos_open(tree.path("messages.dat"), DOS_RDONLY);
        return fd;
    }
    void TearDown() override {
        if (fd >= 0) dos_close(fd);
    }
    temp_tree tree;
    int fd = -1;
    std::vector<std::uint8_t> buf;
    std::size_t bufpos = 0;
};

TEST_F(PacketReader, BlocksInOrderAcrossPieces) {
    ASSERT_GE(open_file(numbered_blocks(300, 50)), 0);  // a partial last block is no block
    packet_reader r(fd, buf, bufpos);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(block_number(r.next()), i);
    EXPECT_EQ(r.next(), nullptr);
    EXPECT_EQ(r.next(), nullptr);
}

TEST_F(PacketReader, SkipsWithinAndBeyondThePiece) {
    struct skip_case {
        const char* name;
        int header;       // the block taken before the skip
        std::int64_t n;   // blocks passed over after it
        int next;         // the block expected next, -1 for none
        std::int64_t left_after_skip;
    };
    const skip_case cases[] = {
        {"within the piece", 5, 2, 8, 132},
        {"up to the piece's end", 100, 39, 140, 0},
        // 400-block message with its header the tenth-last block of the
        // piece: 9 of its text blocks in the buffer, then a seek of 390.
        {"400 blocks from the tenth-last", 130, 399, 530, -390},
        {"past the end of the file", 10, 100000, -1, 140 - 11 - 100000},
    };
    for (const auto& c : cases) {
        ASSERT_GE(open_file(numbered_blocks(600)), 0) << c.name;
        {
            packet_reader r(fd, buf, bufpos);
            for (int i = 0; i < c.header; ++i) r.next();
            ASSERT_EQ(block_number(r.next()), c.header) << c.name;
            r.skip(c.n);
            EXPECT_EQ(r.blocks_left(), c.left_after_skip) << c.name;
            EXPECT_EQ(block_number(r.next()), c.next) << c.name;
        }
        dos_close(fd);
        fd = -1;
    }
}

TEST_F(PacketReader, EmptyFileAndShortBuffer) {
    ASSERT_GE(open_file(std::string(127, 'a')), 0);
    buf.resize(10);  // grown to a whole piece
    packet_reader r(fd, buf, bufpos);
    EXPECT_EQ(r.next(), nullptr);
    EXPECT_GE(buf.size(), 17920u);
}

}  // namespace
