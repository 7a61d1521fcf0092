// The driver's reading of Export's limit argument.
#include <cstdint>

#include <gtest/gtest.h>

#include "driver/run.h"

namespace {

// Blanks and a sign may come first, and reading stops at the first byte that is no decimal digit,
// so "0x10" gives 0. A number outside 32 bits is held at the nearest limit.
TEST(ExportLimit, ReadsLikeStrtol) {
    struct limit_case {
        const char* text;
        std::int32_t limit;
    };
    const limit_case cases[] = {
        {"50", 50},          {"x", 0},           {"", 0},
        {"  7", 7},          {"\t+12", 12},      {"-3", -3},
        {"25abc", 25},       {"0x10", 0},        {"1 2", 1},
        {"2147483647", 2147483647},              {"99999999999999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(export_limit(c.text), c.limit) << '"' << c.text << '"';
}

}  // namespace
