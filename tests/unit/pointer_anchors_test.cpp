// The pointers' anchors: the file's layout, which pointer file its table
// goes with, and pointers that stay with their areas when AREA.DAT changes.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "config/area_files.h"
#include "config/areas.h"
#include "config/config.h"
#include "exchange/pointer_anchors.h"
#include "exchange/pointers.h"
#include "msgapi/msgapi.h"
#include "support/pointer_dir.h"

namespace {

std::string table_of(std::uint32_t first) {
    std::string s(4000, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((first >> (8 * i)) & 0xFF);
    return s;
}

std::uint32_t crc_of(const std::string& s) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()),
                                            static_cast<uInt>(s.size())));
}

std::string bytes_of(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

class PointerAnchors : public pointer_dir_test {
protected:
    void SetUp() override {
        pointer_dir_test::SetUp();
        confdatafile = dir.path("max") + "/";
        for (auto& h : cfg.conf_hub) h = CONF_UNUSED;
    }
    void TearDown() override {
        confdatafile.clear();
        pointer_dir_test::TearDown();
    }
    // AREA.DAT with *.MSG areas of these paths, in this order.
    void areas(const std::vector<std::string>& paths) const {
        std::string dat;
        for (const auto& p : paths) {
            std::vector<std::uint8_t> record(AREA_MIN_RECORD, 0);
            area_record r;
            std::copy(AREA_ID.begin(), AREA_ID.end(), r.id);
            r.record_length = static_cast<std::uint16_t>(AREA_MIN_RECORD);
            r.type = MSGTYPE_SDM;
            r.path = p;
            r.name = p;
            encode_area_record(r, record);
            dat += bytes_of(record);
        }
        dir.write("max/AREA.DAT", dat);
        forget_area_dat();  // a run of its own reads it afresh
    }
};

TEST_F(PointerAnchors, TheFileSitsAtItsOffsetsLittleEndian) {
    lasts[2] = 0x01020304;
    pointer_passes(2, 0x01020304, 0xAABBCCDD);
    const std::string image = bytes_of(anchor_image(0x11223344, true));
    ASSERT_EQ(image.size(), 20u + 4000u + 36u);
    EXPECT_EQ(image.substr(0, 8), std::string("VPNA\x01\x00\x24\x00", 8));
    const std::uint32_t table_crc = crc_of(image.substr(20, 4000));
    EXPECT_EQ(image.substr(8, 4), std::string({static_cast<char>(table_crc & 0xFF), static_cast<char>((table_crc >> 8) & 0xFF),
                                               static_cast<char>((table_crc >> 16) & 0xFF), static_cast<char>(table_crc >> 24)}));
    EXPECT_EQ(image.substr(12, 8), std::string("\x44\x33\x22\x11\x01\x00\x00\x00", 8));
    EXPECT_EQ(image.substr(20 + 8, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(image.substr(4020, 20), std::string("\x02\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
                                                  "\x04\x03\x02\x01\xDD\xCC\xBB\xAA",
                                                  20));
    EXPECT_EQ(image.substr(4040), std::string(16, '\0'));
}

// The anchors' table is the pointers when it was saved with the pointer
// file there, or just before it (a run stopped between the two); beside a
// pointer file from elsewhere (one put back by hand) it is not taken.
TEST_F(PointerAnchors, TheirTableGoesWithItsPointerFile) {
    struct file_case {
        const char* what;
        std::string pnt;  // "" for none
        std::uint32_t before_crc;
        bool had_before;
        std::uint32_t read;  // lasts[0] afterwards
    };
    const std::string saved = table_of(7), older = table_of(5);
    const file_case cases[] = {
        {"saved together", saved, crc_of(older), true, 7},
        {"stopped before the pointer file took its name", older, crc_of(older), true, 7},
        {"stopped before the first pointer file took its name", "", 0, false, 7},
        {"a pointer file put back by hand", table_of(3), crc_of(older), true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : dir.list("pnt")) std::remove(dir.path("pnt/" + name).c_str());
        for (auto& p : lasts) p = 0;
        lasts[0] = 7;
        dir.write("pnt/HUB1.PNA", bytes_of(anchor_image(c.before_crc, c.had_before)));
        if (!c.pnt.empty()) dir.write("pnt/HUB1.PNT", c.pnt);
        for (auto& p : lasts) p = 0;
        read_lasts();
        EXPECT_EQ(lasts[0], c.read);
    }
}

// What a damaged anchors' file still gives. Beside the pointer file it was
// saved with, that file is the table, whatever became of the copy; written
// just before a run stopped (the pointer file is the one it replaces), its
// own table counts only while its CRC says it is the one saved, else the
// pointer file's numbers do. An anchor above its pointer (the check would
// move the pointer up to it, past messages never sent) is dropped with its
// entry: the pointer counts as its number says.
TEST_F(PointerAnchors, WhatADamagedFileStillGives) {
    struct damage_case {
        const char* what;
        bool stopped;        // the pointer file is the one the anchors replace
        std::size_t offset;  // of the byte changed, in the anchors' file
        std::uint8_t value;
        std::uint32_t read;  // lasts[0] afterwards
        bool anchors;        // the pointer has anchors to check
    };
    const damage_case cases[] = {
        {"undamaged", false, 0, 'V', 7, true},
        {"the pointer in its table", false, 20, 9, 7, true},
        {"stopped, undamaged", true, 0, 'V', 7, true},
        {"stopped, the pointer in its table", true, 20, 9, 5, false},
        {"its anchor raised above it", false, 4020 + 12, 8, 7, false},
        {"its anchor lowered", false, 4020 + 12, 6, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : dir.list("pnt")) std::remove(dir.path("pnt/" + name).c_str());
        for (auto& p : lasts) p = 0;
        pointer_passes(0, 7, 0x1234);
        std::string image = bytes_of(anchor_image(crc_of(table_of(5)), true));
        image[c.offset] = static_cast<char>(c.value);
        dir.write("pnt/HUB1.PNA", image);
        dir.write("pnt/HUB1.PNT", table_of(c.stopped ? 5 : 7));
        for (auto& p : lasts) p = 0;
        read_lasts();
        EXPECT_EQ(lasts[0], c.read);
        EXPECT_EQ(pointer_checked(0), !c.anchors);
    }
}

// An entry whose conference number changed (here to that of the entry
// before it) would take the place of the one it lost, and its area the
// pointer of another area: the file is damaged, the pointer file counts.
TEST_F(PointerAnchors, AnEntryMovedToAnotherNumberIsDamage) {
    areas({"a", "b"});
    for (auto& p : lasts) p = 0;
    read_lasts();  // the areas of the conferences
    lasts[0] = 5;
    pointer_passes(0, 5, 0x1111);
    lasts[1] = 4;
    pointer_passes(1, 4, 0x2222);
    std::string image = bytes_of(anchor_image(0, false));
    ASSERT_EQ(image.size(), 4020u + 2 * 36u);
    image[4020 + 36] = '\0';  // the second entry's conference: 1 becomes 0
    dir.write("pnt/HUB1.PNA", image);
    std::string table = table_of(5);
    table[4] = 4;
    dir.write("pnt/HUB1.PNT", table);
    for (auto& p : lasts) p = 0;
    read_lasts();
    EXPECT_EQ(lasts[0], 5u);
    EXPECT_EQ(lasts[1], 4u);
}

// Each pointer is its area's, wherever AREA.DAT now puts the area; where an
// area the state knew is found no more and another stands in its place,
// that one is held.
TEST_F(PointerAnchors, PointersStayWithTheirAreas) {
    struct area_case {
        const char* what;
        std::vector<std::string> now;
        std::vector<std::uint32_t> pointers;
        std::vector<bool> held;
    };
    const area_case cases[] = {
        {"unchanged", {"/a", "/b", "/c"}, {10, 20, 30, 0}, {false, false, false, false}},
        {"an area put in front", {"/new", "/a", "/b", "/c"}, {0, 10, 20, 30}, {false, false, false, false}},
        {"case and separators are the same path", {"/A", "\\b", "/c"}, {10, 20, 30, 0}, {false, false, false, false}},
        {"a path changed", {"/a", "/moved/b", "/c"}, {10, 20, 30, 0}, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : dir.list("pnt")) std::remove(dir.path("pnt/" + name).c_str());
        areas({"/a", "/b", "/c"});
        for (auto& p : lasts) p = 0;
        read_lasts();
        lasts[0] = 10;
        lasts[1] = 20;
        lasts[2] = 30;
        ASSERT_TRUE(write_lasts());
        areas(c.now);
        read_lasts();
        for (std::size_t k = 0; k < c.pointers.size(); ++k) {
            EXPECT_EQ(lasts[k], c.pointers[k]) << "conference " << k;
            EXPECT_EQ(pointer_held(static_cast<std::uint16_t>(k)), c.held[k]) << "conference " << k;
        }
    }
}

}  // namespace
