// The Export command from end to end: real Squish and *.MSG areas, the real
// vesk binary, real zip and unzip; the reply packet checked byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/reply_fixture.h"

namespace {

// 0xE3 is the byte that ends a line in QWK text. The posted texts end their lines with \r, so in
// the expected texts E stands wherever a \r was kept and wherever the export wraps a line.
const std::string E = "\xE3";
// Expected only in conferences whose CONFERENCE line ends in 1, and there only under messages
// without an Origin line of their own. "My Board" must match the YOURTAG1 value the tests set. It
// is built from E, so it has to stay below it.
const std::string TAG = " * Vesk-Max 1.00 * My Board" + E;

// Fills only subject, text and attributes. The other fields keep the defaults of bbs_message, and
// because the same object is posted and later handed to reply_blocks, the expected header follows
// from what was posted.
bbs_message msg(const std::string& subj, const std::string& text, dword attr = 0) {
    bbs_message m;
    m.subj = subj;
    m.text = text;
    m.attr = attr;
    return m;
}

// The reply message file inside the packet, split into the BBS ID block and
// one string per message.
std::vector<std::string> packet_parts(const bbs_tree& bbs, const std::string& name = "rep/HUB1.REP") {
    // Element 0 is the BBS ID block, so a packet with n messages gives n + 1 parts. The parts have
    // been through visible(), and an expected list must go through it too before the two are
    // compared.
    return visible(split_reply(unzip_member(bbs.path(name), "HUB1.MSG")));
}

// Each posted message carries one trait the export has to treat specially, and one run sends them
// all, so the packet is compared as a whole: order of conferences, order within a conference,
// headers and texts.
TEST(ExportPacket, ConferencesInRisingOrderWithCleanedTextsAndTags) {
    bbs_tree bbs;
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Local", "msg", "areas/local");
    bbs.add_area("Readonly", "squish", "areas/ro");
    bbs.add_area("Other", "msg", "areas/other");
    ASSERT_EQ(bbs.make_areas(), 0);
    // Listed out of order: the packet follows the conference numbers.
    bbs.cfg.add("CONFERENCE", "30,Other,0");
    // The last field is 1 for this conference alone, so its messages are the only ones expected
    // with a tear line and tag added.
    bbs.cfg.add("CONFERENCE", "10,General,1");
    bbs.cfg.add("CONFERENCE", "40,Readonly,0");
    bbs.cfg.add("CONFERENCE", "20,Local,0");
    // Counted from zero: Readonly is the third area and also the third CONFERENCE line. The
    // setting does not take the hub's number, which is 40 here.
    bbs.cfg.set("READONLY", "2");
    bbs.cfg.set("YOURTAG1", "My Board");
    bbs.cfg.set("FIDO_TAGS", "Y");
    bbs.write_config();

    // Thirty words of six letters: lines of eleven words (76 columns).
    std::string para, wrapped;
    // Eleven words take 11 * 6 + 10 = 76 columns and a twelfth would make 83, so the breaks fall
    // before words 12 and 23, giving lines of 11, 11 and 8 words. In wrapped, E replaces the space
    // at a break and is not added to it.
    for (int i = 1; i <= 30; ++i) {
        std::string w = "word" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        para += (i > 1 ? " " : "") + w;
        wrapped += (i == 1 ? "" : (i == 12 || i == 23) ? E : " ") + w;
    }
    // The SEEN-BY and PATH lines must disappear. What is left has no tear line, so "---" is put in
    // before the tag.
    const bbs_message g1 = msg("Seen-by lines", "Hello all\rSEEN-BY: 1/2 3/4\rPATH: 1/2\r");
    // The message brings its own tear line, which is kept with no second one added, and the empty
    // lines after it are dropped so that the tag follows directly.
    const bbs_message g2 = msg("A long paragraph", para + "\r--- Editor 1.0\r\r\r");
    // A message that already has an Origin line goes out as it is, with neither tear line nor tag,
    // although its conference asks for them.
    bbs_message g3 = msg("Origin", "Text\r * Origin: Somewhere (1:2/3)\r");
    // Thirty characters, more than the 25 a QWK header has for a name. The subject of o1 is just
    // as long and tests the same limit for subjects.
    g3.to = "Somebody With A Very Long Name";
    // Only the \r ends a line. The \n after it turns into a space, which is why the second line is
    // expected as " Line two".
    const bbs_message l1 = msg("CR LF", "Line one\r\nLine two\r");
    const bbs_message r1 = msg("Never sent", "Read only\r");
    const bbs_message o1 = msg("A subject of thirty characters", "Other text\r");
    // A message without text still gets its header in the packet and still moves the pointer: the
    // area Other ends at 2, not 1.
    const bbs_message o2 = msg("Empty", "");
    // The flag must agree with the type given to add_area: true writes to a Squish base, false
    // writes *.MSG files.
    post_messages(bbs.path("areas/general"), true, {g1, g2, g3});
    post_messages(bbs.path("areas/local"), false, {l1});
    post_messages(bbs.path("areas/ro"), true, {r1});
    post_messages(bbs.path("areas/other"), false, {o1, o2});

    run_result r = bbs.run_vesk({"E", "HUB1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    EXPECT_EQ(zip_members(bbs.path("rep/HUB1.REP")), std::vector<std::string>{"HUB1.MSG"});
    const std::vector<std::string> want = visible(std::vector<std::string>{
        reply_id_block("HUB1"),
        reply_blocks(' ', 10, g1, "Hello all" + E + "---" + E + TAG),
        reply_blocks(' ', 10, g2, wrapped + E + "--- Editor 1.0" + E + TAG),
        reply_blocks(' ', 10, g3, "Text" + E + " * Origin: Somewhere (1:2/3)" + E),
        reply_blocks(' ', 20, l1, "Line one" + E + " Line two" + E),
        reply_blocks(' ', 30, o1, "Other text" + E),
        reply_blocks(' ', 30, o2, ""),
    });
    EXPECT_TRUE(same_lines(want, packet_parts(bbs)));

    // The file has 1000 slots, filled in the order of the add_area calls and not by hub number or
    // by the order of the CONFERENCE lines. Slot 0 is General with three messages, slot 1 Local,
    // slot 2 Readonly, slot 3 Other.
    const auto p = pointers_of(bbs.read("pnt/HUB1.PNT"));
    ASSERT_EQ(p.size(), 1000u);
    EXPECT_EQ(p[0], 3u);
    EXPECT_EQ(p[1], 1u);
    EXPECT_EQ(p[2], 0u) << "a READONLY conference keeps its pointer";
    EXPECT_EQ(p[3], 2u);

    const auto log = bbs.log_lines();
    EXPECT_TRUE(has_line(log, "Exporting packet:HUB1")) << bbs.log();
    EXPECT_FALSE(bbs.exists("$temp$")) << "the work directory goes at the end";
}

// Both areas hold the same five messages and the limit applies to each by itself, so one pair of
// numbers describes both conferences.
struct limit_case {
    const char* limit;
    int first, second;  // messages per conference sent by the first and second run
};

TEST(ExportPacket, LimitPerConferenceAndContinuation) {
    // With 2, the runs send messages 1-2 and then 3-4, and the fifth is still waiting. With 9, the
    // first run takes all five and the second finds nothing. With 0, neither run sends anything.
    const limit_case cases[] = {{"0", 0, 0}, {"1", 1, 1}, {"2", 2, 2}, {"9", 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("limit ") + c.limit);
        bbs_tree bbs;
        bbs.add_area("Sq", "squish", "areas/sq");
        bbs.add_area("Dir", "msg", "areas/dir");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "1,Sq,0");
        bbs.cfg.add("CONFERENCE", "2,Dir,0");
        bbs.write_config();
        std::vector<bbs_message> five;
        for (int i = 1; i <= 5; ++i) five.push_back(msg("Msg " + std::to_string(i), "Text " + std::to_string(i) + "\r"));
        post_messages(bbs.path("areas/sq"), true, five);
        post_messages(bbs.path("areas/dir"), false, five);

        // The start is counted from zero while subjects and texts count from one: expected(2, 2)
        // is "Msg 3" and "Msg 4" for conference 1, then the same two for conference 2.
        auto expected = [&](int from, int count) {
            std::vector<std::string> v = {reply_id_block("HUB1")};
            for (std::uint16_t hub : {1, 2})
                for (int i = from; i < from + count; ++i)
                    v.push_back(reply_blocks(' ', hub, five[i], "Text " + std::to_string(i + 1) + E));
            return visible(v);
        };

        ASSERT_EQ(bbs.run_vesk({"E", "HUB1", c.limit}).exit_code, 0);
        // A limit of 0 is a normal run with an empty result: no packet, but a full pointer file
        // with both pointers still at 0.
        if (c.first == 0) {
            EXPECT_FALSE(bbs.exists("rep/HUB1.REP"));
            EXPECT_TRUE(has_line(bbs.log_lines(), "Nothing to export!"));
        } else {
            EXPECT_TRUE(same_lines(expected(0, c.first), packet_parts(bbs)));
        }
        auto p = pointers_of(bbs.read("pnt/HUB1.PNT"));
        ASSERT_EQ(p.size(), 1000u);
        EXPECT_EQ(p[0], static_cast<std::uint32_t>(c.first));
        EXPECT_EQ(p[1], static_cast<std::uint32_t>(c.first));

        // Read before the second run, because a run that makes a new packet renames this one to
        // HUB1.RE1.
        const std::string first_packet = bbs.read("rep/HUB1.REP");
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1", c.limit}).exit_code, 0);
        if (c.second == 0) {
            EXPECT_EQ(bbs.read("rep/HUB1.REP"), first_packet) << "nothing new: the packet stays for the mailer";
            EXPECT_FALSE(bbs.exists("rep/HUB1.RE1"));
        } else {
            EXPECT_TRUE(same_lines(expected(c.first, c.second), packet_parts(bbs)));
            EXPECT_TRUE(same_lines(expected(0, c.first), packet_parts(bbs, "rep/HUB1.RE1")))
                << "the first packet moved to its first generation";
        }
        // The pointers add up over the runs: 0, 2, 4 and 5 for the four limits.
        p = pointers_of(bbs.read("pnt/HUB1.PNT"));
        ASSERT_EQ(p.size(), 1000u);
        EXPECT_EQ(p[0], static_cast<std::uint32_t>(c.first + c.second));
    }
}

TEST(ExportPacket, LongMessageGoesWholeAndLeavesNothingBehind) {
    bbs_tree bbs;
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Dir", "msg", "areas/dir");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "1,General,1");
    bbs.cfg.add("CONFERENCE", "2,Dir,1");
    bbs.cfg.set("YOURTAG1", "My Board");
    bbs.cfg.set("FIDO_TAGS", "Y");
    bbs.write_config();
    // 800 lines of 50 columns: 40,800 bytes, more than two work buffers.
    std::string lines, qwk_lines;
    // Every line starts with its own six-digit number, so a line lost, doubled or swapped where
    // one buffer ends and the next begins shows in the comparison. At 50 columns no line is long
    // enough to be wrapped.
    for (int i = 0; i < 800; ++i) {
        const std::string line = std::to_string(100000 + i) + std::string(44, 'x');
        lines += line + "\r";
        qwk_lines += line + E;
    }
    const bbs_message big = msg("Big", lines + "--- Ed\r");
    // Posted after the long message so that any text left over from it would turn up here. Its
    // expected form has an empty line before the added "---", unlike the message whose SEEN-BY
    // lines were removed.
    const bbs_message small = msg("Small", "Hi\r");
    post_messages(bbs.path("areas/general"), true, {big, small});
    post_messages(bbs.path("areas/dir"), false, {big, small});

    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    const std::vector<std::string> want = visible(std::vector<std::string>{
        reply_id_block("HUB1"),
        reply_blocks(' ', 1, big, qwk_lines + "--- Ed" + E + TAG),
        reply_blocks(' ', 1, small, "Hi" + E + E + "---" + E + TAG),
        reply_blocks(' ', 2, big, qwk_lines + "--- Ed" + E + TAG),
        reply_blocks(' ', 2, small, "Hi" + E + E + "---" + E + TAG),
    });
    EXPECT_TRUE(same_lines(want, packet_parts(bbs)));
}

TEST(ExportPacket, PrivateMessagesOnlyFromPrivateConferences) {
    bbs_tree bbs;
    bbs.add_area("Pub", "squish", "areas/pub");
    bbs.add_area("Priv", "msg", "areas/priv");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "5,Pub,0");
    bbs.cfg.add("CONFERENCE", "6,Priv,0");
    // Counted from zero like READONLY: this is Priv, the second area, with hub number 6.
    bbs.cfg.set("PRIVATE", "1");
    bbs.write_config();
    const bbs_message pub1 = msg("Public", "One\r");
    // Lies between two public messages, so the export has to step over it and go on. It shares its
    // subject with priv1, and only the text tells them apart.
    const bbs_message hidden = msg("Private", "Secret\r", MSGPRIVATE);
    const bbs_message pub2 = msg("Public read", "Two\r", MSGREAD);
    const bbs_message priv1 = msg("Private", "For you\r", MSGPRIVATE);
    const bbs_message priv2 = msg("Private read", "Read\r", MSGPRIVATE | MSGREAD);
    post_messages(bbs.path("areas/pub"), true, {pub1, hidden, pub2});
    post_messages(bbs.path("areas/priv"), false, {priv1, priv2});

    // A limit of 2: the private message that is not sent costs nothing.
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1", "2"}).exit_code, 0);
    // The first argument is the status byte of the QWK header: ' ' for public and '-' for public
    // and read, '+' for private and '*' for private and read.
    const std::vector<std::string> want = visible(std::vector<std::string>{
        reply_id_block("HUB1"),
        reply_blocks(' ', 5, pub1, "One" + E),
        reply_blocks('-', 5, pub2, "Two" + E),
        reply_blocks('+', 6, priv1, "For you" + E),
        reply_blocks('*', 6, priv2, "Read" + E),
    });
    EXPECT_TRUE(same_lines(want, packet_parts(bbs)));
    const auto p = pointers_of(bbs.read("pnt/HUB1.PNT"));
    ASSERT_EQ(p.size(), 1000u);
    // The pointer stands at 3 though only two messages went out: the private one is passed over
    // for good and is not looked at again by the next run.
    EXPECT_EQ(p[0], 3u);
    EXPECT_EQ(p[1], 2u);
}

TEST(ExportPacket, AppendAddsToTheExistingPacket) {
    bbs_tree bbs;
    bbs.add_area("General", "squish", "areas/general");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "7,General,0");
    // Lower case on purpose: the other tests write "Y", and both must switch the setting on.
    bbs.cfg.set("APPEND", "y");
    bbs.write_config();
    std::vector<bbs_message> m;
    for (int i = 1; i <= 5; ++i) m.push_back(msg("Msg " + std::to_string(i), "Text " + std::to_string(i) + "\r"));

