// Import then export: what came from the hub is not sent back to it, and
// what the BBS wrote afterwards is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/reply_fixture.h"

namespace {

const std::string E = "\xE3";

TEST(ExportRoundTrip, ImportedMessagesAreNotSentBack) {
    bbs_tree bbs;
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Local", "msg", "areas/local");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,0");
    bbs.cfg.add("CONFERENCE", "13,Local,0");
    bbs.write_config();

    // One local message already went to the hub in an earlier run.
    bbs_message old;
    old.subj = "Old local";
    post_messages(bbs.path("areas/general"), true, {old});
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    ASSERT_EQ(split_reply(unzip_member(bbs.path("rep/HUB1.REP"), "HUB1.MSG")).size(), 2u);
    const std::string first_packet = bbs.read("rep/HUB1.REP");

    // The hub's packet: the producer block, then two messages for each area,
    // each with the net tag that lets it in.
    std::string dat = padded("Produced by the hub", 128);
    for (std::uint16_t hub : {12, 13})
        for (int i = 1; i <= 2; ++i) {
            bbs_message m;
            m.from = "Hub User";
            m.subj = "From hub " + std::to_string(i);
            dat += reply_blocks(' ', hub, m, "Hub text " + std::to_string(i) + E);
        }
    bbs.write("hub/MESSAGES.DAT", dat);
    ASSERT_EQ(run_program("/usr/bin/zip", {"-j", "-q", bbs.path("qwk/HUB1.QWK"), bbs.path("hub/MESSAGES.DAT")},
                          bbs.root(), clean_env(bbs.root()))
                  .exit_code,
              0);
    run_result r = bbs.run_vesk({"I", "HUB1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto p = pointers_of(bbs.read("pnt/HUB1.PNT"));
    ASSERT_EQ(p.size(), 1000u);
    ASSERT_EQ(p[0], 3u) << bbs.log();
    ASSERT_EQ(p[1], 2u) << bbs.log();

    // Nothing new of the BBS's own: nothing goes out.
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    EXPECT_TRUE(has_line(bbs.log_lines(), "Nothing to export!")) << bbs.log();
    EXPECT_EQ(bbs.read("rep/HUB1.REP"), first_packet) << "the packet not yet fetched stays";
    EXPECT_FALSE(bbs.exists("rep/HUB1.RE1"));

    // A reply written on the BBS after the import goes, and only it.
    bbs_message reply;
    reply.subj = "Re: From hub 1";
    reply.text = "My answer\r";
    post_messages(bbs.path("areas/local"), false, {reply});
    ASSERT_EQ(bbs.run_vesk({"E", "HUB1"}).exit_code, 0);
    const std::vector<std::string> want = visible(std::vector<std::string>{
        reply_id_block("HUB1"),
        reply_blocks(' ', 13, reply, "My answer" + E),
    });
    EXPECT_TRUE(same_lines(want, visible(split_reply(unzip_member(bbs.path("rep/HUB1.REP"), "HUB1.MSG")))));
}

}  // namespace
