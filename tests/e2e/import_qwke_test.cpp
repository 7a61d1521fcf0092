// Packets of hubs that speak QWKE, imported by the real vesk binary into
// real Squish and *.MSG areas and read back: votes, the whole names and
// subjects of HEADERS.DAT and of the kludge lines, threading kludges and
// UTF-8 texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

// A vote is passed over by its own block count whatever the setting: it
// opens no area (a vote alone in a conference the BBS does not carry raises
// no report), and is counted and logged nowhere.
TEST(ImportQwke, VotesAreNeverImported) {
    const std::string vote_text = qwk_message(20, "", "VOTER", "", std::string(150, 'v') + "\n", "status vote\n");
    for (const char* qwke : {"", "Y", "N"}) {
        SCOPED_TRACE(qwke);
        bbs_tree bbs;
        two_areas(bbs);
        if (*qwke) bbs.cfg.set("QWKE", qwke);
        bbs.write_config();
        make_packet(bbs, qwk_message(12, "ALL", "A", "ONE", "one\n") +
                             qwk_message(12, "", "VOTER", "", "", "status vote\n") +
                             qwk_message(99, "", "VOTER", "", "", "status vote\n") + vote_text +
                             qwk_message(20, "ALL", "B", "TWO", "two\n"));
        run_result r = bbs.run_vesk({"I", "HUB1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(subjects(read_area(bbs.path("areas/general"), true)), std::vector<std::string>{"One"});
        EXPECT_EQ(subjects(read_area(bbs.path("areas/local"), false)), std::vector<std::string>{"Two"});
        EXPECT_TRUE(same_lines({"1 messages processed in conference 0", "1 messages processed in conference 1",
                                "2 messages processed"},
                               import_lines(bbs.log_lines())));
    }
}

// The extended packet of one hub, all of its messages in hub conference
// conf. Offsets: the first message's header block is at 0x80 (one text
// block), the second at 0x180, and so on.
std::string extended_packet(int conf) {
    const std::string c = "conf " + std::to_string(conf) + "\ndate 01-01-26\ntime 09:47\n";
    return
        // Whole values from HEADERS.DAT, which wins over the kludge line;
        // the ids and the zone from it as well.
        "message\n" + c +
        "to BARTHOLOMEW CASTELLANOS\nfrom ALEXANDRA MONTGOMERY-WHIT\nsubject Re: What is the best mode\n"
        "kludge Subject: Re: What is the best modem, as the kludge line says\nkludge\n"
        "headers\nUtf8 = false\nMessage-ID: <7703.dove-gen@hub.example>\n"
        "In-Reply-To: <7688.dove-gen@other.example>\nWhenWritten:  20260101094700-0500  412c\n"
        "Sender: Alexandra Montgomery-Whitfield of the Far Hills\nSenderNetAddr: HUBID/NODEID\n"
        "Subject: Re: What is the best modem for a two-line board today? Asking for a friend\n"
        "To: Bartholomew Castellanos\nSender: second.sender@mail.example\n.\n"
        "text\nHello all,\n.\n"
        // Whole values from the kludge lines only, mixed with the older
        // network kludges; no empty line after them.
        "message\n" + c +
        "to ALL\nfrom JOHN Q PUBLIC THE THIRD\nsubject A subject that is longer\n"
        "kludge @VIA: NODE/HUB\nkludge From: John Q Public the Third of Springfield\n"
        "kludge @MSGID: <55.gen@old.example>\nkludge Subject: A subject that is longer than 25 characters\n"
        "kludge @REPLY: <54.gen@old.example>\nkludge @TZ: 412c\n"
        "text\nBody line\n.\n"
        // UTF-8 text and names; the mail id wins over the FidoNet one.
        "message\n" + c +
        "to ALL\nfrom JURGEN\nsubject GRUSSE\n"
        "headers\nUtf8 = true\nX-FTN-MSGID: 1:234/56 1a2b3c4d\nMessage-ID: <1@utf8.example>\n"
        "WhenWritten: 20260116030515+0100  3c\nSender: J\xc3\xbcrgen M\xc3\xbcller\n"
        "Subject: Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 \xe2\x80\x9cquoted\xe2\x80\x9d caf\xc3\xa9\xe2\x80\xa6\n.\n"
        "text\nGr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x82\xac \xc2\xbd \xe3\x81\xae\n.\n"
        // A vote among the messages.
        "message\n" + c + "status vote\nto\nfrom VOTER\nsubject\n"
        // The name rules see the whole name: TCAN names this sender, whose
        // header block holds only 25 bytes of it.
        "message\n" + c +
        "to ALL\nfrom SPAMMER WITH A LONG NAME\nsubject SPAM\nheaders\nSender: Spammer With A Long Name X\n.\n"
        "text\nspam\n.\n"
        // So does the duplicate check: these two differ after the 25th
        // character of the To, the third repeats the first.
        "message\n" + c +
        "to BARTHOLOMEW CASTELLANOS\nfrom A\nsubject SAME\nkludge To: Bartholomew Castellanos the First\n"
        "text\nSame text\n.\n"
        "message\n" + c +
        "to BARTHOLOMEW CASTELLANOS\nfrom A\nsubject SAME\nkludge To: Bartholomew Castellanos the Second\n"
        "text\nSame text\n.\n"
        "message\n" + c +
        "to BARTHOLOMEW CASTELLANOS\nfrom A\nsubject SAME\nkludge To: Bartholomew Castellanos the First\n"
        "text\nSame text\n.\n"
        // Sections that name no message, a repeated one, broken names.
        "headers-raw\n[80]\nSubject: a repeated section counts not\n[zz]\nSubject: x\n[0]\nSubject: y\n"
        "[ffffffffffffffffffff]\nTo: z\n[80\nTo: w\n.\n";
}

// What the base holds for a message of one text block whose first cut bytes
// were kludge lines: the rest of the block, line ends as carriage returns.
std::string rest_of_block(const std::string& kludges, const std::string& body) {
    return stored_text(kludges + body).substr(kludges.size());
}

TEST(ImportQwke, WholeNamesThreadsAndUtf8IntoBothBases) {
    for (bool squish : {true, false}) {
        SCOPED_TRACE(squish ? "Squish" : "*.MSG");
        bbs_tree bbs;
        two_areas(bbs);
        bbs.cfg.set("QWKE", "Y");
        bbs.cfg.add("TCAN", "Spammer With A Long Name X");
        bbs.cfg.add("CRCMETHOD", "1:0,1");
        bbs.write_config();
        make_packet(bbs, extended_packet(squish ? 12 : 20));
        run_result r = bbs.run_vesk({"I", "HUB1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;

        auto msgs = read_area(bbs.path(squish ? "areas/general" : "areas/local"), squish);
        ASSERT_EQ(msgs.size(), 5u);
        struct want_msg {
            std::string from, to, subj, text;
            std::vector<std::string> control;
        };
        const std::string utf8_line = "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x82\xac \xc2\xbd \xe3\x81\xae\r";
        const want_msg wants[] = {
            {"Alexandra Montgomery-Whitfield of t", "Bartholomew Castellanos",
             std::string("Re: What is the best modem for a two-line board today? Asking for a friend").substr(0, 71),
             rest_of_block("Subject: Re: What is the best modem, as the kludge line says\r\r", "Hello all,\r"),
             {"MSGID: <7703.dove-gen@hub.example>", "REPLY: <7688.dove-gen@other.example>", "TZUTC: -0500"}},
            {"John Q Public the Third of Springfi", "All", "A subject that is longer than 25 characters",
             rest_of_block("@VIA: NODE/HUB\rFrom: John Q Public the Third of Springfield\r"
                           "@MSGID: <55.gen@old.example>\rSubject: A subject that is longer than 25 characters\r"
                           "@REPLY: <54.gen@old.example>\r@TZ: 412c\r",
                           "Body line\r"),
             {"MSGID: <55.gen@old.example>", "REPLY: <54.gen@old.example>"}},
            // The 0xE3 that starts a character (U+306E) is no line end.
            {"J\x81rgen M\x81ller", "All", "Gr\x81\xE1" "e - \"quoted\" caf\x82...",
             "Gr\x81\xE1" "e aus K\x94ln ? \xAB ?\r" + std::string(128 - utf8_line.size(), ' '),
             {"MSGID: <1@utf8.example>", "TZUTC: 0100", "CHRS: CP437 2"}},
            {"A", "Bartholomew Castellanos the First", "Same",
             rest_of_block("To: Bartholomew Castellanos the First\r", "Same text\r"), {}},
            {"A", "Bartholomew Castellanos the Second", "Same",
             rest_of_block("To: Bartholomew Castellanos the Second\r", "Same text\r"), {}},
        };
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(msgs[i].from(), wants[i].from);
            EXPECT_EQ(msgs[i].to(), wants[i].to);
            EXPECT_EQ(msgs[i].subj(), wants[i].subj);
            EXPECT_EQ(visible(msgs[i].text), visible(wants[i].text));
            EXPECT_EQ(msgs[i].control_items(), wants[i].control);
        }
        const std::string conference = squish ? "0" : "1";
        EXPECT_TRUE(same_lines({"Rebuilding CRC file - " + std::string(squish ? "General" : "Local") + " Conference",
                                "Duplicate message found",
                                "Conference " + conference + ", To: Bartholomew Castellanos the First, Subject: Same",
                                std::string(squish ? "5" : "0") + " messages processed in conference 0",
                                std::string(squish ? "0" : "5") + " messages processed in conference 1",
                                "5 messages processed"},
                               import_lines(bbs.log_lines())));
        EXPECT_FALSE(bbs.exists("$temp$"));
    }
}

// Messages as readers and hubs write them, and as a user on another system
// can write them. A To:, From: or Subject: line at the top is taken only
// where it lengthens the header block's field; a UTF-8 text ends its lines
// with line feeds; the mail ids thread; an id that could split a line is none.
TEST(ImportQwke, LinesAndIdsAsTheNetworkWritesThem) {
    const std::string c = "conf 12\ndate 01-01-26\ntime 09:47\n";
    struct import_case {
        const char* name;
        std::string message;  // the description after "message"
        std::string from, to, subj, text;
        std::vector<std::string> control;
    };
    const import_case cases[] = {
        {"the user's own lines are text",
         "to ALL\nfrom JOHN DOE\nsubject HELLO\ntext\nFrom: Hub Operator\nTo: whom it may concern\n\nHi\n.\n", "John Doe",
         "All", "Hello", stored_text("From: Hub Operator\rTo: whom it may concern\r\rHi\r"), {}},
        {"a true kludge line, then the user's",
         "to ALL\nfrom ALEXANDRA MONTGOMERY-WHIT\nsubject HELLO\nkludge From: Alexandra Montgomery-Whitfield\n"
         "text\nFrom: Hub Operator\nHi\n.\n",
         "Alexandra Montgomery-Whitfield", "All", "Hello",
         rest_of_block("From: Alexandra Montgomery-Whitfield\r", "From: Hub Operator\rHi\r"), {}},
        {"a reader's lines: any case against the header, an empty line after",
         "to BARTHOLOMEW CASTELLANOS\nfrom DANA\nsubject re: the best modem for t\n"
         "kludge To: Bartholomew Castellanos the First\nkludge Subject: Re: The best modem for two lines\nkludge\n"
         "text\nHi\n.\n",
         "Dana", "Bartholomew Castellanos the First", "Re: The best modem for two lines",
         rest_of_block("To: Bartholomew Castellanos the First\rSubject: Re: The best modem for two lines\r\r", "Hi\r"),
         {}},
        {"a UTF-8 text with line feeds",
         "to ALL\nfrom DANA\nsubject Greetings from the Rhinel\nheaders\nUtf8 = true\n.\n"
         "text\nSubject: Greetings from the Rhineland, far away\\x0aone\\x0atwo\\x0a\\x0athree\\c\n.\n",
         "Dana", "All", "Greetings from the Rhineland, far away",
         rest_of_block("Subject: Greetings from the Rhineland, far away\r", "one\rtwo\r\rthree"), {"CHRS: CP437 2"}},
        {"a parent with only a Message-ID",
         "to ALL\nfrom DANA\nsubject PARENT\nheaders\nMessage-ID: <10.gen@hub.example>\n.\ntext\nQ\n.\n", "Dana", "All",
         "Parent", stored_text("Q\r"), {"MSGID: <10.gen@hub.example>"}},
        {"its reply, also from FidoNet",
         "to DANA\nfrom ERIK\nsubject RE: PARENT\nheaders\nX-FTN-MSGID: 1:2/3 beef\nX-FTN-REPLY: 2:345/67 5e6f7a8b\n"
         "Message-ID: <11.gen@hub.example>\nIn-Reply-To: <10.gen@hub.example>\n.\ntext\nA\n.\n",
         "Erik", "Dana", "Re: Parent", stored_text("A\r"),
         {"MSGID: <11.gen@hub.example>", "REPLY: <10.gen@hub.example>"}},
        {"ids that would split a line",
         "to ALL\nfrom DANA\nsubject IDS\nheaders\nMessage-ID: <12\\x8d.gen@hub.example>\nX-FTN-MSGID: 1:2/3 cafe\n"
         "In-Reply-To: <1\\xe3.gen@hub.example>\n.\ntext\nB\n.\n",
         "Dana", "All", "Ids", stored_text("B\r"), {"MSGID: 1:2/3 cafe"}},
    };
    std::string packet;
    for (const auto& k : cases) packet += "message\n" + c + k.message;
    bbs_tree bbs;
    two_areas(bbs);
    bbs.cfg.set("QWKE", "Y");
    bbs.write_config();
    make_packet(bbs, packet);
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0) << bbs.log();

    const auto msgs = read_area(bbs.path("areas/general"), true);
    ASSERT_EQ(msgs.size(), std::size(cases));
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(msgs[i].from(), cases[i].from);
        EXPECT_EQ(msgs[i].to(), cases[i].to);
        EXPECT_EQ(msgs[i].subj(), cases[i].subj);
        EXPECT_EQ(visible(msgs[i].text), visible(cases[i].text));
        EXPECT_EQ(msgs[i].control_items(), cases[i].control);
    }
}

// Without QWKE the same packet is imported as any other: header block
// names (mixed case, 24 characters of the subject), the kludge lines and
// UTF-8 bytes left in the text, no control information, HEADERS.DAT not
// even unpacked. Only the vote is treated otherwise: it is passed over.
TEST(ImportQwke, WithoutTheSettingOnlyTheVoteDiffers) {
    bbs_tree bbs;
    two_areas(bbs);
    bbs.cfg.set("QWKE", "N");
    bbs.cfg.add("TCAN", "Spammer With A Long Name X");
    bbs.cfg.add("CRCMETHOD", "1:0,1");
    bbs.write_config();
    make_packet(bbs, extended_packet(12));
    run_result r = bbs.run_vesk({"I", "HUB1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    auto msgs = read_area(bbs.path("areas/general"), true);
    struct want_msg {
        std::string from, to, subj, text;
    };
    const want_msg wants[] = {
        {"Alexandra Montgomery-whit", "Bartholomew Castellanos", "Re: What Is The Best Mod",
         stored_text("Subject: Re: What is the best modem, as the kludge line says\r\rHello all,\r")},
        {"John Q Public The Third", "All", "A Subject That Is Longer",
         stored_text("@VIA: NODE/HUB\rFrom: John Q Public the Third of Springfield\r@MSGID: <55.gen@old.example>\r"
                     "Subject: A subject that is longer than 25 characters\r@REPLY: <54.gen@old.example>\r"
                     "@TZ: 412c\rBody line\r")},
        // Every 0xE3 is a line end, as ever, the one inside a character too.
        {"Jurgen", "All", "Grusse",
         stored_text("Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x82\xac \xc2\xbd \r\x81\xae\r")},
        {"Spammer With A Long Name", "All", "Spam", stored_text("spam\r")},
        {"A", "Bartholomew Castellanos", "Same", stored_text("To: Bartholomew Castellanos the First\rSame text\r")},
        {"A", "Bartholomew Castellanos", "Same", stored_text("To: Bartholomew Castellanos the Second\rSame text\r")},
    };
    ASSERT_EQ(msgs.size(), std::size(wants));
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(msgs[i].from(), wants[i].from);
        EXPECT_EQ(msgs[i].to(), wants[i].to);
        EXPECT_EQ(msgs[i].subj(), wants[i].subj);
        EXPECT_EQ(visible(msgs[i].text), visible(wants[i].text));
        EXPECT_EQ(msgs[i].ctrl, "");
    }
    EXPECT_TRUE(same_lines({"Rebuilding CRC file - General Conference", "Duplicate message found",
                            "Conference 0, To: Bartholomew Castellanos, Subject: Same",
                            "6 messages processed in conference 0", "0 messages processed in conference 1",
                            "6 messages processed"},
                           import_lines(bbs.log_lines())));
}

// What a hostile hub can do to the extended parts loses nothing else: the
// messages around them are read by their own block counts.
TEST(ImportQwke, HostilePartsLoseNothing) {
    const std::string long_line(300, 'L');  // a kludge line over three blocks
    const std::string after = qwk_message(20, "ALL", "B", "AFTER", "after\n");
    const std::string cut = long_line.substr(0, 25);  // the header block's view of it
    std::string junk_headers = "headers-raw\n[80]\nSubject: " + std::string(3000, 'j') + "\n\\x00\\xff\\x01[\n";
    for (int i = 0; i < 50; ++i) junk_headers += "[80]\nTo: again\n";
    junk_headers += ".\n";
    struct hostile_case {
        const char* name;
        std::string packet;
        std::vector<std::string> subjects;  // in Local
        int exit_code = 0;
    };
    const hostile_case cases[] = {
        {"a kludge line longer than a block",
         qwk_message(20, "ALL", "A", cut, "body\n", "kludge Subject: " + long_line + "\n") + after,
         {long_line.substr(0, 71), "After"}},
        {"a refused message with kludge lines is passed over whole",
         qwk_message(99, "ALL", "A", cut, std::string(600, 'b') + "\n", "kludge Subject: " + long_line + "\n") +
             after,
         {"After"}},
        // A damaged packet: what came before it is kept.
        {"the file ends inside the kludge lines",
         after + qwk_message(20, "ALL", "A", cut, "", "kludge Subject: " + long_line + "\\c\nblocks 9\n"), {"After"},
         5},
        {"a HEADERS.DAT of junk and one huge value", qwk_message(20, "ALL", "A", "FIRST", "x\n") + after + junk_headers,
         {std::string(71, 'j'), "After"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        two_areas(bbs);
        bbs.cfg.set("QWKE", "Y");
        bbs.write_config();
        make_packet(bbs, c.packet);
        EXPECT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, c.exit_code);
        EXPECT_EQ(subjects(read_area(bbs.path("areas/local"), false)), c.subjects);
    }
}

// A whole name is far longer than the 25 bytes the To and From fields of the
// status window were laid out for: it shows as far as its field reaches and
// runs over neither the window's border nor the labels of the rows below.
TEST(ImportQwke, WholeNamesStayInTheirStatusFields) {
    bbs_tree bbs;
    two_areas(bbs);
    bbs.cfg.set("QWKE", "Y");
    bbs.write_config();
    const std::string to(200, 't'), from(200, 'f');
    make_packet(bbs, qwk_message(20, to.substr(0, 25), from.substr(0, 25), "ONE", "one\n",
                                 "kludge To: " + to + "\nkludge From: " + from + "\n"));
    ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
    const screen_dump s = bbs.screen();
    ASSERT_TRUE(s.ok);
    const std::string border = s.text_at(12, 79, 1);  // the Number: row's, never run over
    EXPECT_EQ(s.text_at(9, 53, 26) + s.text_at(9, 79, 1), std::string(26, 't') + border) << s.row(9);
    EXPECT_EQ(s.text_at(10, 53, 26) + s.text_at(10, 79, 1), std::string(26, 'f') + border) << s.row(10);
    EXPECT_EQ(s.text_at(10, 1, 18), "Conference Number:") << s.row(10);
    EXPECT_EQ(s.text_at(11, 4, 15), "Current Action:") << s.row(11);
}

}  // namespace
