// The configuration text parser, on strings: line rules, keywords, lists,
// numbers, addresses and the required settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/config.h"

namespace {

// The settings every case needs, so that check_params passes unless a case
// takes one away.
const std::string required =
    "; SYSTEM\n"
    "SYSOPNAME=Joe Sysop\n"
    "HOSTSYSOP=Hub Sysop\n"
    "QWKDIR=D:\\QWK\n"
    "REPDIR=D:\\REP\n"
    "POINTERDIR=D:\\PNT\n"
    "EXTRACT=vesk-unzip\n"
    "COMPRESS=zip -j -q\n"
    "MAXDIR=D:\\MAX\n";

// Everything one parse produced, the settings and what the hooks heard, so a check can look at
// both after the parser is done.
struct parsed {
    config c;
    std::string maxdir;
    std::vector<std::string> looked_up;  // names given to rd_idx, with the MAXDIR seen then
    std::vector<std::string> notices;
};

// Areas of a pretend index: names compared exactly here (the real lookup is
// tested with the area files).
parsed parse(const std::string& text, const std::map<std::string, int>& areas = {}) {
    parsed p;
    config_hooks hooks;
    // Notes the name together with the MAXDIR known at that moment, which lets a test prove the
    // order of the two. An unknown name gives -1, the answer the real rd_idx gives too.
    hooks.rd_idx = [&](const std::string& name) {
        p.looked_up.push_back(name + "@" + p.maxdir);
        auto it = areas.find(name);
        return it == areas.end() ? -1 : it->second;
    };
    hooks.notice = [&](const std::string& text) { p.notices.push_back(text); };
    // The hooks refer to p, and p.maxdir is also the parser's output, so the lookup sees it while
    // parsing is under way. Hooks for watching stay unset here; the parser has to work without
    // them.
    parse_config_text(text, p.c, p.maxdir, hooks);
    return p;
}

// One text parsed by itself and the check run on its result. The name is shown when the check
// fails.
struct line_case {
    const char* name;
    std::string text;
    std::function<void(const parsed&)> check;
};

TEST(ConfigLines, LineRules) {
    // An unknown keyword is dropped together with its =, and the rest is read as if a line began
    // there: XYZ=QWKDIR=D:\Q sets QWKDIR. DUPECONF is a known keyword and takes the whole rest as
    // its value, so the same text behind it sets nothing. An empty value normally empties a
    // setting, but an empty TEMPDIR falls back to $temp$.
    const line_case cases[] = {
        {"keywords need capitals", "maxdir=D:\\MAX\n", [](const parsed& p) { EXPECT_EQ(p.maxdir, ""); }},
        {"no blank before the =", "QWKDIR =D:\\QWK\n", [](const parsed& p) { EXPECT_EQ(p.c.qwkdir, ""); }},
        {"leading blanks are skipped", "   QWKDIR=D:\\QWK\n", [](const parsed& p) { EXPECT_EQ(p.c.qwkdir, "D:\\QWK\\"); }},
        {"a leading tab is not", "\tQWKDIR=D:\\QWK\n", [](const parsed& p) { EXPECT_EQ(p.c.qwkdir, ""); }},
        {"values keep their blanks", "SYSOPNAME=  Joe Sysop \n",
         [](const parsed& p) { EXPECT_EQ(p.c.sysopname, "  Joe Sysop "); }},
        {"a comment line is skipped whole", ";QWKDIR=D:\\QWK\n", [](const parsed& p) { EXPECT_EQ(p.c.qwkdir, ""); }},
        {"an unknown keyword is read again after its =", "XYZ=QWKDIR=D:\\Q\n",
         [](const parsed& p) { EXPECT_EQ(p.c.qwkdir, "D:\\Q\\"); }},
        {"... also as a comment", "XYZ=;QWKDIR=D:\\Q\n", [](const parsed& p) { EXPECT_EQ(p.c.qwkdir, ""); }},
        {"a known keyword reads its whole line", "DUPECONF=QWKDIR=D:\\Q\n",
         [](const parsed& p) { EXPECT_EQ(p.c.qwkdir, ""); }},
        {"a line without = has no effect, not even a keyword", "QWKDIR\nREPDIR=R\n",
         [](const parsed& p) {
             // The search for = has to stop at the line end. If it ran on, QWKDIR would take the =
             // of the next line and REPDIR would be lost.
             EXPECT_EQ(p.c.qwkdir, "");
             EXPECT_EQ(p.c.repdir, "R\\");
         }},
        {"the last line wins, also without a line end", "HOSTSYSOP=A\nHOSTSYSOP=B",
         [](const parsed& p) { EXPECT_EQ(p.c.hostsysop, "B"); }},
        {"an empty value empties the setting", "HOSTSYSOP=A\nHOSTSYSOP=\n",
         [](const parsed& p) { EXPECT_EQ(p.c.hostsysop, ""); }},
        {"TEMPDIR defaults and gets no separator", "TEMPDIR=\n", [](const parsed& p) { EXPECT_EQ(p.c.tempdir, "$temp$"); }},
        {"TEMPDIR as written", "TEMPDIR=D:\\WORK\n", [](const parsed& p) { EXPECT_EQ(p.c.tempdir, "D:\\WORK"); }},
        {"directories get the separator they use", "QWKDIR=/srv/qwk\nREPDIR=D:\\REP\\\nPOINTERDIR=/p/\nCRCDIR=\n",
         [](const parsed& p) {
             // The separator added follows the path: a slash for /srv/qwk, none where one already
             // stands at the end. An empty directory stays empty, so it can still be recognised as
             // not set.
             EXPECT_EQ(p.c.qwkdir, "/srv/qwk/");
             EXPECT_EQ(p.c.repdir, "D:\\REP\\");
             EXPECT_EQ(p.c.pointerdir, "/p/");
             EXPECT_EQ(p.c.crcdir, "");
         }},
        {"LOGDIR is a file name", "LOGDIR=D:\\LOG\\VESK.LOG\n",
         [](const parsed& p) { EXPECT_EQ(p.c.logdir, "D:\\LOG\\VESK.LOG"); }},
        {"the last MAXDIR line, before or after the others", "MAXDIR=/a\nCONFERENCE=1,Gen,0\nMAXDIR=/max\n",
         [](const parsed& p) {
             // The CONFERENCE line stands between two MAXDIR lines, yet its lookup already sees
             // the last one. The final MAXDIR must therefore be settled before an area name is
             // looked up, or the name would be sought in the index of /a.
             EXPECT_EQ(p.maxdir, "/max/");
             ASSERT_EQ(p.looked_up.size(), 1u);
             EXPECT_EQ(p.looked_up[0], "Gen@/max/");
         }},
        {"values are cut to their capacities",
         "SYSOPNAME=" + std::string(30, 's') + "\nQWKDIR=" + std::string(90, 'q') + "\nMAXDIR=" + std::string(70, 'm') +
             "\nEXTRACT=" + std::string(130, 'e') + "\nYOURTAG1=" + std::string(80, 't') + "\nLOGDIR=" +
             std::string(85, 'l') + "\n",
         [](const parsed& p) {
             // Directories are cut one short to leave room for the separator: 90 characters become
             // 78 and a backslash, 79 in all, and MAXDIR's 70 become 62 and a backslash, 63 in
             // all. The other values are cut without such a reserve.
             EXPECT_EQ(p.c.sysopname, std::string(25, 's'));
             EXPECT_EQ(p.c.qwkdir, std::string(78, 'q') + "\\");
             EXPECT_EQ(p.maxdir, std::string(62, 'm') + "\\");
             EXPECT_EQ(p.c.extract, std::string(127, 'e'));
             EXPECT_EQ(p.c.yourtag[0], std::string(69, 't'));
             EXPECT_EQ(p.c.logdir, std::string(79, 'l'));
         }},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parse(c.text));
    }
}

