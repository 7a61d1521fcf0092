// Netmail addressing, in and out: the route reader, the To rules and routes
// of the import, the plan of the export, and the sizes the hub takes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "config/config.h"
#include "exchange/control_dat.h"
#include "exchange/netmail_route.h"
#include "export/netmail_out.h"
#include "import/header_reader.h"
#include "import/netmail_in.h"
#include "import/qwk_block.h"

namespace {

// This node is MYNODE; its hub VERT names the packets VERT.QWK.
netmail_ids node_ids() {
    netmail_ids ids;
    ids.node = "MYNODE";
    ids.hub = {"VERT"};
    return ids;
}

TEST(NetmailRoute, ReadsIdListsAndRefusesEverythingElse) {
    struct route_case {
        std::string text;
        route_status status;
        // Left out in the rows that expect a refusal, so they also demand an empty r.text() after
        // the failure.
        std::string route = {};  // as kept, when ok
    };
    // Outer spaces go and letters are raised, so " vert/BbsEsInf " is kept as VERT/BBSESINF, while
    // a space inside is a bad byte. The limits are tried from both sides: BBSESINF has eight
    // characters and passes, NINECHARS has nine; A to P are 16 IDs and pass, Q is the 17th. The
    // 3000 X's must report too_long, not long_id. The literal after \x01 is split because the hex
    // escape would otherwise take in the D and E.
    const route_case cases[] = {
        {"VERT", route_status::ok, "VERT"},
        {" vert/BbsEsInf ", route_status::ok, "VERT/BBSESINF"},
        {"A-1/B_2/C$3/{D}~", route_status::ok, "A-1/B_2/C$3/{D}~"},
        {"", route_status::empty},
        {"   ", route_status::empty},
        {"VERT/NINECHARS", route_status::long_id},
        {"VERT//NODE", route_status::empty_id},
        {"/VERT", route_status::empty_id},
        {"VERT/", route_status::empty_id},
        {"VERT NODE", route_status::bad_byte},
        {"VERT/NO\x01" "DE", route_status::bad_byte},
        {"VERT/NO\rDE", route_status::bad_byte},
        {"VERT/NODE\xE3", route_status::bad_byte},
        {"user@example.com", route_status::bad_byte},
        {"A/B/C/D/E/F/G/H/I/J/K/L/M/N/O/P", route_status::ok, "A/B/C/D/E/F/G/H/I/J/K/L/M/N/O/P"},
        {"A/B/C/D/E/F/G/H/I/J/K/L/M/N/O/P/Q", route_status::too_many_ids},
        {std::string(3000, 'X'), route_status::too_long},
    };
    // The trace goes through shown_bytes because some texts hold control bytes or a byte above
    // 0x7F.
    for (const auto& c : cases) {
        SCOPED_TRACE(shown_bytes(c.text));
        qwk_route r;
        EXPECT_EQ(parse_route(c.text, r), c.status);
        EXPECT_EQ(r.text(), c.route);
    }
}

// The node's IDs: NODEID first, else CONTROL.DAT's user name; the hub by its
// CONTROL.DAT and by the BBS ID.
TEST(NetmailRoute, NodeIdFromTheSettingOrControlDat) {
    control_dat c;
    c.present = true;
    c.user_name = "mynode";
    c.bbs_id = "VERT";
    struct id_case {
        std::string nodeid, user, bbs_id, bbsid;
        std::string node, hubs;
        std::size_t notes;
    };
    // In the third row the setting is no valid ID, so the node falls back to the user name, with
    // one note. "Dana Sysop" cannot serve as an ID either: the node stays empty, again with a
    // note. An empty user name and a nine-character BBS ID are passed over without one. VERT given
    // by both sources is listed once.
    const id_case cases[] = {
        {"", "mynode", "VERT", "VERT", "MYNODE", "VERT", 0},
        {"Other", "mynode", "VERT", "HUB1", "OTHER", "VERT,HUB1", 0},
        {"TOO LONG ID", "mynode", "", "HUB1", "MYNODE", "HUB1", 1},
        {"", "Dana Sysop", "VERT", "VERT", "", "VERT", 1},
        {"", "", "NINECHARS", "VERT", "", "VERT", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.nodeid + "|" + k.user);
        c.user_name = k.user;
        c.bbs_id = k.bbs_id;
        std::vector<std::string> notes;
        const netmail_ids ids = make_netmail_ids(k.nodeid, c, k.bbsid, notes);
        EXPECT_EQ(ids.node, k.node);
        std::string hubs;
        // Joined in list order, so a hub ID that is repeated or out of place fails the comparison
        // too.
        for (const auto& h : ids.hub) hubs += (hubs.empty() ? "" : ",") + h;
        EXPECT_EQ(hubs, k.hubs);
        EXPECT_EQ(notes.size(), k.notes);
    }
}

using block_t = std::array<std::uint8_t, 128>;

// Builds the 128-byte header of a netmail in conference 0. Fields start as spaces, which is how
// QWK pads them, and the block count of 2 stands for this header and one block of text.
block_t netmail_block(const std::string& to, const std::string& from, bool nettag) {
    block_t b;
    b.fill(' ');
    // A value longer than its field is cut to the field's length, so it can't run into the next
    // one.
    auto put = [&](std::size_t ofs, std::size_t len, const std::string& s) {
        std::memcpy(b.data() + ofs, s.data(), std::min(len, s.size()));
    };
    put(qwk::TO_OFS, qwk::TO_LEN, to);
    put(qwk::FROM_OFS, qwk::FROM_LEN, from);
    put(qwk::SUBJ_OFS, qwk::SUBJ_LEN, "Hello");
    put(qwk::BLOCKS_OFS, qwk::BLOCKS_LEN, "2");
    b[qwk::ACTIVE_OFS] = qwk::ACTIVE;
    b[qwk::CONF_OFS] = 0;
    b[qwk::CONF_OFS + 1] = 0;
    b[qwk::NETTAG_OFS] = nettag ? '*' : ' ';
    return b;
}

// Who an incoming netmail is for, and who it is from.
TEST(NetmailIn, ToTheNodeOrSysopIsForTheSysop) {
    config c;
    c.sysopname = "Dana Sysop";
    // Differs from sysopname so that a mix-up would show: no row expects this name, not even the
    // one whose sender is SYSOP.
    c.hostsysop = "Hub Operator";
    const net_state ns;  // no net status: netmail needs none
    struct to_case {
        std::string to, from;
        std::string want_to, want_from;
        bool logged;  // To nobody, or To NETMAIL
    };
    // MYNODE in either case, SYSOP, an empty name and NETMAIL are replaced by sysopname; the last
    // two must also be flagged. A user's name and the hub's ID VERT stay as they came.
    const to_case cases[] = {
        {"MYNODE", "BOB SMITH", "Dana Sysop", "BOB SMITH", false},
        {"mynode", "BOB SMITH", "Dana Sysop", "BOB SMITH", false},
        {"SYSOP", "BOB SMITH", "Dana Sysop", "BOB SMITH", false},
        {"", "BOB SMITH", "Dana Sysop", "BOB SMITH", true},
        {"CAROL JONES", "SYSOP", "CAROL JONES", "SYSOP", false},
        {"VERT", "BOB SMITH", "VERT", "BOB SMITH", false},
        {"NETMAIL", "BOB SMITH", "Dana Sysop", "BOB SMITH", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.to + "<-" + k.from);
        qwk_header q;
        const header_verdict v = decode_header(netmail_block(k.to, k.from, false), c, ns, q, nullptr, node_ids());
        EXPECT_EQ(v.count, 2);
        EXPECT_TRUE(v.routed);
        EXPECT_EQ(v.hub_conf, 0);
        EXPECT_EQ(q.to, k.want_to);
        EXPECT_EQ(q.from, k.want_from);
        EXPECT_EQ(v.empty_to || v.to_netmail, k.logged);
    }
    // Without a sender it is no mail (a block of NULs, say).
    block_t nobody = netmail_block("MYNODE", "", true);
    // The field is now a NUL followed by spaces. A count of 0 is how decode_header turns the block
    // down; the rows above get 2.
    nobody[qwk::FROM_OFS] = 0;
    qwk_header q;
    EXPECT_EQ(decode_header(nobody, c, ns, q, nullptr, node_ids()).count, 0);
}

TEST(NetmailIn, TheRouteKeptOrRefusedOrALoop) {
    using opt = std::optional<std::string>;
    struct route_case {
        const char* what;
        opt addr, via;
        bool via_cut;
        std::string stored;  // "" for a loop
        bool logged;
    };
    // The stored route starts with the hub: BBSESINF becomes VERT/BBSESINF, and vert/bbsesinf does
    // not get a second VERT. MYNODE makes a loop even in the middle of a route, as in
    // OTHER/MYNODE/X. A route that can't be read is stored as "?" and logged, but is no loop.
    const route_case cases[] = {
        {"on the hub itself", {}, {}, false, "VERT", false},
        {"empty values count as none", opt(""), opt(" "), false, "VERT", false},
        {"@VIA: a node of the hub", {}, opt("BBSESINF"), false, "VERT/BBSESINF", false},
        {"the hub named first, once kept", {}, opt("vert/bbsesinf"), false, "VERT/BBSESINF", false},
        {"SenderNetAddr wins over @VIA:", opt("OTHER/NODE7"), opt("BBSESINF"), false, "VERT/OTHER/NODE7", false},
        {"a loop", {}, opt("OTHER/MYNODE/X"), false, "", true},
        {"a loop named by SenderNetAddr", opt("mynode"), {}, false, "", true},
        {"control bytes", {}, opt("BBS\x01" "ESINF"), false, "?", true},
        {"an ID of nine", opt("VERT/NINECHARS"), {}, false, "?", true},
        {"an @VIA: line of thousands", {}, opt(std::string(1024, 'A')), true, "?", true},
        {"an e-mail address", opt("bob@mail.example"), {}, false, "?", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The sender's name holds a control byte on purpose: a note that quotes it raw would fail
        // the check on the note's bytes below.
        const netmail_route_in r = route_of_netmail(k.addr, k.via, k.via_cut, node_ids(), "BOB\x01SMITH");
        EXPECT_EQ(r.loop, k.stored.empty());
        if (!r.loop) {
            EXPECT_EQ(r.stored, k.stored);
        }
        EXPECT_EQ(!r.note.empty(), k.logged);
        // No byte of the hub's reaches the log unshown.
        for (char ch : r.note) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F);
    }
}

// How an answer or a new netmail leaves.
TEST(NetmailOut, AddressingByTheStoredOrTypedRoute) {
    using opt = std::optional<std::string>;
    struct plan_case {
        const char* what;
        std::string to;
        opt answered;
        bool long_names;
        std::string want_to, line;  // want_to "" when refused
    };
    // One character more than the 25 of the To field in a QWK header.
    const std::string name26(26, 'n');
    // The leading hub is dropped from the address line: VERT/OTHER/NODE7 leaves as OTHER/NODE7,
    // and VERT alone leaves nothing, so the mail goes straight to the user. A typed address wins
    // over the answered route. long_names lifts the limit of the header field but not that of the
    // address line, so name26 then passes alone and still fails with @X.
    const plan_case cases[] = {
        {"a user of the hub", "Bob Smith", {}, false, "Bob Smith", ""},
        {"an answer to the hub's own user", "Bob Smith", opt("VERT"), false, "Bob Smith", ""},
        {"an answer to a node", "Bob Smith", opt("VERT/BBSESINF"), false, "NETMAIL", "Bob Smith@BBSESINF"},
        {"an answer two hops away", "Bob Smith", opt("VERT/OTHER/NODE7"), false, "NETMAIL", "Bob Smith@OTHER/NODE7"},
        {"a typed address", "Bob Smith@bbsesinf", {}, false, "NETMAIL", "Bob Smith@BBSESINF"},
        {"a typed address wins over the answered", "Bob@X", opt("VERT/Y"), false, "NETMAIL", "Bob@X"},
        {"a typed address at the hub itself", "Bob Smith@VERT", {}, false, "Bob Smith", ""},
        {"a typed route from the hub", " Bob @ VERT/OTHER/NODE7 ", {}, false, "NETMAIL", "Bob@OTHER/NODE7"},
        {"To nobody", "", {}, false, "", ""},
        {"no route after @", "Bob@", {}, false, "", ""},
        {"no name before @", "@BBSESINF", {}, false, "", ""},
        {"a name too long for the address line", name26 + "@X", {}, true, "", ""},
        {"a name too long for the header", name26, {}, false, "", ""},
        {"... that QWKE carries whole", name26, {}, true, name26, ""},
        {"an ID of nine", "Bob@NINECHARS", {}, false, "", ""},
        {"a control byte", "Bob\x01@X", {}, false, "", ""},
        {"back to this node", "Bob@OTHER/MYNODE", {}, false, "", ""},
        {"an answer to a route that could not be read", "Bob", opt("?"), false, "", ""},
        {"an answer to a damaged stored route", "Bob", opt("VERT/\x01"), false, "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const netmail_plan p = plan_netmail(k.to, k.answered, node_ids(), k.long_names);
        // A plan is refused exactly when it gives a reason, and a refused plan must leave both the
        // name and the address line empty.
        EXPECT_EQ(p.why.empty(), !k.want_to.empty()) << p.why;
        EXPECT_EQ(p.to, k.want_to);
        EXPECT_EQ(p.address_line, k.line);
    }
}

// The argument counts blocks of 128 bytes, header included. 1 MiB is 8192 blocks, so 8191 is the
// largest size accepted and 8192 is refused.
TEST(NetmailOut, SizesTheHubTakes) {
    EXPECT_NE(netmail_size_problem(1), "");  // the header alone: no text
    EXPECT_EQ(netmail_size_problem(2), "");
    EXPECT_EQ(netmail_size_problem(NETMAIL_MAX_BYTES / 128 - 1), "");
    EXPECT_NE(netmail_size_problem(NETMAIL_MAX_BYTES / 128), "");  // exactly 1 MiB
}

}  // namespace