    post_messages(bbs.path("areas/general"), true, {m[0], m[1]});
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    ASSERT_EQ(packet_parts(bbs).size(), 3u);

    post_messages(bbs.path("areas/general"), true, {m[2], m[3], m[4]});
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    // One ID block for all five messages: the second run adds its blocks behind the old ones and
    // does not begin a second reply file.
    std::vector<std::string> want = {reply_id_block("HUB1")};
    for (int i = 0; i < 5; ++i) want.push_back(reply_blocks(' ', 7, m[i], "Text " + std::to_string(i + 1) + E));
    EXPECT_TRUE(same_lines(visible(want), packet_parts(bbs)));
    EXPECT_EQ(zip_members(bbs.path("rep/HUB1.REP")), std::vector<std::string>{"HUB1.MSG"});
    EXPECT_FALSE(bbs.exists("rep/HUB1.RE1")) << "with APPEND the packet is not rotated";
}

// With APPEND the new replies join the packet that waits for the mailer. A
// packet that is there but cannot be unpacked stops the run: written back
// with only the new replies, it would lose the old ones, whose pointers are
// saved. Packet and pointers stay as they were; once the packet is gone
// (taken by the mailer, or moved away by the sysop) the replies go out.
TEST(ExportPacket, AppendToAPacketThatCannotBeUnpackedEndsTheRun) {
    bbs_tree bbs;
    bbs.add_area("General", "squish", "areas/general");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "7,General,0");
    bbs.cfg.set("APPEND", "Y");
    bbs.write_config();
    const bbs_message one = msg("One", "Text\r");
    post_messages(bbs.path("areas/general"), true, {one});
    // The ZIP signature with no archive behind it: the file exists, so it cannot be taken for a
    // missing packet, yet unpacking it fails.
    bbs.write("rep/HUB1.REP", "PK\x03\x04 a packet cut short");
    const std::string old_packet = bbs.read("rep/HUB1.REP");

    // This abnormal end also gives exit code 0, so the test has to tell it from success by the
    // log, the untouched packet and the missing pointer file.
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    EXPECT_TRUE(has_line(bbs.log_lines(), "Error unpacking reply packet " + bbs.path("rep/HUB1.REP"))) << bbs.log();
    EXPECT_EQ(bbs.read("rep/HUB1.REP"), old_packet);
    EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT")) << "the abnormal end saves no pointers";
    EXPECT_FALSE(bbs.exists("$temp$"));

    std::error_code ec;
    // The message that could not be sent goes out now, because its pointer was not saved. The
    // packet then holds the ID block and that one message.
    std::filesystem::rename(bbs.path("rep/HUB1.REP"), bbs.path("rep/HUB1.BAD"), ec);
    ASSERT_FALSE(ec);
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    EXPECT_TRUE(same_lines(visible(std::vector<std::string>{reply_id_block("HUB1"), reply_blocks(' ', 7, one, "Text" + E)}),
                           packet_parts(bbs)));
}