TEST(ConfigLines, FlagsTagsNamesAndSeenBy) {
    // The tag and origin keywords of one number write the same slot, so the later line wins
    // whichever keyword it uses. Slots are numbered from 1 to 9 in the file and from 0 to 8 in the
    // arrays. A switch line can also be taken back: FIDO_TAGS=N after Y restores 0xFE.
    const line_case cases[] = {
        {"APPEND=Yes is off", "APPEND=Yes\n", [](const parsed& p) { EXPECT_FALSE(p.c.append); }},
        {"APPEND=y is on", "APPEND=y\n", [](const parsed& p) { EXPECT_TRUE(p.c.append); }},
        {"FIDO_TAGS=Y gives *", "FIDO_TAGS=Y\n", [](const parsed& p) { EXPECT_EQ(p.c.fido_mark, '*'); }},
        {"FIDO_TAGS otherwise 0xFE", "FIDO_TAGS=Y\nFIDO_TAGS=N\n", [](const parsed& p) { EXPECT_EQ(p.c.fido_mark, 0xFE); }},
        {"YOURTAG3 then YOURORGIN3", "YOURTAG3=tag\nYOURORGIN3=origin\n",
         [](const parsed& p) { EXPECT_EQ(p.c.yourtag[2], "origin"); }},
        {"YOURORGIN3 then YOURTAG3", "YOURORGIN3=origin\nYOURTAG3=tag\n",
         [](const parsed& p) { EXPECT_EQ(p.c.yourtag[2], "tag"); }},
        {"HOSTORGIN9 fills host slot 9 only", "HOSTORGIN9=h\nYOURTAG0=x\nHOSTTAG10=y\n",
         [](const parsed& p) {
             // HOSTORGIN9 lands at index 8 of the host's array and leaves yours alone. The numbers
             // 0 and 10 name no slot, and HOSTTAG10 must not be taken for HOSTTAG1, which the loop
             // over the lower slots would show.
             EXPECT_EQ(p.c.hosttag[8], "h");
             EXPECT_EQ(p.c.yourtag[8], "");
             for (int i = 0; i < 8; ++i) EXPECT_EQ(p.c.hosttag[i], "");
         }},
        {"ALIAS in capitals", "ALIAS=Joe Local,net name\n",
         [](const parsed& p) {
             // The two vectors run in parallel: the same index in both makes one alias. Both names
             // are turned to capitals.
             ASSERT_EQ(p.c.alias_local.size(), 1u);
             EXPECT_EQ(p.c.alias_local[0], "JOE LOCAL");
             EXPECT_EQ(p.c.alias_net[0], "NET NAME");
         }},
        {"ALIAS without its second name ends at its line", "ALIAS=lonely\nHOSTSYSOP=H\n",
         [](const parsed& p) {
             // With no comma the alias is dropped whole; keeping half of it would put the two
             // vectors out of step. The search for the second name must not run into the HOSTSYSOP
             // line.
             EXPECT_TRUE(p.c.alias_local.empty());
             EXPECT_EQ(p.c.hostsysop, "H");
         }},
        {"TCAN in capitals, cut to 27", "TCAN=bad guy\nTCAN=" + std::string(30, 'x') + "\n",
         [](const parsed& p) {
             ASSERT_EQ(p.c.tcan_names.size(), 2u);
             EXPECT_EQ(p.c.tcan_names[0], "BAD GUY");
             EXPECT_EQ(p.c.tcan_names[1], std::string(27, 'X'));
         }},
        {"ADD_SEENBY with a value", "ADD_SEENBY=1/2 3/4\n",
         [](const parsed& p) {
             EXPECT_TRUE(p.c.add_seenby);
             // The line is stored ready for use, with its SEEN-BY: prefix and a closing carriage
             // return, no line feed.
             EXPECT_EQ(p.c.seenby_line, "SEEN-BY: 1/2 3/4\r");
         }},
        {"ADD_SEENBY empty still switches it on", "ADD_SEENBY=\n",
         [](const parsed& p) {
             EXPECT_TRUE(p.c.add_seenby);
             EXPECT_EQ(p.c.seenby_line, "SEEN-BY: \r");
         }},
        {"no ADD_SEENBY, no line", "",
         [](const parsed& p) {
             EXPECT_FALSE(p.c.add_seenby);
             EXPECT_EQ(p.c.seenby_line, "");
         }},
        {"MSG_ADDR", "MSG_ADDR=1:234/56.7@fidonet\n",
         [](const parsed& p) {
             // The text from the @ on belongs to none of the four parts and is left out.
             EXPECT_EQ(p.c.msg_addr.zone, 1);
             EXPECT_EQ(p.c.msg_addr.net, 234);
             EXPECT_EQ(p.c.msg_addr.node, 56);
             EXPECT_EQ(p.c.msg_addr.point, 7);
         }},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parse(c.text));
    }
}

