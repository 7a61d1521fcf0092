// The import record's file: what a stopped run leaves of it is read up to
// its last whole entry and appended to from there; what the saved pointers
// pass is dropped, and an empty record leaves no file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "exchange/pointers.h"
#include "screen/report.h"
#include "support/harness.h"
#include "support/pointer_dir.h"

namespace {

std::string entry_bytes(std::uint16_t conf, std::uint16_t kind, std::uint32_t uid, std::uint32_t print,
                        std::uint32_t area = 0) {
    std::uint8_t b[IMPORT_ENTRY_SIZE];
    encode_import_entry(import_entry{conf, kind, uid, print, area}, b);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

const std::string HEADER = std::string("VIMP") + std::string("\x02\x00\x10\x00", 4);

class ImportRecord : public pointer_dir_test {
protected:
    std::string record() const { return dir.read("pnt/HUB1.IMP"); }
};

TEST_F(ImportRecord, EntriesSitAtTheirOffsetsLittleEndian) {
    EXPECT_EQ(entry_bytes(0x0102, IMPORT_STORED, 0x03040506, 0x0708090A, 0x8B0C0D0E),
              std::string("\x02\x01\x02\x00\x06\x05\x04\x03\x0A\x09\x08\x07\x0E\x0D\x0C\x8B", 16));
}

// The fingerprint sees a message as a reader of either base gets it back:
// the kludge block at the top may come back as control information and the
// line ends as another kind; the rest of the text counts.
TEST_F(ImportRecord, FingerprintIgnoresWhatABaseMayHandBackApart) {
    XMSG x{};
    std::memcpy(x.from, "Hub User", 9);
    std::memcpy(x.subj, "Subject", 8);
    auto print = [&](const std::string& text) {
        return message_print(x, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    const std::uint32_t plain = print("Hello\rWorld\r");
    EXPECT_EQ(print("\x01MSGID: 1:2/3 abcd\rAREA:GENERAL\r\x01PID: x\rHello\rWorld\r"), plain);
    EXPECT_EQ(print("Hello\nWorld\n"), plain);
    EXPECT_EQ(print(std::string("Hello\rWorld\r\0garbage", 20)), plain) << "the text ends at its NUL";
    EXPECT_NE(print("Hello\rAREA:GENERAL\rWorld\r"), plain) << "an AREA: line below the text is text";
    EXPECT_NE(print("Hello\rWorld!\r"), plain);
    x.subj[0] = 's';
    EXPECT_NE(print("Hello\rWorld\r"), plain);
}

// Fingerprints are kept in the record from one run to the next, so they
// must stay what earlier versions of the program made of the same message:
// these were made by its first version.
TEST_F(ImportRecord, FingerprintsStayThoseOfEarlierRuns) {
    XMSG x{};
    std::memcpy(x.from, "Hub\x01User", 9);
    std::memcpy(x.to, "All", 4);
    std::memcpy(x.subj, "Re: \x8dSubject", 13);
    std::string long_text;
    for (int i = 0; i < 40; ++i) long_text += "A line of some length, " + std::to_string(i) + "\x8d with a soft end\r";
    struct print_case {
        std::string text;
        std::uint32_t print;
    };
    const print_case cases[] = {
        {"", 0x356E8FCD},
        {"Hello\rWorld\r", 0x7CE07E8A},
        {"\x01MSGID: 1:2/3 abcd\r\rAREA:GENERAL\r\r\x01PID: x\rHello\r\x01Later kludge\rWorld", 0x7CE07E8A},
        {"Hello\r\nAREA:GENERAL\n\nWorld\r\x8d\r", 0xAD84A25F},
        {"AREA:X\rAREA\rAREA:Y\r", 0x2A9B901C},
        {"Text\rAREA", 0x82641655},
        {std::string("Cut\rhere\0AREA:Z\rmore", 20), 0x8CB6AB9A},
        {"\r\r\x01Only kludges\r", 0x356E8FCD},
        {long_text, 0xDBE9562F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(message_print(x, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(c.text.data()),
                                                                 c.text.size())),
                  c.print);
    }
}

TEST_F(ImportRecord, ARunStoppedInsideAnEntryLosesOnlyThatEntry) {
    const std::string whole = HEADER + entry_bytes(3, IMPORT_AHEAD, 10, 77) + entry_bytes(3, IMPORT_STORED, 11, 77);
    dir.write("pnt/HUB1.IMP", whole + entry_bytes(3, IMPORT_AHEAD, 11, 88).substr(0, 5));
    read_import_record();
    EXPECT_TRUE(was_imported(3, 11, 77));
    EXPECT_FALSE(was_imported(4, 11, 77));

    ASSERT_TRUE(record_store_ahead(3, 11, 88));
    EXPECT_EQ(record(), whole + entry_bytes(3, IMPORT_AHEAD, 11, 88)) << "the cut entry is replaced";
    ASSERT_TRUE(record_stored(3, 12, 88));
    EXPECT_TRUE(was_imported(3, 12, 88));
}

// A "stored" entry goes into the file with the next entry, or when the run
// ends: the file always ends with a whole entry, and always holds the "about
// to store" entry of a message before the message is stored.
TEST_F(ImportRecord, TheStoredEntryGoesOutWithTheNextOne) {
    read_import_record();
    const std::string ahead1 = entry_bytes(3, IMPORT_AHEAD, 10, 77), stored1 = entry_bytes(3, IMPORT_STORED, 11, 77);
    const std::string ahead2 = entry_bytes(4, IMPORT_AHEAD, 5, 88), stored2 = entry_bytes(4, IMPORT_STORED, 6, 88);
    ASSERT_TRUE(record_store_ahead(3, 10, 77));
    ASSERT_TRUE(record_stored(3, 11, 77));
    EXPECT_EQ(record(), HEADER + ahead1);
    EXPECT_TRUE(import_record_holds(3, 77));
    ASSERT_TRUE(record_store_ahead(4, 5, 88));
    EXPECT_EQ(record(), HEADER + ahead1 + stored1 + ahead2);
    ASSERT_TRUE(record_stored(4, 6, 88));
    close_import_record();
    EXPECT_EQ(record(), HEADER + ahead1 + stored1 + ahead2 + stored2);
}

TEST_F(ImportRecord, SavedPointersDropWhatTheyPass) {
    struct compact_case {
        const char* what;
        std::uint32_t pointer3;
        std::string left;  // the file afterwards ("" for none)
    };
    const compact_case cases[] = {
        {"the pointer below both", 10, HEADER + entry_bytes(3, IMPORT_KEPT, 11, 1) + entry_bytes(3, IMPORT_KEPT, 12, 2)},
        {"the pointer between them", 11, HEADER + entry_bytes(3, IMPORT_KEPT, 12, 2)},
        {"the pointer past both: no file", 12, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("pnt/HUB1.IMP", HEADER + entry_bytes(3, IMPORT_AHEAD, 10, 1) + entry_bytes(3, IMPORT_STORED, 11, 1) +
                                      entry_bytes(3, IMPORT_AHEAD, 11, 2) + entry_bytes(3, IMPORT_STORED, 12, 2));
        read_import_record();
        lasts[3] = c.pointer3;
        EXPECT_TRUE(compact_import_record());
        EXPECT_EQ(record(), c.left);
        EXPECT_EQ(dir.exists("pnt/HUB1.IMP"), !c.left.empty());
        EXPECT_FALSE(dir.exists("pnt/HUB1.IM$"));
    }
}

// An "about to store" entry without its "stored" one is kept until an
// export has looked at the area, whatever the pointers.
TEST_F(ImportRecord, AnUnsettledEntryOutlivesTheSave) {
    const std::string ahead = entry_bytes(5, IMPORT_AHEAD, 40, 9);
    dir.write("pnt/HUB1.IMP", HEADER + ahead);
    read_import_record();
    lasts[5] = 1000;
    EXPECT_TRUE(compact_import_record());
    EXPECT_EQ(record(), HEADER + ahead);
}

// A file not of this program is reported and started anew; a header cut
// short (a run stopped as it made the file) is started anew silently.
TEST_F(ImportRecord, AFileWithoutItsHeaderIsStartedAnew) {
    for (const std::string& bytes : {std::string("something else entirely"), HEADER.substr(0, 5)}) {
        SCOPED_TRACE(bytes);
        dir.write("vesk.log", "");
        log_close();
        ASSERT_TRUE(log_open(dir.path("vesk.log")));
        dir.write("pnt/HUB1.IMP", bytes);
        read_import_record();
        EXPECT_EQ(dir.read("vesk.log").find("is damaged; started anew") != std::string::npos, bytes.size() > 8);
        ASSERT_TRUE(record_store_ahead(1, 2, 3));
        EXPECT_EQ(record(), HEADER + entry_bytes(1, IMPORT_AHEAD, 2, 3));
    }
}

// A message is the record's only when it is the message the record stored:
// its fingerprint decides, wherever the message now is. A matched entry
// takes the message's number, so that the saved pointer drops it.
TEST_F(ImportRecord, AnEntryNamesItsMessageNotItsNumber) {
    struct match_case {
        const char* what;
        std::uint16_t conf;
        std::uint32_t uid, print;
        bool imported;
    };
    const match_case cases[] = {
        {"the stored message in its place", 3, 20, 5, true},
        {"another message at its number (deleted, number taken again)", 3, 20, 6, false},
        {"the stored message renumbered", 3, 12, 5, true},
        {"the same message in another conference", 4, 20, 5, false},
    };
    const std::string other = entry_bytes(3, IMPORT_KEPT, 30, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("pnt/HUB1.IMP", HEADER + entry_bytes(3, IMPORT_KEPT, 20, 5) + other);
        read_import_record();
        EXPECT_EQ(was_imported(c.conf, c.uid, c.print), c.imported);
        // The pointer passes the message asked about: the entry goes, also
        // the renumbered one, which now has the message's number.
        lasts[3] = c.uid;
        ASSERT_TRUE(compact_import_record());
        EXPECT_EQ(record(), HEADER + other);
    }
}

// A stopped run's "about to store" entry matches its message wherever that
// is; once an export has seen every message above the pointer without it,
// it goes.
TEST_F(ImportRecord, AStoreAheadIsSettledByTheExport) {
    dir.write("pnt/HUB1.IMP", HEADER + entry_bytes(5, IMPORT_AHEAD, 40, 9) + entry_bytes(5, IMPORT_AHEAD, 41, 8));
    read_import_record();
    EXPECT_TRUE(was_imported(5, 44, 9));
    export_saw_all(5);
    lasts[5] = 43;
    ASSERT_TRUE(compact_import_record());
    EXPECT_EQ(record(), HEADER + entry_bytes(5, IMPORT_KEPT, 44, 9));
}

// Entries stay with their areas when AREA.DAT gives them other numbers; an
// entry of an area no longer there goes, one whose area is not known (a
// file of version 1) stays where it is.
TEST_F(ImportRecord, EntriesFollowTheirAreas) {
    const std::string v1 = std::string("VIMP") + std::string("\x01\x00\x0c\x00", 4) +
                           entry_bytes(7, IMPORT_KEPT, 3, 33).substr(0, 12);
    dir.write("pnt/HUB1.IMP", v1);
    read_import_record();
    EXPECT_TRUE(was_imported(7, 3, 33));
    dir.write("pnt/HUB1.IMP", HEADER + entry_bytes(1, IMPORT_KEPT, 10, 1, 0xA) + entry_bytes(2, IMPORT_KEPT, 11, 2, 0xB) +
                                  entry_bytes(3, IMPORT_KEPT, 12, 3, 0xC));
    read_import_record();
    std::vector<std::uint32_t> now(1000, 0);
    now[1] = 0xD;  // an area put in front
    now[2] = 0xA;
    now[3] = 0xB;  // 0xC is gone
    place_import_entries(now);
    EXPECT_TRUE(was_imported(2, 10, 1));
    EXPECT_TRUE(was_imported(3, 11, 2));
    EXPECT_FALSE(was_imported(1, 10, 1));
    EXPECT_FALSE(was_imported(3, 12, 3));
}

}  // namespace
