// Netmail from end to end: hub conference 0 imported by the real vesk into a
// real *.MSG netmail area, answers and new netmail posted with veskutil and
// exported into a real reply packet, for a hub that sends the plain packet
// and for one that speaks QWKE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

const std::string E = "\xE3";

// General (conference 0, hub conference 12) and the netmail area
// (conference 1). The node's QWK ID comes from the packet's CONTROL.DAT,
// which also names the hub VERT.
void netmail_bbs(bbs_tree& bbs, bool qwke) {
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Netmail", "msg", "areas/netmail");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,0");
    bbs.cfg.add("CONFERENCE", "0,Netmail,0");
    if (qwke) bbs.cfg.set("QWKE", "Y");
    bbs.write_config();
}

const std::string CONTROL_DAT =
    "control-dat\nVert BBS\nSomewhere\n555-0100\nVic Vert\n0,VERT\n12-21-2026,10:00:00\nMYNODE\n\n0\n8\n0\n"
    "0\nNetmail\n.\n";

// A netmail of the packet: conf 0, with its route given the way the hub
// gives it (an @VIA: line, or SenderNetAddr for a hub that speaks QWKE).
std::string netmail(const std::string& to, const std::string& from, const std::string& subject,
                    const std::string& route, bool qwke, const std::string& text = "Hello.\n") {
    std::string extra;
    if (!route.empty()) extra = (qwke ? "net-addr " : "via ") + route + "\n";
    return qwk_message(0, to, from, subject, text, "status private\nnettag no\n" + extra);
}

std::string packet(bool qwke) {
    return CONTROL_DAT +
           netmail("MYNODE", "BOB SMITH", "For the sysop", "BBSESINF", qwke) +
           netmail("SYSOP", "SYSOP", "From the hub", "", qwke) +
           netmail("CAROL JONES", "ED KING", "Two hops", "vert/OTHER/NODE7", qwke) +
           netmail("", "FRED LANE", "To nobody", "", qwke) +
           netmail("ALL", "GINA HOLT", "Round and round", "OTHER/MYNODE", qwke) +
           netmail("ALL", "HANK MOSS", "Bad route", "BBS\\x01X/NINECHARSX", qwke) +
           netmail("ALL", "IDA ROSS", "Long route", std::string(3000, 'R'), qwke) +
           qwk_message(12, "ALL", "JOE BLOW", "An echo", "Echo.\n");
}

struct want_in {
    std::string to, from, subj, route;
};

TEST(Netmail, ImportStoresItPrivateWithItsRouteAndRefusesALoop) {
    for (bool qwke : {false, true}) {
        SCOPED_TRACE(qwke ? "QWKE" : "plain");
        bbs_tree bbs;
        netmail_bbs(bbs, qwke);
        make_packet(bbs, packet(qwke));
        run_result r = bbs.run_vesk({"I", "HUB1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;

        const want_in want[] = {
            {"Sam Sysop", "Bob Smith", "For The Sysop", "VERT/BBSESINF"},
            {"Sam Sysop", "Sysop", "From The Hub", "VERT"},
            {"Carol Jones", "Ed King", "Two Hops", "VERT/OTHER/NODE7"},
            {"Sam Sysop", "Fred Lane", "To Nobody", "VERT"},
            {"All", "Hank Moss", "Bad Route", "?"},
            {"All", "Ida Ross", "Long Route", "?"},
        };
        auto msgs = read_area(bbs.path("areas/netmail"), false);
        ASSERT_EQ(msgs.size(), std::size(want));
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            SCOPED_TRACE(want[i].subj);
            EXPECT_EQ(msgs[i].to(), want[i].to);
            EXPECT_EQ(msgs[i].from(), want[i].from);
            EXPECT_EQ(msgs[i].subj(), want[i].subj);
            EXPECT_EQ(msgs[i].x.attr, MSGPRIVATE);
            EXPECT_EQ(msgs[i].control_items(), std::vector<std::string>{"VESK-ROUTE: " + want[i].route});
            // The route line is out of the text, however long it was: the
            // body and the blanks of its last block are left.
            EXPECT_EQ(msgs[i].text.rfind("Hello.\r", 0), 0u) << visible(msgs[i].text);
            EXPECT_EQ(msgs[i].text.find_first_not_of(' ', 7), std::string::npos) << visible(msgs[i].text);
        }
        EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), 1u);

        const auto log = bbs.log_lines();
        const std::string source = qwke ? "SenderNetAddr" : "@VIA:";
        EXPECT_TRUE(same_lines(
            {
                "Netmail from FRED LANE has an empty To: it is for Sam Sysop",
                "Netmail loop: the message from GINA HOLT came by OTHER/MYNODE, which holds this node's own ID "
                "MYNODE: not stored",
                "Netmail from HANK MOSS: its route (" + source +
                    " \"BBS\\x01X/NINECHARSX\") is refused, it holds a byte that no QWK ID has; stored, but an "
                    "answer cannot be routed",
                "Netmail from IDA ROSS: its route (" + source + " \"" + std::string(40, 'R') +
                    "...\") is refused, it is longer than 143 characters; stored, but an answer cannot be routed",
                "1 messages processed in conference 0",
                "6 messages processed in conference 1",
                "7 messages processed",
            },
            import_lines(log)));
    }
}

