// The hub's own files: DOOR.ID and CONTROL.DAT read from any bytes, and
// kept beside the pointer file by the import.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/control_dat.h"
#include "exchange/door_id.h"
#include "exchange/hub_files.h"
#include "platform/dos_fault.h"
#include "support/harness.h"
#include "support/pointer_dir.h"

namespace {

// The result is a view, not a copy. Where a temporary string is passed, it lives until the full
// expression ends, which covers the parse call and nothing after it.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The separator is left out for as long as the result is empty, so empty strings at the front of
// the list leave no trace: "" and "a" give just "a".
std::string joined(const std::vector<std::string>& v, const char* sep) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : sep) + s;
    return out;
}

// A record as one line, so that a case shows all of it beside what it
// should be.
std::string summary(const door_id& d) {
    // A flag adds its word only when it is set, so an expected text without the word also checks
    // that the flag is off. A refused control name shows its reason beside the name used in its
    // place.
    return "name=" + d.control_name + (d.control_name_given ? " given" : "") +
           (d.control_name_refused.empty() ? "" : " refused(" + d.control_name_refused + ")") +
           " door=" + d.door + " version=" + d.version + " system=" + d.system +
           " types=" + joined(d.control_types, ",") + (d.receipt ? " receipt" : "") +
           (d.mixed_case ? " mixed" : "") + (d.fido_tag ? " fidotag" : "") + (d.cut ? " cut" : "") +
           " notes=" + joined(d.notes, "|");
}

// A count or index that could not be read shows as "-", which keeps it apart from a real 0.
// Conferences appear in the order the parser stored them.
std::string summary(const control_dat& c) {
    std::string confs;
    for (const auto& k : c.conferences) confs += (confs.empty() ? "" : ",") + std::to_string(k.number) + "=" + k.name;
    return c.bbs_name + "/" + c.city + "/" + c.phone + "/" + c.sysop + " id=" + c.serial + "," + c.bbs_id +
           " date=" + c.date + " user=" + c.user_name +
           " count=" + (c.message_count ? std::to_string(*c.message_count) : "-") +
           " index=" + (c.highest_index ? std::to_string(*c.highest_index) : "-") + " confs=" + confs +
           " files=" + c.hello + "/" + c.news + "/" + c.goodbye + (c.cut ? " cut" : "") +
           " notes=" + joined(c.notes, "|");
}

// Serves both as parser input and as the file the import must keep byte for byte. RECEIPT stands
// without a value here and counts as set.
const std::string synchronet_door_id =
    "DOOR = SYNCHRONET\r\nVERSION = 3.19\r\nSYSTEM = Synchronet BBS Software\r\nCONTROLNAME = SBBS\r\n"
    "CONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\nCONTROLTYPE = YOURS\r\nCONTROLTYPE = RESET\r\nRECEIPT\r\n"
    "MIXEDCASE = YES\r\n";