// The packet made before waits for the mailer: it moves to its first
// generation only when a new packet takes its place. An export that finds
// nothing, also twice in a row, or whose COMPRESS fails, leaves it and its
// generations where they are; once the mailer has fetched it, the
// generations stay as they are for the new packet too.
TEST(ExportPacket, ThePreviousPacketMovesAsideOnlyForANewOne) {
    struct rotation_case {
        const char* what;
        int posts;             // new local messages before the runs
        int runs;              // exports in a row
        const char* compress;  // the COMPRESS setting
        bool new_packet;       // the last run made one
        bool fetched = false;  // the mailer took the previous packet before the runs
    };
    const rotation_case cases[] = {
        {"nothing to export", 0, 1, "zip -j -q", false},
        {"nothing to export, twice", 0, 2, "zip -j -q", false},
        {"COMPRESS fails", 1, 1, "false", false},
        {"a new packet", 1, 1, "zip -j -q", true},
        {"a new packet, then nothing", 1, 2, "zip -j -q", true},
        {"the previous packet fetched, a new one, twice", 1, 2, "zip -j -q", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree bbs;
        bbs.add_area("General", "squish", "areas/general");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "7,General,0");
        bbs.cfg.set("COMPRESS", c.compress);
        bbs.write_config();
        bbs.write("rep/HUB1.REP", "the packet of the last run");
        bbs.write("rep/HUB1.RE1", "the one before");
        for (int i = 0; i < c.posts; ++i) post_messages(bbs.path("areas/general"), true, {msg("New", "New text\r")});

        std::string made;
        for (int run = 0; run < c.runs; ++run) {
            if (c.fetched) {
                std::filesystem::remove(bbs.path("rep/HUB1.REP"));
                post_messages(bbs.path("areas/general"), true, {msg("New", "New text\r")});
            }
            ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
            if (run == 0) made = bbs.read("rep/HUB1.REP");
        }
        if (c.fetched) {
            EXPECT_EQ(split_reply(unzip_member(bbs.path("rep/HUB1.REP"), "HUB1.MSG")).size(), 2u);
            EXPECT_EQ(bbs.read("rep/HUB1.RE1"), "the one before");
            EXPECT_EQ(bbs.list("rep").size(), 2u);
        } else if (c.new_packet) {
            EXPECT_EQ(bbs.read("rep/HUB1.REP"), made) << "a later run that finds nothing leaves it";
            EXPECT_EQ(split_reply(unzip_member(bbs.path("rep/HUB1.REP"), "HUB1.MSG")).size(), 2u);
            EXPECT_EQ(bbs.read("rep/HUB1.RE1"), "the packet of the last run");
            EXPECT_EQ(bbs.read("rep/HUB1.RE2"), "the one before");
        } else {
            EXPECT_EQ(bbs.read("rep/HUB1.REP"), "the packet of the last run");
            EXPECT_EQ(bbs.read("rep/HUB1.RE1"), "the one before");
            EXPECT_EQ(bbs.list("rep").size(), 2u);
        }
        if (c.posts == 0) {
            const auto log = bbs.log_lines();
            EXPECT_TRUE(has_line(log, "Exporting packet:HUB1")) << bbs.log();
            EXPECT_TRUE(has_line(log, "Nothing to export!")) << bbs.log();
            const screen_dump s = bbs.screen();
            ASSERT_TRUE(s.ok);
            EXPECT_EQ(s.text_at(15, 31, 18), "Nothing to export!");
            EXPECT_EQ(s.attr(15, 31), 4);
            EXPECT_EQ(pointers_of(bbs.read("pnt/HUB1.PNT")).size(), 1000u) << "the pointers are saved";
        }
    }
}

