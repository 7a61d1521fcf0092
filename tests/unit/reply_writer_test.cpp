// The reply image: padding, block count, appending to the reply message file.
#include "export/reply_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos_file.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// An image of writepos bytes: header block of 'h', text of 't', followed by
// stale bytes that padding must replace.
bytes image(std::size_t writepos, std::size_t stale = 200) {
    // writepos must be at least 128, or the first resize would cut into the header block. The
    // stale bytes come last and differ from both header and text, so leftovers can be told from
    // padding.
    bytes b(128, 'h');
    b.resize(writepos, 't');
    b.resize(writepos + stale, '#');
    return b;
}

struct pad_case {
    std::size_t writepos;
    std::size_t blocks;
    const char* count_field;
};

TEST(PadReply, Table) {
    // The count includes the header block and rounds up: 129 bytes already need 2 blocks, and 300
    // need 3, or 384 bytes. The field is six characters, left-aligned and filled with blanks.
    const pad_case cases[] = {
        {128, 1, "1     "}, {129, 2, "2     "}, {256, 2, "2     "}, {300, 3, "3     "}, {1280, 10, "10    "},
        {128 * 1234 + 5, 1235, "1235  "},
    };
    for (const auto& c : cases) {
        bytes b = image(c.writepos);
        EXPECT_EQ(pad_reply(b, c.writepos), c.blocks) << c.writepos;
        EXPECT_EQ(std::string(b.begin() + 116, b.begin() + 122), c.count_field) << c.writepos;
        // From the end of the text to the end of its last block every '#' must have become a
        // blank. When writepos is already a multiple of 128 there is nothing to fill.
        for (std::size_t i = c.writepos; i < c.blocks * 128; ++i)
            ASSERT_EQ(b[i], ' ') << "writepos " << c.writepos << " byte " << i;
        for (std::size_t i = 128; i < c.writepos; ++i) ASSERT_EQ(b[i], 't') << "text byte " << i;
        EXPECT_EQ(b[0], 'h');
        // Bytes 115 and 122 sit on either side of the count field and show that writing it does
        // not spill over.
        EXPECT_EQ(b[115], 'h');
        EXPECT_EQ(b[122], 'h');
    }
}

TEST(PadReply, GrowsAShortBuffer) {
    // This buffer has no spare bytes, so padding to 3 blocks has to enlarge it from 300 to 384.
    bytes b(300, 't');
    EXPECT_EQ(pad_reply(b, 300), 3u);
    ASSERT_EQ(b.size(), 384u);
    EXPECT_EQ(b[383], ' ');
}

class WriteRep : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "reply_writer_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer, and the
        // directory name is taken from it only afterwards.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(WriteRep, AppendsWholeBlocksAtTheEnd) {
    const std::string name = (dir_ / "HUB1.MSG").string();
    const int h = dos_open(name, DOS_RDWR | DOS_CREAT);
    ASSERT_GE(h, 0);
    const std::string id = "HUB1" + std::string(124, ' ');
    ASSERT_EQ(dos_write(h, id.data(), id.size()), 128);
    dos_seek(h, 0, SEEK_SET);  // write_rep must go to the end by itself

    bytes first = image(300);
    bytes second = image(256);
    // The result is the padded length that went to the file, so 300 gives 384, while 256 is
    // already two whole blocks.
    EXPECT_EQ(write_rep(h, first, 300), 384);
    EXPECT_EQ(write_rep(h, second, 256), 256);
    dos_close(h);

    std::ifstream in(name, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // write_rep pads the buffers it is given, so after the calls they hold the block count and
    // blanks that must also be in the file.
    const std::string want = id + std::string(first.begin(), first.begin() + 384) +
                             std::string(second.begin(), second.begin() + 256);
    EXPECT_EQ(got, want);
}

TEST_F(WriteRep, FullDiskIsAFailure) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // On Linux this device can be opened normally but fails each write with ENOSPC, which stands
    // for a full disk without filling one.
    const int h = dos_open("/dev/full", DOS_WRONLY);
    ASSERT_GE(h, 0);
    bytes b = image(300);
    // Cleared so that an ENOSPC left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(write_rep(h, b, 300), -1);
    EXPECT_EQ(errno, ENOSPC);
    dos_close(h);
}

}  // namespace