// A packet with netmail and no area for it is not stored whole: exit code
// 6, the log and the error stream say what to add; once the area is there,
// the next import of the same packet stores the netmail and nothing twice
// (General has no duplicate check).
TEST(Netmail, WithoutItsAreaThePacketStaysUntilOneIsAdded) {
    bbs_tree bbs;
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Netmail", "msg", "areas/netmail");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,0");
    bbs.write_config();
    make_packet(bbs, CONTROL_DAT + qwk_message(12, "ALL", "JOE BLOW", "An echo", "Echo.\n") +
                         netmail("MYNODE", "BOB SMITH", "For the sysop", "BBSESINF", false) +
                         netmail("CAROL JONES", "ED KING", "For Carol", "", false));
    run_result r = bbs.run_vesk({"I", "HUB1"});
    EXPECT_EQ(r.exit_code, 6);
    const std::string why = "Hub conference 0 not stored: it is netmail, and no area takes it; add "
                            "CONFERENCE=0,Netmail,0 (Netmail an area of Area.Ndx) to HUB1.cfg";
    EXPECT_TRUE(has_line(bbs.log_lines(), why));
    EXPECT_NE(r.err.find("vesk: " + why + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), 1u);
    EXPECT_TRUE(read_area(bbs.path("areas/netmail"), false).empty());

    bbs.cfg.add("CONFERENCE", "0,Netmail,0");
    bbs.write_config();
    r = bbs.run_vesk({"I", "HUB1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(subjects(read_area(bbs.path("areas/netmail"), false)),
              (std::vector<std::string>{"For The Sysop", "For Carol"}));
    EXPECT_EQ(read_area(bbs.path("areas/general"), true).size(), 1u);
}

// What the BBS's users write in the netmail area after that import.
struct post_case {
    std::string to, subj, text;
    int reply_to;  // 0: none
};

// The new messages of the netmail area, as numbers 7 and up.
const post_case POSTS[] = {
    {"Bob Smith", "Re: For the sysop", "Thanks, Bob.\r", 1},  // by VERT/BBSESINF
    {"Sysop", "Re: From the hub", "Thanks.\r", 2},            // on the hub itself
    {"Zed Zimmer@OTHER/NODE7", "Hello Zed", "Hi.\r", 0},      // typed
    {"Plain User", "Hello", "Hi.\r", 0},                      // a user of the hub
    {"Bob@NINECHARSX", "Typo", "Hi.\r", 0},                   // refused: an ID of nine
    {"Hank Moss", "Re: Bad route", "Hi.\r", 5},               // refused: the route was not read
    {"Loop@OTHER/MYNODE", "Circular", "Hi.\r", 0},            // refused: this node's own ID
    {"Empty Text", "Nothing", "", 0},                         // refused: fewer than 2 blocks
    {"NETMAIL", "Addressed inside", "Zed Zimmer@OTHER/NODE7\rHi Zed.\r", 0},  // the address in the text
    {"netmail", "No address", "Hi.\r", 0},                   // refused: no address line
};