TEST(ExportPacket, ReplyFileThatCannotBeOpenedEndsTheRun) {
    bbs_tree bbs;
    bbs.add_area("General", "squish", "areas/general");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "7,General,0");
    // Needed here: it is what makes the run unpack the waiting packet, and so put the link where
    // the reply file is to be opened.
    bbs.cfg.set("APPEND", "Y");
    // A sysop's own EXTRACT, plain unzip, which (unlike vesk-unzip) unpacks
    // links as they are stored.
    bbs.write("plain-unzip", "#!/bin/sh\nexec unzip -o -qq -j \"$1\" -d \"$2\"\n");
    ASSERT_EQ(::chmod(bbs.path("plain-unzip").c_str(), 0755), 0);
    bbs.cfg.set("EXTRACT", bbs.path("plain-unzip"));
    bbs.write_config();
    post_messages(bbs.path("areas/general"), true, {msg("One", "Text\r")});
    // The previous packet unpacks a directory (through a link) where the
    // reply message file belongs.
    bbs.make_dir("old/dir");
    ASSERT_EQ(symlink(bbs.path("old/dir").c_str(), bbs.path("old/HUB1.MSG").c_str()), 0);
    // -y stores the link itself; without it zip would follow the link to the directory. Running in
    // old/ keeps the member's name to plain HUB1.MSG, the name the export looks for.
    ASSERT_EQ(run_program("/usr/bin/zip", {"-q", "-y", bbs.path("rep/HUB1.REP"), "HUB1.MSG"}, bbs.path("old"),
                          clean_env(bbs.root()))
                  .exit_code,
              0);
    const std::string old_packet = bbs.read("rep/HUB1.REP");

    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    const screen_dump s = bbs.screen();
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.text_at(15, 0, 27), "Error opening message file!");
    EXPECT_EQ(bbs.read("rep/HUB1.REP"), old_packet);
    EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT")) << "the abnormal end saves no pointers";
}

