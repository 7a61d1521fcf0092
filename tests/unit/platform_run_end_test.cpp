// The hand-over to the registered ends of the run: each end reaches its own
// handler, and a run ended with nothing registered, or by a handler that
// comes back, stops the process loudly instead of going on.

#include "platform/run_end.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

[[noreturn]] void exit_normal() { std::exit(10); }
[[noreturn]] void exit_abnormal() { std::exit(20); }
void comes_back() {}

TEST(RunEndDeathTest, EachEndReachesItsOwnHandler) {
    EXPECT_EXIT(
        {
            set_run_end(exit_normal, exit_abnormal);
            close_shop();
        },
        ::testing::ExitedWithCode(10), "");
    EXPECT_EXIT(
        {
            set_run_end(exit_normal, exit_abnormal);
            close_shop2();
        },
        ::testing::ExitedWithCode(20), "");
}

TEST(RunEndDeathTest, FaultsOfTheProgramAbortWithAReason) {
    // Nothing registered: this test program never registers the driver's.
    EXPECT_DEATH(close_shop(), "close_shop: called with no run end registered");
    EXPECT_DEATH(close_shop2(), "close_shop2: called with no run end registered");
    EXPECT_DEATH(
        {
            set_run_end(comes_back, comes_back);
            close_shop2();
        },
        "close_shop2: the registered run end returned");
    EXPECT_DEATH(set_run_end(nullptr, exit_abnormal), "both handlers are needed");
}

}  // namespace