// CRCKEEP: the window kept within its range, a value outside it told.
TEST(ConfigLines, CrckeepWithinItsRange) {
    // 3000 is both the default and the lower limit, 100000 the upper. 2999 is raised to 3000 and
    // 250000 lowered to 100000, each with a notice, while the limit 100000 itself passes in
    // silence. A word in place of a number ends at the lower limit and is told as well.
    const struct {
        std::string text;
        std::size_t keep;
        bool told;
    } cases[] = {
        {"", 3000, false},
        {"CRCKEEP=20000\n", 20000, false},
        {"CRCKEEP=100000\n", 100000, false},
        {"CRCKEEP=2999\n", 3000, true},
        {"CRCKEEP=250000\n", 100000, true},
        {"CRCKEEP=lots\n", 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const parsed p = parse(c.text);
        EXPECT_EQ(p.c.crckeep, c.keep);
        EXPECT_EQ(p.notices.size(), c.told ? 1u : 0u);
    }
    // The notice quotes the value as written and names the one used in its place.
    EXPECT_EQ(parse("CRCKEEP=500\n").notices,
              std::vector<std::string>{"CRCKEEP=500 is outside 3000 to 100000: 3000 entries kept"});
}

TEST(ConfigLines, AliasAndTcanStopAtTwenty) {
    std::string text;
    // One line more than the limit of twenty. The extra entry, number 20, is dropped and does not
    // push out an earlier one, so index 19 still holds NET19 and NAME19.
    for (int i = 0; i < 21; ++i) text += "ALIAS=local" + std::to_string(i) + ",net" + std::to_string(i) + "\n";
    for (int i = 0; i < 21; ++i) text += "TCAN=name" + std::to_string(i) + "\n";
    parsed p = parse(text);
    ASSERT_EQ(p.c.alias_local.size(), 20u);
    EXPECT_EQ(p.c.alias_net.size(), 20u);
    EXPECT_EQ(p.c.alias_net[19], "NET19");
    ASSERT_EQ(p.c.tcan_names.size(), 20u);
    EXPECT_EQ(p.c.tcan_names[19], "NAME19");
}

struct list_case {
    const char* name;
    std::string text;
    std::vector<int> marked;  // conference numbers set, in ascending order
    // Rows that expect nothing to spill out of the list leave this empty, and the comparison then
    // proves that QWKDIR was not touched.
    std::string qwkdir = "";
};

// Turns a table of CONF_TABLE bytes into the list of its non-zero indexes, so a failed comparison
// shows conference numbers. The table must have that many entries, since its length is not passed.
std::vector<int> marked(const std::uint8_t* table) {
    std::vector<int> v;
    for (int n = 0; n < CONF_TABLE; ++n)
        if (table[n] != 0) v.push_back(n);
    return v;
}

TEST(ConfigLists, ReadonlyItemsAndTheEmptyItemRule) {
    // An empty item is read as 0, marks conference 0 and ends the list, so 3,,7 marks 0 and 3. The
    // 7 behind it is then a line without = and has no effect, while QWKDIR=D:\Q in the same place
    // is obeyed. In the row of large numbers 1499 is the last index, 1500 falls outside, and 65539
    // is 65536 + 3, which 16 bits cut to 3.
    const list_case cases[] = {
        {"two items", "READONLY=3,7\n", {3, 7}},
        {"an empty value marks 0", "READONLY=\n", {0}},
        {"a trailing empty item counts as 0", "READONLY=5,\n", {0, 5}},
        {"an empty item ends the list", "READONLY=3,,7\n", {0, 3}},
        {"what follows it is read as a new line", "READONLY=3,,QWKDIR=D:\\Q\n", {0, 3}, "D:\\Q\\"},
        {"numbers as strtol reads them", "READONLY= 12abc,+4,x\n", {0, 4, 12}},
        {"items outside the table are dropped; numbers are cut to 16 bits", "READONLY=1499,1500,-1,65539\n", {3, 1499}},
        {"lists add up", "READONLY=1\nREADONLY=2\n", {1, 2}},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.name);
        parsed p = parse(c.text);
        EXPECT_EQ(marked(p.c.conf_readonly), c.marked);
        EXPECT_EQ(p.c.qwkdir, c.qwkdir);
    }
}

