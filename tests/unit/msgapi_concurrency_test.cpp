// Two processes writing one Squish base and one *.MSG area at the same time,
// message after message, each keeping the library open for its whole run
// and opening and closing the area for each message, as the import does
// with an interleaved packet (so a Squish base's kept descriptors are taken
// again after the other process wrote): every message must arrive exactly
// once and the base must stay consistent.
#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "msgapi/squish_check.h"
#include "support/harness.h"
#include "support/msgapi_helpers.h"

namespace {

constexpr int WRITERS = 2;
constexpr int MESSAGES = 400;

std::string text_of(int writer, int i) {
    return "writer " + std::to_string(writer) + " message " + std::to_string(i) + "\r";
}

// Runs the writers in child processes, released together; true when every
// child wrote all its messages.
bool run_writers(const std::string& path, word type) {
    int gate[2];
    if (::pipe(gate) != 0) return false;
    std::vector<pid_t> kids;
    for (int w = 0; w < WRITERS; ++w) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            if (::read(gate[0], &c, 1) != 0) ::_exit(3);  // wait for the gate to open
            _minf minf;
            minf.def_zone = 1;
            if (MsgOpenApi(&minf) != 0) ::_exit(2);
            for (int i = 0; i < MESSAGES; ++i) {
                XMSG x = make_xmsg("Writer", "All", "Load");
                if (post_in_open_library(path, type, x, text_of(w, i)) == 0) ::_exit(1);
            }
            MsgCloseApi();
            ::_exit(0);
        }
        if (pid < 0) return false;
        kids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // opens the gate
    bool ok = true;
    for (pid_t pid : kids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// Every message of the area read back, counted by text.
std::map<std::string, int> texts_in(HAREA a) {
    std::map<std::string, int> seen;
    for (dword n = 1; n <= MsgGetHighMsg(a); ++n) {
        read_back r = read_message(a, n);
        if (r.ok) ++seen[r.text];
    }
    return seen;
}

void expect_all_once(const std::map<std::string, int>& seen) {
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(WRITERS * MESSAGES));
    for (int w = 0; w < WRITERS; ++w)
        for (int i = 0; i < MESSAGES; ++i) {
            auto it = seen.find(text_of(w, i));
            ASSERT_NE(it, seen.end()) << text_of(w, i);
            EXPECT_EQ(it->second, 1) << text_of(w, i);
        }
}

TEST(concurrent_writers, squish_base) {
    temp_tree t;
    const std::string path = t.path("base/net");  // created by whichever writer comes first
    ASSERT_TRUE(run_writers(path, MSGTYPE_SQUISH));
    std::string problem;
    EXPECT_TRUE(squish_check_base(path, problem)) << problem;
    _minf minf;
    MsgOpenApi(&minf);
    HAREA a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MsgGetNumMsg(a), static_cast<dword>(WRITERS * MESSAGES));
    EXPECT_EQ(MsgMsgnToUid(a, MsgGetHighMsg(a)), static_cast<UMSGID>(WRITERS * MESSAGES));
    expect_all_once(texts_in(a));
    MsgCloseArea(a);
    MsgCloseApi();
}

TEST(concurrent_writers, msg_area) {
    temp_tree t;
    const std::string path = t.path("area");
    ASSERT_TRUE(run_writers(path, MSGTYPE_SDM));
    _minf minf;
    minf.def_zone = 1;
    MsgOpenApi(&minf);
    HAREA a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, MSGTYPE_SDM);
    ASSERT_NE(a, nullptr);
    // No number was skipped and none written twice.
    EXPECT_EQ(MsgGetNumMsg(a), static_cast<dword>(WRITERS * MESSAGES));
    EXPECT_EQ(MsgGetHighMsg(a), static_cast<dword>(WRITERS * MESSAGES));
    expect_all_once(texts_in(a));
    MsgCloseArea(a);
    MsgCloseApi();
}

}  // namespace
