/*
 * Checks the byte image of a CRC file and the rule for its name. An image is a little-endian count
 * followed by three columns of 32-bit values, one whole column after another, so n entries take 4
 * + 12n bytes. The tests build entries with sample, encode them, and decode either that image or
 * an altered one. A size that does not fit the formula, or a count larger than the file holds,
 * makes it damaged.
 */
#include "import/crc_file.h"

#include <gtest/gtest.h>

namespace {

// Gives each column its own range of values, so that a column written in the wrong place shows up.
crc_entries sample(std::size_t n) {
    crc_entries e;
    for (std::size_t i = 0; i < n; ++i)
        e.push_back(0x80000000u + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1),
                    0x0000FF00u + static_cast<std::uint32_t>(i));
    return e;
}

TEST(CrcFile, LayoutIsCountThenThreeColumns) {
    auto bytes = encode_crc_file(sample(2));
    ASSERT_EQ(bytes.size(), 4u + 24u);
    const std::vector<std::uint8_t> want = {
        0x02, 0x00, 0x00, 0x00,                          // count
        0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,  // text_crc
        0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // msg_number
        0x00, 0xFF, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x00,  // to_crc
    };
    EXPECT_EQ(bytes, want);
}

TEST(CrcFile, RoundTrip) {
    auto e = sample(3000);
    auto bytes = encode_crc_file(e);
    EXPECT_EQ(bytes.size(), 36004u);
    crc_entries back;
    ASSERT_EQ(decode_crc_file(bytes, static_cast<long>(bytes.size()), back), crc_file_status::ok);
    EXPECT_EQ(back.text_crc, e.text_crc);
    EXPECT_EQ(back.msg_number, e.msg_number);
    EXPECT_EQ(back.to_crc, e.to_crc);
}

TEST(CrcFile, Validity) {
    struct vcase {
        const char* name;
        std::vector<std::uint8_t> bytes;
        crc_file_status want;
        std::size_t entries;
    };
    auto two = encode_crc_file(sample(2));
    auto count_one_of_two = two;  // the count need not equal the entries the size allows
    count_one_of_two[0] = 1;
    auto count_three_of_two = two;
    count_three_of_two[0] = 3;
    // This image is only four bytes long, so the result too_many, not damaged, shows that the
    // limit is applied before the count is held against the size.
    auto too_many = encode_crc_file(sample(0));
    too_many[0] = 0xA1;  // 100,001: more than the longest window
    too_many[1] = 0x86;
    too_many[2] = 0x01;
    auto longer_than_default = encode_crc_file(sample(3001));
    const vcase cases[] = {
        {"empty file", {}, crc_file_status::damaged, 0},
        {"count only, no entries", {0, 0, 0, 0}, crc_file_status::ok, 0},
        {"101 bytes", std::vector<std::uint8_t>(101), crc_file_status::damaged, 0},
        // 100 = 4 + 12 * 8 is a valid size: only the size decides.
        {"100 bytes of zeros", std::vector<std::uint8_t>(100), crc_file_status::ok, 0},
        {"count below what the size holds", count_one_of_two, crc_file_status::ok, 1},
        {"count above what the file holds", count_three_of_two, crc_file_status::damaged, 0},
        {"3001 entries, read whole", longer_than_default, crc_file_status::ok, 3001},
        {"more than 100,000 entries", too_many, crc_file_status::too_many, 0},
    };
    for (const auto& c : cases) {
        // Five entries are there beforehand, so the size check also proves that old ones do not
        // survive, whether decoding succeeds or fails.
        crc_entries e = sample(5);
        EXPECT_EQ(decode_crc_file(c.bytes, static_cast<long>(c.bytes.size()), e), c.want) << c.name;
        EXPECT_EQ(e.size(), c.entries) << c.name;
    }
    EXPECT_TRUE(crc_file_size_valid(4 + 12 * 7));
    EXPECT_FALSE(crc_file_size_valid(4 + 12 * 7 + 1));
}

TEST(CrcFile, KeepNewestMovesColumnsTogether) {
    auto e = sample(3000);
    // One entry goes from the front of all three columns, so each now starts with sample's values
    // for i = 1.
    e.keep_newest(2999);
    ASSERT_EQ(e.size(), 2999u);
    EXPECT_EQ(e.text_crc.front(), 0x80000001u);
    EXPECT_EQ(e.msg_number.front(), 2u);
    EXPECT_EQ(e.to_crc.front(), 0x0000FF01u);
}

TEST(CrcFile, NameRule) {
    struct ncase {
        std::string path, crcdir, want;
    };
    // With a crcdir, only the part of the path after its last separator is kept. A path ending in
    // a separator has nothing there, so the name becomes crcdir itself without its separator,
    // D:\DUP.CRC, and such areas share one file.
    const ncase cases[] = {
        {"D:\\MSG\\TECH", "", "D:\\MSG\\TECH.CRC"},
        {"D:\\MSG\\TECH", "D:\\DUP\\", "D:\\DUP\\TECH.CRC"},
        {"D:\\MSG\\TECH\\", "", "D:\\MSG\\TECH.CRC"},
        {"D:\\MSG\\TECH\\", "D:\\DUP\\", "D:\\DUP.CRC"},
        {"TECH", "D:\\DUP\\", "D:\\DUP\\TECH.CRC"},
        {"/srv/bbs/msg/tech", "/srv/dup/", "/srv/dup/tech.CRC"},
        {"/srv/bbs/msg/tech/", "", "/srv/bbs/msg/tech.CRC"},
    };
    for (const auto& c : cases) EXPECT_EQ(crc_file_name(c.path, c.crcdir), c.want) << c.path << " / " << c.crcdir;
}

}  // namespace