TEST(ConfigLists, PrivateAndCrcMethod) {
    parsed p = parse("PRIVATE=2,9\nCRCMETHOD=2:0,1,5\nCRCMETHOD=1:7\n");
    EXPECT_EQ(marked(p.c.conf_private), (std::vector<int>{2, 9}));
    // The private table holds the letter Y as its mark, whereas the CRC table below holds the
    // method number itself.
    EXPECT_EQ(p.c.conf_private[2], 'Y');
    EXPECT_EQ(marked(p.c.conf_crcmethod), (std::vector<int>{0, 1, 5, 7}));
    EXPECT_EQ(p.c.conf_crcmethod[5], 2);
    EXPECT_EQ(p.c.conf_crcmethod[7], 1);
    EXPECT_TRUE(p.notices.empty());

    // A method that is no check (258 would be 2 cut to 8 bits, 7 the To
    // name alone) is refused with a notice; the conferences keep what other
    // lines give them, and the next line is read.
    for (const char* method : {"7", "258", "-1"}) {
        SCOPED_TRACE(method);
        parsed r = parse("CRCMETHOD=2:5\nCRCMETHOD=" + std::string(method) + ":5,6\nREADONLY=4\n");
        // Conference 5 keeps method 2 from the first line, and 6, named only on the refused line,
        // stays unmarked. The refusal must come before the list is applied, or 5 would be
        // overwritten.
        EXPECT_EQ(marked(r.c.conf_crcmethod), (std::vector<int>{5}));
        EXPECT_EQ(r.c.conf_crcmethod[5], 2);
        EXPECT_EQ(marked(r.c.conf_readonly), (std::vector<int>{4}));
        ASSERT_EQ(r.notices.size(), 1u);
        EXPECT_EQ(r.notices[0], "CRCMETHOD=" + std::string(method) + ":... ignored: method " + method +
                                    " is neither 1 (CRC-16) nor 2 (CRC-32)");
    }

    // Without ":" the list is missing: the line is ignored and the next one
    // is a line of its own.
    parsed q = parse("CRCMETHOD=2\nREADONLY=4\n");
    EXPECT_TRUE(marked(q.c.conf_crcmethod).empty());
    EXPECT_EQ(marked(q.c.conf_readonly), (std::vector<int>{4}));
}

