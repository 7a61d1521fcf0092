// The reference bases: read exactly as listed, and rewritten byte for byte
// from the same inputs.
//
// Every byte of the rewritten files matches. The one difference from the
// library that wrote the fixtures is not visible in them: this library fills
// an empty Squish date text with the true seconds where that one halved them,
// and the fixtures' seconds are all zero.
#include <gtest/gtest.h>

#include "msgapi/squish_check.h"
#include "support/harness.h"
#include "support/msgapi_helpers.h"

namespace {

std::string file_bytes(const std::string& path) {
    temp_tree t;  // only for its reader
    return t.read(path);
}

struct expected_message {
    dword attr_squish;
    dword attr_sdm;
    word written_date, written_time, arrived_date, arrived_time;
    const char* ftsc;
};

const expected_message expected[3] = {
    {0x00020000, 0x0000, 0x586F, 0x73C0, 0x5870, 0x49F5, "15 Mar 24  14:30:00"},
    {0x00020000, 0x0000, 0x586F, 0x80A0, 0x5870, 0x49F6, "15 Mar 24  16:05:00"},
    {0x00020001, 0x0001, 0x5870, 0x4000, 0x5870, 0x49F7, "16 Mar 24  08:00:00"},
};

class fixture_read : public ::testing::TestWithParam<bool> {};

TEST_P(fixture_read, lists_every_field_text_and_length) {
    const bool squish = GetParam();
    const std::string path = squish ? msgapi_fixture("squish/testarea") : msgapi_fixture("sdm");
    const std::string sqd_before = file_bytes(msgapi_fixture("squish/testarea.sqd"));
    _minf minf;
    minf.def_zone = 1;
    ASSERT_EQ(MsgOpenApi(&minf), 0);
    HAREA a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, squish ? MSGTYPE_SQUISH : MSGTYPE_SDM);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MsgGetHighMsg(a), 3u);
    EXPECT_EQ(MsgGetNumMsg(a), 3u);
    auto inputs = fixture_messages();
    for (dword n = 1; n <= 3; ++n) {
        SCOPED_TRACE("message " + std::to_string(n));
        const expected_message& e = expected[n - 1];
        const XMSG& in = inputs[n - 1].xmsg;
        read_back r = read_message(a, n);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(MsgMsgnToUid(a, n), n);
        EXPECT_EQ(r.xmsg.attr, squish ? e.attr_squish : e.attr_sdm);
        EXPECT_EQ(field_string(r.xmsg.from, 36), field_string(in.from, 36));
        EXPECT_EQ(field_string(r.xmsg.to, 36), field_string(in.to, 36));
        EXPECT_EQ(field_string(r.xmsg.subj, 72), field_string(in.subj, 72));
        EXPECT_EQ(r.xmsg.orig.zone, 1);
        EXPECT_EQ(r.xmsg.orig.net, 100);
        EXPECT_EQ(r.xmsg.orig.node, 200);
        // *.MSG fills zones from the default zone; an INTL zone of 0 is ignored.
        EXPECT_EQ(r.xmsg.dest.zone, squish ? 0 : 1);
        EXPECT_EQ(r.xmsg.date_written.date, e.written_date);
        EXPECT_EQ(r.xmsg.date_written.time, e.written_time);
        EXPECT_EQ(r.xmsg.date_arrived.date, e.arrived_date);
        EXPECT_EQ(r.xmsg.date_arrived.time, e.arrived_time);
        EXPECT_EQ(field_string(r.xmsg.__ftsc_date, 20), e.ftsc);
        const std::string text = file_bytes(msgapi_fixture(inputs[n - 1].text_file));
        EXPECT_EQ(r.text, text);
        EXPECT_EQ(r.text_len, text.size());
        // The first read returns the true count, not one more per kludge line.
        EXPECT_EQ(r.first_read, text.size());
        if (squish) {
            EXPECT_EQ(r.ctrl_len, 0u);
        } else {
            EXPECT_EQ(r.ctrl_len, 22u);
            EXPECT_EQ(r.ctrl, std::string("\x01INTL 0:0/0 1:100/200\0", 22));
        }
    }
    EXPECT_EQ(MsgOpenMsg(a, MOPEN_READ, 4), nullptr);
    EXPECT_EQ(msgapierr, MERR_NOENT);
    EXPECT_EQ(MsgCloseArea(a), 0);
    MsgCloseApi();
    // Opening and reading changed nothing.
    EXPECT_EQ(file_bytes(msgapi_fixture("squish/testarea.sqd")), sqd_before);
}

INSTANTIATE_TEST_SUITE_P(formats, fixture_read, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "squish" : "sdm"; });

TEST(fixture_base, squish_fixture_passes_the_full_check) {
    std::string problem;
    EXPECT_TRUE(squish_check_base(msgapi_fixture("squish/testarea"), problem)) << problem;
}

TEST(fixture_write, same_three_messages_give_identical_files) {
    temp_tree t;
    for (const auto& m : fixture_messages()) {
        const std::string text = file_bytes(msgapi_fixture(m.text_file));
        UMSGID uid_sq = post_message(t.path("squish/testarea"), MSGTYPE_SQUISH, 1, m.xmsg, text);
        UMSGID uid_sdm = post_message(t.path("sdm"), MSGTYPE_SDM, 1, m.xmsg, text);
        EXPECT_NE(uid_sq, 0u);
        EXPECT_EQ(uid_sq, uid_sdm);
    }
    for (const char* f : {"squish/testarea.sqd", "squish/testarea.sqi", "sdm/1.msg", "sdm/2.msg", "sdm/3.msg"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(t.read(f), file_bytes(msgapi_fixture(f)));
    }
    EXPECT_EQ(t.list("sdm"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
    EXPECT_EQ(t.list("squish"), (std::vector<std::string>{"testarea.sqd", "testarea.sqi"}));
}

}  // namespace