TEST(ExportPacket, CompressFailingKeepsThePointers) {
    bbs_tree bbs;
    bbs.add_area("General", "squish", "areas/general");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "7,General,0");
    // The command false makes no file and reports failure, so this is the plain case; a COMPRESS
    // that fails after writing a packet has its own test.
    bbs.cfg.set("COMPRESS", "false");
    bbs.write_config();
    post_messages(bbs.path("areas/general"), true, {msg("One", "Text\r")});
    bbs.write("rep/HUB1.REP", "the packet of the last run");
    bbs.write("rep/HUB1.RE1", "the one before");

    run_result r = bbs.run_vesk({"E", "HUB1"});
    ASSERT_EQ(r.exit_code, 0);
    // No new packet took its place: the unfetched one stays, and so do the
    // generations.
    EXPECT_EQ(bbs.read("rep/HUB1.REP"), "the packet of the last run");
    EXPECT_EQ(bbs.read("rep/HUB1.RE1"), "the one before");
    EXPECT_EQ(bbs.list("rep").size(), 2u);
    const auto log = bbs.log_lines();
    EXPECT_TRUE(has_line(log, "Error Compressing messages")) << bbs.log();
    const screen_dump s = bbs.screen();
    ASSERT_TRUE(s.ok);
    const std::string text = "Compressing Messages: Error 0";
    // The text has 29 characters, so it is looked for from column (80 - 29 - 1) / 2 = 25.
    EXPECT_EQ(s.text_at(15, static_cast<int>(80 - text.size() - 1) / 2, static_cast<int>(text.size())), text);
    // The message never reached a packet, so the next run must send it.
    EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT"));
    EXPECT_FALSE(bbs.exists("$temp$"));

    bbs.cfg.set("COMPRESS", "zip -j -q");
    bbs.write_config();
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    // The ID block and the message, once. Only this run, which makes a packet, moves the waiting
    // one to RE1.
    EXPECT_EQ(packet_parts(bbs).size(), 2u);
    EXPECT_EQ(bbs.read("rep/HUB1.RE1"), "the packet of the last run");
}