TEST(ConfigConference, LinesResolveThroughTheIndexWhileRead) {
    // Area numbers are chosen around the limit of 1000: Last at 999 is the highest that can be
    // used, Big at 1000 the first beyond it.
    const std::map<std::string, int> areas = {{"General", 4}, {"Big", 1000}, {"Last", 999}};
    parsed p = parse("CONFERENCE=12,General,0\n"
                     "CONFERENCE=65534,Last,3\n"
                     "CONFERENCE=5,Nowhere,1\n"
                     "CONFERENCE=6,Big,1\n",
                     areas);
    EXPECT_EQ(p.c.conf_hub[4], 12);
    // Tag slot 0 means no tag and is stored as -1; slot 3 is stored as the index 2.
    EXPECT_EQ(p.c.conf_tag[4], -1);
    EXPECT_EQ(p.c.conf_hub[999], 65534);
    EXPECT_EQ(p.c.conf_tag[999], 2);
    // Nowhere and Big are looked up like the others and are dropped after the answer. An unknown
    // area raises no notice at all, so the single one below belongs to Big.
    EXPECT_EQ(p.looked_up.size(), 4u);
    // An area numbered past the run's 1000 counters is reported and ignored.
    EXPECT_EQ(p.c.conf_hub[1000], CONF_UNUSED);
    ASSERT_EQ(p.notices.size(), 1u);
    EXPECT_NE(p.notices[0].find("Big"), std::string::npos);
    int configured = 0;
    // Adds 1 for every comparison that holds, which counts the configured areas over the whole
    // table and would catch an entry written at a wrong index.
    for (int n = 0; n < CONF_TABLE; ++n) configured += p.c.conf_hub[n] != CONF_UNUSED;
    EXPECT_EQ(configured, 2);
}

// A hub conference that is no number from 0 to 65534 would go out cut to
// 16 bits (99999 as 34463, x12 as 0, the netmail; 65535 is the mark of an
// unconfigured area): the line is refused with a notice and looks nothing
// up; the area stays unconfigured.
TEST(ConfigConference, HubConferenceThatIsNoNumberRefusesTheLine) {
    for (const char* hub : {"99999", "65536", "65535", "x12", "12a", "-1", ""}) {
        SCOPED_TRACE(hub);
        // REPDIR on the next line shows that a refused line is skipped to its end and that reading
        // goes on after it.
        parsed p = parse("CONFERENCE=" + std::string(hub) + ",General,1\nREPDIR=R\n", {{"General", 4}});
        EXPECT_EQ(p.c.conf_hub[4], CONF_UNUSED);
        EXPECT_TRUE(p.looked_up.empty());
        EXPECT_EQ(p.c.repdir, "R\\");
        ASSERT_EQ(p.notices.size(), 1u);
        EXPECT_EQ(p.notices[0], "CONFERENCE=" + std::string(hub) + ",General ignored: hub conference " + hub +
                                    " is no number from 0 to 65534");
    }
    // Blanks around the number are allowed, and leading zeros do not make it octal: 0012 is 12,
    // not 10.
    parsed p = parse("CONFERENCE= 0012 ,General,1\n", {{"General", 4}});
    EXPECT_EQ(p.c.conf_hub[4], 12);
    EXPECT_TRUE(p.notices.empty());
}

TEST(ConfigConference, TagSlotsAndMissingFields) {
    // Slots 1 to 9 are stored one lower, as 0 to 8; a slot outside that range, or an empty one,
    // becomes -1. The slot is cut to 8 bits first: 259 is 256 + 3, so it counts as slot 3 and
    // gives 2. The conference itself is configured in each of these cases.
    const struct {
        const char* text;
        int tag;
    } slots[] = {{"CONFERENCE=1,A,1\n", 0}, {"CONFERENCE=1,A,9\n", 8}, {"CONFERENCE=1,A,10\n", -1},
                 {"CONFERENCE=1,A,-2\n", -1}, {"CONFERENCE=1,A,\n", -1}, {"CONFERENCE=1,A,259\n", 2}};
    for (const auto& s : slots) {
        SCOPED_TRACE(s.text);
        parsed p = parse(s.text, {{"A", 0}});
        EXPECT_EQ(p.c.conf_hub[0], 1);
        EXPECT_EQ(p.c.conf_tag[0], s.tag);
    }
    // Two fields: the line ends there, is ignored and looks nothing up; the
    // next line is read as its own.
    parsed p = parse("CONFERENCE=12,A\nHOSTSYSOP=H\nCONFERENCE=12\nREPDIR=R\n", {{"A", 0}});
    // An area named A is in the index, so an incomplete line that was still looked up would
    // configure conference 0 and be noticed.
    EXPECT_TRUE(p.looked_up.empty());
    EXPECT_EQ(p.c.conf_hub[0], CONF_UNUSED);
    EXPECT_EQ(p.c.hostsysop, "H");
    EXPECT_EQ(p.c.repdir, "R\\");
}