TEST(DoorId, ReadsEveryWriterAndRefusesWhatCannotBeAName) {
    struct door_case {
        const char* what;
        std::string file;
        std::string want;
    };
    // The literals are split after \x1A and \x01 because a hex escape takes in every hex digit
    // that follows, and the next letter is one. The name with a NUL gets its length, 21, since a
    // plain literal would end at the NUL. Of two control names the last decides alone: the 9 X are
    // refused, but HUBCTL after them leaves neither a refusal nor a note. A bare MIXEDCASE is
    // taken as NO with a note, unlike a bare RECEIPT.
    const door_case cases[] = {
        {"a hub's file", synchronet_door_id,
         "name=SBBS given door=SYNCHRONET version=3.19 system=Synchronet BBS Software types=ADD,DROP,YOURS,RESET "
         "receipt mixed notes="},
        {"no file content: the defaults", "", "name=SBBS door= version= system= types= notes="},
        {"LF, keys in any case, no blanks, flags off, text after Ctrl-Z unread",
         "door=QMAIL\ncontrolname=QMAIL\nMixedCase=no\nreceipt = NO\nfidotag = yes\ncontroltype = add\n"
         "ControlType=ADD\n\x1A" "CONTROLNAME = LATER\n",
         "name=QMAIL given door=QMAIL version= system= types=ADD fidotag notes="},
        {"CR line ends, blanks and tabs around", "  DOOR\t=\tX\rCONTROLNAME =  CTRL  \r\rMIXEDCASE=YES",
         "name=CTRL given door=X version= system= types= mixed notes="},
        {"a control name of 200 characters", "CONTROLNAME = " + std::string(200, 'N') + "\r\nMIXEDCASE = YES\r\n",
         "name=SBBS refused(200 characters, more than 8) door= version= system= types= mixed "
         "notes=CONTROLNAME refused (200 characters, more than 8), SBBS used instead"},
        {"a control name with a control byte", std::string("CONTROLNAME = SB\0BS\r\n", 21),
         "name=SBBS refused(it holds control bytes) door= version= system= types= "
         "notes=CONTROLNAME refused (it holds control bytes), SBBS used instead"},
        {"an empty control name", "CONTROLNAME =\r\n",
         "name=SBBS refused(empty) door= version= system= types= notes=CONTROLNAME refused (empty), SBBS used instead"},
        {"the last control name decides", "CONTROLNAME = " + std::string(9, 'X') + "\nCONTROLNAME = HUBCTL\n",
         "name=HUBCTL given door= version= system= types= notes="},
        {"flags that are neither yes nor no", "MIXEDCASE = MAYBE\nMIXEDCASE\nRECEIPT = 1\n",
         "name=SBBS door= version= system= types= notes=line 1: MIXEDCASE is neither YES nor NO, taken as NO|"
         "line 2: MIXEDCASE is neither YES nor NO, taken as NO|line 3: RECEIPT is neither YES nor NO, taken as NO"},
        {"long and dirty values", "VERSION = " + std::string(70, 'v') + "\nSYSTEM = a\x01" "b\x7f" "c\nWHATEVER = 1\n",
         "name=SBBS door= version=" + std::string(64, 'v') + " system=a b c types= notes=line 1: VERSION cut to 64 "
         "characters|line 2: control bytes in SYSTEM made blanks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const door_id d = parse_door_id(bytes_of(c.file));
        // Parsed bytes count as a file that is there, even when there are none; the hub without a
        // kept file, further down, is the one that is not present.
        EXPECT_TRUE(d.present);
        EXPECT_EQ(summary(d), c.want);
    }
}

TEST(DoorId, HugeFilesAreBounded) {
    std::string types;
    // These lines come to more than 100,000 bytes, well past the 16384 that are read, so both the
    // limit on values and the limit on bytes are met.
    for (int i = 0; i < 5000; ++i) types += "CONTROLTYPE = T" + std::to_string(i) + "\r\n";
    door_id d = parse_door_id(bytes_of("CONTROLNAME = HUB\r\n" + types));
    EXPECT_TRUE(d.cut);
    EXPECT_EQ(d.control_name, "HUB");
    EXPECT_EQ(d.control_types.size(), CONTROL_TYPES_MAX);
    EXPECT_EQ(joined(d.notes, "|"),
              "line 34: more than 32 CONTROLTYPE values, the rest passed over|"
              "larger than 16384 bytes, the rest not read");
}

const std::string synchronet_control_dat =
    "Vertrauen\r\nRiverside, CA\r\n000-000-0000\r\nDigital Man, Sysop\r\n0000,VERT\r\n01-01-2026,09:47:00\r\n"
    "NODE1\r\n\r\n0\r\n42\r\n2\r\n0\r\nE-mail\r\n2001\r\nDOVE-General\r\n2002\r\nDOVE-Sysops\r\n"
    "HELLO\r\nBBSNEWS\r\nGOODBYE\r\n";

// Odd input never fails the parse: what can be read is returned, and what was refused, cut or
// passed over is told in notes that name the line.
TEST(ControlDat, ReadsEveryWriterAndSaysWhatIsOdd) {
    struct control_case {
        const char* what;
        std::string file;
        std::string want;
    };
    const control_case cases[] = {
        {"a hub's file", synchronet_control_dat,
         "Vertrauen/Riverside, CA/000-000-0000/Digital Man, Sysop id=0000,VERT date=01-01-2026,09:47:00 user=NODE1 "
         "count=42 index=2 confs=0=E-mail,2001=DOVE-General,2002=DOVE-Sysops files=HELLO/BBSNEWS/GOODBYE notes="},
        {"LF only, no file names at the end", "B\nC\nP\nS\n1,HUB\nD\nME\n\n0\n0\n1\n0\nMail\n7\nSeven\n",
         "B/C/P/S id=1,HUB date=D user=ME count=0 index=1 confs=0=Mail,7=Seven files=// notes="},
        {"CR only, Ctrl-Z ends it", "B\rC\rP\rS\r1,HUB\rD\rME\r\r0\r3\r0\r5\rFive\rH\rN\rG\r\x1Ajunk\r",
         "B/C/P/S id=1,HUB date=D user=ME count=3 index=0 confs=5=Five files=H/N/G notes="},
        {"no line 5", "B\r\nC\r\nP\r\nS\r\n", "B/C/P/S id=, date= user= count=- index=- confs= files=// "
                                              "notes=no line 5 (serial number and BBS ID)"},
        {"line 5 without a comma",
         "B\nC\nP\nS\n0000 HUB\nD\nME\n", "B/C/P/S id=0000 HUB, date=D user=ME count=- index=- confs= files=// "
                                        "notes=line 5 holds no BBS ID"},
        {"a BBS ID too long to be one", "B\nC\nP\nS\n0,ABCDEFGHI\n",
         "B/C/P/S id=0, date= user= count=- index=- confs= files=// "
         "notes=line 5: a BBS ID of 9 characters, more than 8, refused"},
        {"a count that promises more pairs than there are",
         "B\nC\nP\nS\n0,H\nD\nU\n\n0\n5\n9\n0\nMail\n1\nOne\nHELLO\nNEWS\nGOODBYE\n",
         "B/C/P/S id=0,H date=D user=U count=5 index=9 confs=0=Mail,1=One files=HELLO/NEWS/GOODBYE "
         "notes=line 11 promises 10 conferences, the file lists 2"},
        {"a last number without its name", "B\nC\nP\nS\n0,H\nD\nU\n\n0\n5\n1\n0\nMail\n1\n",
         "B/C/P/S id=0,H date=D user=U count=5 index=1 confs=0=Mail files=1// "
         "notes=line 11 promises 2 conferences, the file lists 1"},
        {"absurd numbers", "B\nC\nP\nS\n0,H\nD\nU\n\n0\n-7\n-1\n0\nMail\n70000\nBig\n-3\nNegative\n4\nFour\n"
                           "4\nFour again\n12abc\nNo number\n",
         "B/C/P/S id=0,H date=D user=U count=- index=- confs=0=Mail,4=Four files=12abc/No number/ "
         "notes=line 10: the message count is no number|line 11: the highest conference index is no number from 0 "
         "to 65535; the list is read while its lines are numbers|2 conference numbers outside 0-65535 passed over, "
         "the first on line 14|1 conference numbers listed again passed over, the first on line 20"},
        {"an index past 65535", "B\nC\nP\nS\n0,H\nD\nU\n\n0\n1\n65536\n3\nThree\n",
         "B/C/P/S id=0,H date=D user=U count=1 index=- confs=3=Three files=// notes=line 11: the highest conference "
         "index is no number from 0 to 65535; the list is read while its lines are numbers"},
        {"NULs and control bytes, a user name past 25",
         std::string("B\0B\nC\nP\nS\n0,H\nD\n", 16) + std::string(30, 'U') + "\n\n0\n1\n0\n0\nMa\x1bil\n",
         "B B/C/P/S id=0,H date=D user=" + std::string(25, 'U') + " count=1 index=0 confs=0=Ma il files=// "
         "notes=control bytes made blanks on 2 lines, the first on line 1|1 values cut to their room, the first on "
         "line 7"},
        {"an empty file", "", "/// id=, date= user= count=- index=- confs= files=// "
                              "notes=no line 5 (serial number and BBS ID)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes belong to the case, which outlives the parse.
        const control_dat d = parse_control_dat(bytes_of(c.file));
        EXPECT_TRUE(d.present);
        EXPECT_EQ(summary(d), c.want);
    }
}

TEST(ControlDat, LargeListsAndHugeFilesAreBounded) {
    // Eleven lines, the last of which promises the 10,000 conferences numbered 0 to 9999 that the
    // loop below writes.
    std::string head = "B\r\nC\r\nP\r\nS\r\n0,H\r\nD\r\nU\r\n\r\n0\r\n0\r\n9999\r\n";
    std::string list;
    for (int i = 0; i < 10000; ++i) list += std::to_string(i) + "\r\nConference " + std::to_string(i) + "\r\n";
    control_dat d = parse_control_dat(bytes_of(head + list + "HELLO\r\nNEWS\r\nGOODBYE\r\n"));
    // Fatal, because back() on an empty list is undefined.
    ASSERT_EQ(d.conferences.size(), 10000u);
    EXPECT_EQ(d.conferences.back().number, 9999);
    EXPECT_EQ(d.conferences.back().name, "Conference 9999");
    EXPECT_EQ(d.goodbye, "GOODBYE");
    EXPECT_TRUE(d.notes.empty()) << joined(d.notes, "|");

    // A file past the cap is read up to it, and odd lines by the thousand
    // give one note of each kind.
    head.replace(head.find("9999"), 4, "-1");
    std::string huge = head;
    while (huge.size() <= CONTROL_DAT_MAX_BYTES) huge += "7\r\nSeven\r\n";
    d = parse_control_dat(bytes_of(huge));
    EXPECT_TRUE(d.cut);
    // The first 7 is kept and each later one is passed over as listed again.
    ASSERT_EQ(d.conferences.size(), 1u);
    // Fatal, because the checks below index the three notes.
    ASSERT_EQ(d.notes.size(), 3u) << joined(d.notes, "|");
    EXPECT_EQ(d.notes[0], "line 11: the highest conference index is no number from 0 to 65535; the list is read while "
                          "its lines are numbers");
    EXPECT_NE(d.notes[1].find(" conference numbers listed again passed over, the first on line 14"), std::string::npos);
    EXPECT_EQ(d.notes[2], "larger than 1048576 bytes, the rest not read");
}

// The import's keeping, in a POINTERDIR of its own.
class HubFiles : public pointer_dir_test {
protected:
    // The base class goes first, since dir and cfg come from it. The temp directory plays the
    // unpacked packet: the tests put the hub's files there and keep_hub_files picks them up.
    void SetUp() override {
        pointer_dir_test::SetUp();
        dir.make_dir("temp");
        cfg.tempdir = dir.path("temp");
    }
    void TearDown() override {
        pointer_dir_test::TearDown();
        // A failure armed by one test but not used up must not reach the next one.
        dos_fault_clear();
    }
};

TEST_F(HubFiles, KeptPerHubReplacedWholeAndLeftAloneWithoutNewOnes) {
    // Found in any case; kept byte for byte.
    dir.write("temp/Door.Id", synchronet_door_id);
    dir.write("temp/control.DAT", synchronet_control_dat);
    keep_hub_files();
    // The kept copies are named after the BBS ID in the run, with .CTL for CONTROL.DAT and .DID
    // for DOOR.ID. The whole listing is compared, so a leftover file would show.
    EXPECT_EQ(dir.list("pnt"), (std::vector<std::string>{"HUB1.CTL", "HUB1.DID"}));
    EXPECT_EQ(dir.read("pnt/HUB1.DID"), synchronet_door_id);
    EXPECT_EQ(kept_control_dat_name(), cfg.pointerdir + "HUB1.CTL");
    EXPECT_TRUE(load_door_id().mixed_case);
    EXPECT_EQ(load_control_dat().user_name, "NODE1");
    // Files with nothing odd in them are kept without a line in the log.
    EXPECT_EQ(dir.read("vesk.log"), "");

    // A packet without them leaves the kept ones; another hub has none.
    std::remove(dir.path("temp/Door.Id").c_str());
    std::remove(dir.path("temp/control.DAT").c_str());
    keep_hub_files();
    EXPECT_EQ(dir.read("pnt/HUB1.CTL"), synchronet_control_dat);
    // The loaders build the name from run.bbsid at each call, so changing it is enough to look for
    // another hub's files.
    run.bbsid = "HUB2";
    EXPECT_FALSE(load_door_id().present);
    // Without a kept DOOR.ID the control name still has its default, so callers need no case of
    // their own for a missing file.
    EXPECT_EQ(load_door_id().control_name, "SBBS");
    EXPECT_FALSE(load_control_dat().present);

    // A rename that fails is reported; the old copy stays, no temporary.
    run.bbsid = "HUB1";
    dir.write("temp/DOOR.ID", "CONTROLNAME = " + std::string(200, 'N') + "\r\n");
    // The rename is the step that puts a new copy in place of the old one. Failing it with ENOSPC
    // shows that the old copy is not touched before that, and gives the system's text at the end
    // of the first log line below.
    dos_fault_arm(DOS_FAULT_RENAME, 1, ENOSPC);
    keep_hub_files();
    EXPECT_EQ(dir.read("pnt/HUB1.DID"), synchronet_door_id);
    EXPECT_EQ(dir.list("pnt"), (std::vector<std::string>{"HUB1.CTL", "HUB1.DID"}));
    // The second line comes from the packet's new file, not from the kept copy: its 200-character
    // name is reported even though keeping it failed.
    EXPECT_TRUE(same_lines({"Error keeping the packet's DOOR.ID as " + cfg.pointerdir + "HUB1.DID: No space left on "
                            "device",
                            "The packet's DOOR.ID: CONTROLNAME refused (200 characters, more than 8), SBBS used "
                            "instead"},
                           crlf_lines(dir.read("vesk.log"))));
}

TEST_F(HubFiles, AFileLargerThanItsCapIsKeptUpToIt) {
    // The 100 bytes past the cap must not reach the copy. The content is one long line without a
    // key, which adds no note, so the log holds only the line about the size.
    dir.write("temp/DOOR.ID", std::string(DOOR_ID_MAX_BYTES + 100, 'x'));
    keep_hub_files();
    EXPECT_EQ(dir.read("pnt/HUB1.DID").size(), DOOR_ID_MAX_BYTES);
    EXPECT_TRUE(same_lines({"The packet's DOOR.ID is larger than 16384 bytes: only the first are kept"},
                           crlf_lines(dir.read("vesk.log"))));
}

}  // namespace