void post_all(bbs_tree& bbs) {
    for (std::size_t i = 0; i < std::size(POSTS); ++i) {
        const post_case& p = POSTS[i];
        const std::string file = "post" + std::to_string(i) + ".txt";
        bbs.write(file, p.text);
        std::vector<std::string> args = {"post", "msg", bbs.path("areas/netmail"), "--attr", "101", "--from",
                                         "Sam Sysop", "--to", p.to, "--subj", p.subj};
        if (p.reply_to) {
            args.push_back("--reply-to");
            args.push_back(std::to_string(p.reply_to));
        }
        args.push_back(bbs.path(file));
        run_result r = bbs.run_veskutil(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
}

TEST(Netmail, ExportSendsByTheRouteMarksSentAndKeepsWhatCannotGo) {
    for (bool qwke : {false, true}) {
        SCOPED_TRACE(qwke ? "QWKE" : "plain");
        bbs_tree bbs;
        netmail_bbs(bbs, qwke);
        make_packet(bbs, packet(qwke));
        ASSERT_EQ(bbs.run_vesk({"I", "HUB1"}).exit_code, 0);
        post_all(bbs);
        run_result r = bbs.run_vesk({"E", "HUB1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;

        // In conference 0, private, and the routed ones To NETMAIL with
        // their address first.
        const std::string rep = bbs.path("rep/HUB1.REP");
        const auto parts = split_reply(unzip_member(rep, "HUB1.MSG"));
        struct want_out {
            std::string to, first_line;
        };
        const want_out want[] = {
            {"NETMAIL", "Bob Smith@BBSESINF"},
            {"SYSOP", "Thanks."},
            {"NETMAIL", "Zed Zimmer@OTHER/NODE7"},
            {"PLAIN USER", "Hi."},
            {"NETMAIL", "Zed Zimmer@OTHER/NODE7"},
        };
        ASSERT_EQ(parts.size(), 1 + std::size(want));
        for (std::size_t i = 0; i < std::size(want); ++i) {
            SCOPED_TRACE(want[i].to);
            const std::string& m = parts[1 + i];
            EXPECT_EQ(m[0], '+');
            EXPECT_EQ(m.substr(123, 2), std::string("\0\0", 2)) << "conference 0";
            EXPECT_EQ(m.substr(21, 25), padded(want[i].to, 25));
            const std::string text = m.substr(128);
            EXPECT_EQ(visible(text.substr(0, text.find(E))), want[i].first_line);
        }
        EXPECT_EQ(visible(parts[1].substr(128, 34)), "Bob Smith@BBSESINF|Thanks, Bob.|  ");
        EXPECT_EQ(visible(parts[5].substr(128, 34)), "Zed Zimmer@OTHER/NODE7|Hi Zed.|   ") << "the line once";

        if (qwke) {
            const std::string headers = unzip_member(rep, "HEADERS.DAT");
            EXPECT_NE(headers.find("Sender: Sam Sysop\r\nTo: NETMAIL\r\nToNetAddr: BBSESINF\r\n"), std::string::npos)
                << headers;
            EXPECT_NE(headers.find("To: Plain User\r\nSubject: Hello\r\n"), std::string::npos) << headers;
        }

        EXPECT_TRUE(same_lines(
            {
                "Exporting packet:HUB1",
                "Netmail 11 to \"Bob@NINECHARSX\" in Netmail not sent: its route is refused: an ID of "
                "more than 8 characters; it stays there unsent",
                "Netmail 12 to \"Hank Moss\" in Netmail not sent: it answers a netmail whose route could not be "
                "read when it came; it stays there unsent",
                "Netmail 13 to \"Loop@OTHER/MYNODE\" in Netmail not sent: its route OTHER/MYNODE holds this node's "
                "own ID MYNODE: the hub would refuse it as circular; it stays there unsent",
                "Netmail 14 to \"Empty Text\" in Netmail not sent: it has no text, and the hub refuses netmail of "
                "fewer than 2 blocks; it stays there unsent",
                "Netmail 16 to \"netmail\" in Netmail not sent: it is To NETMAIL, and its first line \"Hi.\" is no "
                "name@ROUTE address (no \"@\"); it stays there unsent",
                "0 messages processed in conference 0",
                "5 messages processed in conference 1",
                "5 messages processed",
            },
            [&] {
                auto log = bbs.log_lines();
                std::vector<std::string> run;
                for (std::size_t i = log.size() - 10; i + 1 < log.size(); ++i) run.push_back(log[i]);
                return run;
            }()));

        // Sent is marked sent, nothing else changes, nothing is deleted.
        auto msgs = read_area(bbs.path("areas/netmail"), false);
        ASSERT_EQ(msgs.size(), 6u + std::size(POSTS));
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            const bool sent = (i >= 6 && i < 10) || i == 14;
            const dword want_attr = i < 6 ? MSGPRIVATE : (MSGPRIVATE | MSGLOCAL | (sent ? MSGSENT : 0));
            EXPECT_EQ(msgs[i].x.attr, want_attr) << "message " << msgs[i].msgn;
        }

        // What is sent never goes again, even when Set moves the pointer
        // back; what came from the hub never goes back; what could not go
        // is said again.
        ASSERT_EQ(bbs.run_vesk({"S", "HUB1", "1", "20"}).exit_code, 0);
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        const auto log = bbs.log_lines();
        EXPECT_TRUE(has_line(log, "Nothing to export!"));
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.rfind("Netmail 14 to \"Empty Text\"", 0) == 0; }),
                  2);
    }
}

}  // namespace