TEST(ConfigDefaults, FreshRecord) {
    // An area is known to be unconfigured by CONF_UNUSED in conf_hub, not by its tag, since the
    // default tag 0 is also the index of a real slot. The loop asserts, so a wrong default stops
    // the test at the first entry instead of failing for the whole table.
    config c;
    for (int n = 0; n < CONF_TABLE; ++n) {
        ASSERT_EQ(c.conf_hub[n], CONF_UNUSED);
        ASSERT_EQ(c.conf_tag[n], 0);
    }
    EXPECT_EQ(c.fido_mark, 0xFE);
    EXPECT_EQ(c.tempdir, "$temp$");
}

TEST(ConfigCheck, RequiredSettingsInTheirOrder) {
    // The rows stand in the order in which check_params looks, which is not the order of the lines
    // in required: HOSTSYSOP is second there and last here.
    const struct {
        const char* keyword;
        const char* message;
    } order[] = {
        {"SYSOPNAME", "SysOp's name is missing in the CFG file"},
        {"QWKDIR", "QWK path is not defined in CFG file"},
        {"REPDIR", "REP path is not defined in CFG file"},
        {"POINTERDIR", "Pointer path is not defined in CFG file"},
        {"MAXDIR", "MAXDIR path is not defined in CFG file"},
        {"HOSTSYSOP", "Host SysOp is not defined in CFG file"},
    };
    std::string message;
    parsed all = parse(required);
    // 0 means that nothing is missing; 1 comes with the message of the first missing setting.
    EXPECT_EQ(check_params(all.c, all.maxdir, message), 0);
    // Without EXTRACT and COMPRESS vesk unpacks and packs itself.
    parsed builtin = parse(required + "EXTRACT=\nCOMPRESS=\n");
    EXPECT_EQ(check_params(builtin.c, builtin.maxdir, message), 0);

    // Emptying the settings from the last to the first: each time the first
    // missing one in the order is the one reported.
    std::string text = required;
    // The text grows with every step and relies on the last line winning, so a KEYWORD= line at
    // the end takes back the value from required. First HOSTSYSOP alone is empty and is reported;
    // then MAXDIR is empty too and is reported instead, as it comes earlier in the order.
    for (int i = static_cast<int>(std::size(order)) - 1; i >= 0; --i) {
        SCOPED_TRACE(order[i].keyword);
        text += std::string(order[i].keyword) + "=\n";
        parsed p = parse(text);
        // Cleared so that the message of the step before cannot pass for this one.
        message.clear();
        EXPECT_EQ(check_params(p.c, p.maxdir, message), 1);
        EXPECT_EQ(message, order[i].message);
    }
}

TEST(ConfigVersion, SystemAnywhere) {
    // SYSTEM may stand anywhere, in a comment, in a value or inside a longer word such as SYSTEMS,
    // but it must be in capitals and in one piece.
    EXPECT_EQ(check_version("; SYSTEM\n"), 1);
    EXPECT_EQ(check_version("SYSOPNAME=SYSTEMS\n"), 1);
    EXPECT_EQ(check_version("; system\nSYSTE M\n"), 0);
    EXPECT_EQ(check_version(""), 0);
}