// A COMPRESS that writes the packet and then reports failure: the run keeps
// its pointers, so the packet it made must not wait for the mailer, or the
// hub would get every message twice (once in it, once from the next run).
// A packet of an earlier run goes back to its place.
TEST(ExportPacket, APacketFromAFailedCompressIsNotLeftForTheHub) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier packet waiting" : "no earlier packet");
        bbs_tree bbs;
        bbs.add_area("General", "squish", "areas/general");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "7,General,0");
        // Hands all its arguments on to zip, so a complete packet exists by the time the exit code
        // says otherwise. It is started through sh and needs no execute permission.
        bbs.write("packs_then_fails", "zip -j -q \"$@\"\nexit 1\n");
        bbs.cfg.set("COMPRESS", "sh " + bbs.path("packs_then_fails"));
        bbs.write_config();
        post_messages(bbs.path("areas/general"), true, {msg("One", "Text\r")});
        if (earlier) bbs.write("rep/HUB1.REP", "the packet of the last run");

        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        EXPECT_TRUE(has_line(bbs.log_lines(), "Error Compressing messages")) << bbs.log();
        EXPECT_FALSE(bbs.exists("pnt/HUB1.PNT"));
        if (earlier) {
            EXPECT_EQ(bbs.read("rep/HUB1.REP"), "the packet of the last run");
            // Counting the files shows that neither the new packet nor the earlier one was left
            // behind under some other name.
            EXPECT_EQ(bbs.list("rep").size(), 1u);
        } else {
            EXPECT_FALSE(bbs.exists("rep/HUB1.REP"));
        }

        // The next run sends the message, once.
        bbs.cfg.set("COMPRESS", "zip -j -q");
        bbs.write_config();
        ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
        // Compares the whole list of subjects, so a message sent twice would fail here as surely
        // as one that was lost.
        EXPECT_EQ(reply_subjects(bbs.path("rep/HUB1.REP")), std::vector<std::string>{"One"});
        if (earlier) {
            EXPECT_EQ(bbs.read("rep/HUB1.RE1"), "the packet of the last run");
        }
    }
}

}  // namespace
