// veskutil post and dump against the reference bases: posting the three
// reference messages reproduces the reference files byte for byte, and
// listing the reference areas gives the reference listings.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/harness.h"

namespace {

// Runs veskutil in a temporary tree and judges it by exit code, output and the files it leaves.
// The posting tests build their areas up one message at a time, so each expected number depends on
// the posts before it. The dump test runs in the reference directory instead, which fixture("")
// names, so that the same relative area names lead to the reference bases.
std::string fixture(const std::string& rel) { return std::string(VESK_FIXTURES_DIR) + "/msgapi/" + rel; }

struct post_input {
    const char* from;
    const char* to;
    const char* subj;
    const char* attr;
    const char* written;
    const char* arrived;
    const char* text;
};

// Entry i is posted as message i + 1, so the first must print 1 and leave sdm/1.msg. The values
// end up in the compared bytes: they and the reference files change together.
const post_input inputs[3] = {
    {"John Smith", "All", "Test message one", "0", "2024-03-15 14:30:00", "2024-03-16 09:15:42", "texts/msg1.txt"},
    {"Jane Doe", "John Smith", "Re: Test message one", "0", "2024-03-15 16:05:00", "2024-03-16 09:15:44",
     "texts/msg2.txt"},
    {"Hans Mueller", "Jane Doe", "High-bit bytes", "1", "2024-03-16 08:00:00", "2024-03-16 09:15:47",
     "texts/msg3.txt"},
};

TEST(veskutil_post, reproduces_the_reference_files) {
    temp_tree t;
    auto env = clean_env(t.root());
    for (int i = 0; i < 3; ++i) {
        const post_input& in = inputs[i];
        for (const char* type : {"squish", "msg"}) {
            SCOPED_TRACE(std::string(type) + " message " + std::to_string(i + 1));
            // The area is a base name for squish, giving testarea.sqd and testarea.sqi, but a
            // directory for msg, giving one numbered file per message. Both times are passed
            // because a time taken from the clock would break the byte comparison.
            run_result r = run_program(VESKUTIL_BIN,
                                       {"post", type, std::string(type) == "squish" ? "squish/testarea" : "sdm",
                                        "--from", in.from, "--to", in.to, "--subj", in.subj, "--attr", in.attr,
                                        "--orig", "1:100/200.0", "--zone", "1", "--written", in.written,
                                        "--arrived", in.arrived, fixture(in.text)},
                                       t.root(), env);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, std::to_string(i + 1) + "\n");
        }
    }
    for (const char* f : {"squish/testarea.sqd", "squish/testarea.sqi", "sdm/1.msg", "sdm/2.msg", "sdm/3.msg"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(t.read(f), t.read(fixture(f)));
    }
}

TEST(veskutil_dump, lists_the_reference_areas_as_their_listings) {
    temp_tree t;
    const std::string dir = fixture("");
    run_result sq = run_program(VESKUTIL_BIN, {"dump", "squish", "squish/testarea"}, dir, clean_env(t.root()));
    EXPECT_EQ(sq.exit_code, 0) << sq.err;
    EXPECT_EQ(sq.out, t.read(fixture("squish.dump.txt")));
    // The *.MSG listing was made with default zone 1.
    run_result sdm = run_program(VESKUTIL_BIN, {"dump", "msg", "sdm", "--zone", "1"}, dir, clean_env(t.root()));
    EXPECT_EQ(sdm.exit_code, 0) << sdm.err;
    EXPECT_EQ(sdm.out, t.read(fixture("sdm.dump.txt")));
}

// A reply as a BBS reader writes one: its own id and zone given, its REPLY
// taken from the parent's MSGID. The listing shows one kludge a line.
TEST(veskutil_post, kludges_and_reply_to_show_in_the_listing) {
    temp_tree t;
    t.write("text", "hi\r");
    for (const char* type : {"squish", "msg"}) {
        SCOPED_TRACE(type);
        const std::string area = std::string(type) + "area";
        // Puts the extra options before the text file, which stays the last argument. Each type
        // has its own area, so numbers start at 1 in both rounds: the parent is 1, the reply 2,
        // the post without an id 3, and the last post answers 3.
        auto post = [&](std::vector<std::string> extra) {
            std::vector<std::string> args = {"post", type, area, "--from", "A", "--to", "B", "--subj", "C"};
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back("text");
            return run_program(VESKUTIL_BIN, args, t.root(), clean_env(t.root()));
        };
        ASSERT_EQ(post({"--kludge", "MSGID: <7703.dove-gen@hub.example>"}).exit_code, 0);
        run_result r = post({"--kludge", "MSGID: 1:234/56 0000abce", "--kludge", "TZUTC: -0500", "--reply-to", "1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // A parent without an id gives no REPLY, and says so.
        ASSERT_EQ(post({}).exit_code, 0);
        r = post({"--reply-to", "3"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("no MSGID"), std::string::npos) << r.err;

        const run_result dump = run_program(VESKUTIL_BIN, {"dump", type, area}, t.root(), clean_env(t.root()));
        ASSERT_EQ(dump.exit_code, 0);
        // The doubled backslashes match the printed escape, four characters such as \x01, not the
        // control byte. Searching for all three lines at once also fixes their order: the given
        // kludges, then REPLY with the id of message 1.
        EXPECT_NE(dump.out.find("    |\\x01MSGID: 1:234/56 0000abce\n    |\\x01TZUTC: -0500\n"
                                "    |\\x01REPLY: <7703.dove-gen@hub.example>\\x00\n"),
                  std::string::npos)
            << dump.out;
    }
}

TEST(veskutil_post, bad_use_exits_2_with_one_line) {
    temp_tree t;
    t.write("text", "hi\r");
    // Each case has one defect, such as an unknown type, month 13 or no text file. A case needs at
    // least two arguments, since the failure message reads args[1].
    const std::vector<std::vector<std::string>> cases = {
        {"post", "jam", "a", "--from", "A", "--to", "B", "--subj", "C", "text"},
        {"post", "msg", "a", "--to", "B", "--subj", "C", "text"},
        {"post", "msg", "a", "--from", "A", "--to", "B", "--subj", "C", "--orig", "1:2", "text"},
        {"post", "msg", "a", "--from", "A", "--to", "B", "--subj", "C", "--written", "2024-13-01 00:00:00", "text"},
        {"post", "msg", "a", "--from", "A", "--to", "B", "--subj", "C", "--attr", "zz", "text"},
        {"post", "msg", "a", "--from", "A", "--to", "B", "--subj", "C"},
        {"post", "msg", "a", "--from", "A", "--to", "B", "--subj", "C", "--kludge", "", "text"},
        {"post", "msg", "a", "--from", "A", "--to", "B", "--subj", "C", "--reply-to", "0", "text"},
        {"dump", "msg"},
        {"dump", "other", "a"},
    };
    for (const auto& args : cases) {
        run_result r = run_program(VESKUTIL_BIN, args, t.root(), clean_env(t.root()));
        EXPECT_EQ(r.exit_code, 2) << args[0] << " " << args[1];
        // Silence fails here just as a longer usage text does.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // All the cases share one tree, so this single check catches an area left by any refused post.
    EXPECT_FALSE(t.exists("a"));
    // A missing area is a failure of the work, not of the use.
    run_result r = run_program(VESKUTIL_BIN, {"dump", "squish", "nothing"}, t.root(), clean_env(t.root()));
    EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