TEST(ConfigNumbers, ReadLikeStrtol) {
    // Results stay within 32 bits even where long is wider: twenty nines give 2147483647, not the
    // largest long. Reading stops at the first character that does not fit, so -12abc is -12, and
    // text without a number gives 0. The lowest value is written as a subtraction because
    // 2147483648 does not fit a 32-bit long before the minus is applied.
    const struct {
        const char* text;
        long value;
    } cases[] = {{"50", 50},   {"x", 0},   {"", 0},      {"  -12abc", -12}, {"+7", 7},
                 {"\t 3", 3},  {"- 3", 0}, {"0012", 12}, {"99999999999999999999", 2147483647L},
                 {"-99999999999999999999", -2147483647L - 1}};
    for (const auto& c : cases) EXPECT_EQ(read_long(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(ConfigAddress, FidoAddressParts) {
    // Parts that are absent become 0. Without a slash the node is read from the start of the text,
    // so 1:56 gives zone 1 and node 1, not 56. Characters that do not belong to a number are
    // tolerated, as in x12/7, which still gives net 12.
    const struct {
        const char* text;
        fido_addr want;
    } cases[] = {
        {"1:234/56.7", {1, 234, 56, 7}},  {"234/56", {0, 234, 56, 0}},  {"56", {0, 0, 56, 0}},
        {"2:5020/1042.3@fidonet", {2, 5020, 1042, 3}},                    {"", {0, 0, 0, 0}},
        {"1:/5", {1, 0, 5, 0}},           {"x12/7", {0, 12, 7, 0}},     {"1:56", {1, 0, 1, 0}},
        {"3:100/200", {3, 100, 200, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fido_addr a;
        // A leftover 99 would show that the split skipped the zone of an address such as 56, which
        // has none and must give 0.
        a.zone = 99;  // every part is set, none left over
        fidoadr_split(c.text, a);
        EXPECT_EQ(a.zone, c.want.zone);
        EXPECT_EQ(a.net, c.want.net);
        EXPECT_EQ(a.node, c.want.node);
        EXPECT_EQ(a.point, c.want.point);
    }
}

// What veskutil check calls a well-formed MSG_ADDR; vesk reads any text.
TEST(ConfigAddress, WellFormedIsZoneNetNodeAndAPoint) {
    // Stricter than fidoadr_split: zone, net and node must all be there, and a dot must be
    // followed by a point. Zone 0 is refused, as is 70000, which does not fit 16 bits, and so is
    // an @ with a domain, although the split accepts one. Blanks around the whole address do no
    // harm.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"1:234/56", true},   {"1:234/56.7", true},  {" 2:5020/1042 ", true}, {"1:234", false},
        {"234/56", false},    {"1:234/56.", false},  {"0:234/56", false},     {"1:234/70000", false},
        {"1:2x4/56", false},  {"1:234/56@fido", false}, {"1/234:56", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fidoadr_well_formed(c.text), c.ok) << '"' << c.text << '"';
}

// The id starts after the last slash, backslash or drive colon and ends at the first dot from
// there: HUB1.QWK.cfg gives HUB1, while the dot in a.dir does not count. It is turned to capitals
// and cut to eight characters.
TEST(ConfigNames, BbsIdAndDirectorySeparator) {
    const struct {
        const char* argument;
        const char* bbsid;
    } ids[] = {{"HUB1.cfg", "HUB1"},          {"D:\\GATE\\hub1.cfg", "HUB1"}, {"d:hub1.cfg", "HUB1"},
               {"/srv/gate/Hub1.cfg", "HUB1"}, {"HUB1.QWK.cfg", "HUB1"},       {"a.dir\\b.cfg", "B"},
               {"verylongname.cfg", "VERYLONG"}};
    for (const auto& c : ids) EXPECT_EQ(bbsid_from_name(c.argument), c.bbsid) << c.argument;

    // A path that ends in either separator is left as it is. Otherwise a path with slashes alone
    // gets a slash, and one with a backslash in it, or with no separator at all, gets a backslash;
    // D:/x\y is the mixed case.
    const struct {
        const char* dir;
        const char* with;
    } dirs[] = {{"", ""},         {"D:\\MAX", "D:\\MAX\\"}, {"D:\\MAX\\", "D:\\MAX\\"}, {"/srv/max", "/srv/max/"},
                {"/srv/max/", "/srv/max/"}, {"max", "max\\"}, {"D:/x\\y", "D:/x\\y\\"}, {"a\\b/", "a\\b/"}};
    for (const auto& c : dirs) EXPECT_EQ(with_dir_separator(c.dir), c.with) << c.dir;
}

// What a watcher hears: each passed-over line as "line:kind:keyword:detail".
std::vector<std::string> notes_of(const std::string& text) {
    std::vector<std::string> heard;
    config_hooks hooks;
    hooks.rd_idx = [](const std::string& name) { return name == "General" ? 0 : -1; };
    hooks.passed_over = [&](const config_note& n) {
        auto line = std::count(text.begin(), text.begin() + static_cast<long>(n.at), '\n') + 1;
        heard.push_back(std::to_string(line) + ":" + std::to_string(static_cast<int>(n.kind)) + ":" + n.keyword + ":" +
                        n.detail);
    };
    config c;
    std::string maxdir;
    parse_config_text(text, c, maxdir, hooks);
    return heard;
}

// Builds the expected entry in the very format notes_of uses, so the two have to change together.
// The kind appears as its number in both.
std::string note(int line, config_note_kind kind, const std::string& keyword, const std::string& detail = "") {
    return std::to_string(line) + ":" + std::to_string(static_cast<int>(kind)) + ":" + keyword + ":" + detail;
}

TEST(ConfigWatch, EveryLineWithoutEffectIsToldOnceWithItsLine) {
    using k = config_note_kind;
    // The detail depends on the kind: the keyword that was meant for a lower-case or blank-padded
    // one, the part that was kept for a cut value, the unread rest for a list. Empty and blank
    // lines are passed over without a note. Watching is stricter than reading: +1 in a list is
    // told as no number, although the list parser takes +4 as 4.
    const struct {
        std::string text;
        std::vector<std::string> heard;
    } cases[] = {
        {"; SYSTEM\nQWKDIR=/q\n", {}},
        {"; SYSTEM\nqwkdir=/q\n", {note(2, k::lower_case_keyword, "qwkdir", "QWKDIR")}},
        {"SYSTEM=1\nQWKDIR =/q\n", {note(1, k::unknown_keyword, "SYSTEM"), note(2, k::stray_blank, "QWKDIR ", "QWKDIR")}},
        {"\tREPDIR=/r\nCOLOUR=blue\n", {note(1, k::stray_blank, "\tREPDIR", "REPDIR"), note(2, k::unknown_keyword, "COLOUR")}},
        {"\nQWKDIR /q\n  \n", {note(2, k::no_equals, "QWKDIR /q")}},
        {"SYSOPNAME=" + std::string(30, 'x') + "\n", {note(1, k::value_cut, "SYSOPNAME", std::string(25, 'x'))}},
        {"MAXDIR=" + std::string(70, 'm') + "\n", {note(1, k::value_cut, "MAXDIR", std::string(62, 'm'))}},
        {"CONFERENCE=12,General\nALIAS=JOE\nCRCMETHOD=1\n",
         {note(1, k::missing_field, "CONFERENCE", "12,General"), note(2, k::missing_field, "ALIAS", "JOE"),
          note(3, k::missing_field, "CRCMETHOD", "1")}},
        {"READONLY=3,,5\nPRIVATE=1600\n", {note(1, k::list_rest, "READONLY", "5"), note(2, k::item_out_of_range, "PRIVATE", "1600")}},
        {"READONLY=x,1-3, 4 \nCRCMETHOD=2:0,+1\n",
         {note(1, k::item_not_number, "READONLY", "x"), note(1, k::item_not_number, "READONLY", "1-3"),
          note(2, k::item_not_number, "CRCMETHOD", "+1")}},
        {"QWKE=yes\nAPPEND=Y\nLOGSTAMP=n\nFIDO_TAGS=\nLOGSYSLOG=true\n",
         {note(1, k::not_yes_no, "QWKE", "yes"), note(5, k::not_yes_no, "LOGSYSLOG", "true")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(notes_of(c.text), c.heard);
    }
    std::string tcan;
    for (int i = 0; i < 21; ++i) tcan += "TCAN=NAME " + std::to_string(i) + "\n";
    EXPECT_EQ(notes_of(tcan), std::vector<std::string>{note(21, k::past_limit, "TCAN", "NAME 20")});
}

TEST(ConfigWatch, WatchingChangesNothingThatIsRead) {
    const std::string text = required + "qwkdir=/x\nCONFERENCE=12,General,3\nREADONLY=0,,7\nCOLOUR=QWKDIR=/y\n";
    config plain, watched;
    std::string plain_max, watched_max;
    config_hooks hooks;
    // Every name resolves to area 0, so the CONFERENCE line is stored at index 0 in both runs.
    hooks.rd_idx = [](const std::string&) { return 0; };
    // The first parse has to come before the watching hooks are added to the same object; it is
    // the measure for the second one.
    parse_config_text(text, plain, plain_max, hooks);
    std::vector<conference_line> lines;
    std::vector<config_list_item> items;
    // Does nothing with the note, but being set is enough to make the parser report.
    hooks.passed_over = [](const config_note&) {};
    hooks.conference = [&](const conference_line& l) { lines.push_back(l); };
    hooks.list_item = [&](const config_list_item& i) { items.push_back(i); };
    std::vector<std::string> settings;  // "KEYWORD@line"
    // The offset is turned into a line number the same way as in notes_of.
    hooks.setting = [&](std::size_t at, const std::string& keyword) {
        settings.push_back(keyword + "@" + std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1));
    };
    parse_config_text(text, watched, watched_max, hooks);
    EXPECT_EQ(plain.qwkdir, "/y/");
    EXPECT_EQ(watched.qwkdir, plain.qwkdir);
    EXPECT_EQ(watched_max, plain_max);
    EXPECT_EQ(watched.conf_hub[0], plain.conf_hub[0]);
    EXPECT_EQ(watched.conf_tag[0], plain.conf_tag[0]);
    // Both are 0, because the 7 stands behind the empty item that ended the list; watching must
    // not make the parser read on.
    EXPECT_EQ(watched.conf_readonly[7], plain.conf_readonly[7]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].hub, 12);
    EXPECT_EQ(lines[0].area_name, "General");
    // The hook hands over the slot as written in the file, 3, not the index 2 that goes into
    // conf_tag.
    EXPECT_EQ(lines[0].slot, 3);
    ASSERT_EQ(items.size(), 2u);  // 0, and the empty item; 7 is past it
    EXPECT_EQ(items[0].keyword, "READONLY");
    // Each keyword line once, MAXDIR too; the QWKDIR after an unknown
    // keyword is told on that keyword's line.
    EXPECT_EQ(settings, (std::vector<std::string>{"SYSOPNAME@2", "HOSTSYSOP@3", "QWKDIR@4", "REPDIR@5", "POINTERDIR@6",
                                                  "EXTRACT@7", "COMPRESS@8", "MAXDIR@9", "CONFERENCE@11",
                                                  "READONLY@12", "QWKDIR@13"}));
}

}  // namespace
