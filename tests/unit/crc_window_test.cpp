#include "import/crc_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

// The window against the plain columns it stands for: the same pushes into
// crc_entries with the oldest dropped beyond keep, and a lookup by walking
// every entry. Pairs are drawn from few values, so that one pair is held
// many times and leaves the window copy by copy, and the ring wraps many
// times; the last case has room for many pairs, so that the index grows and
// its slots are moved up across the gaps that dropped pairs leave.
TEST(CrcWindow, BehavesAsTheNewestEntriesOfTheFile) {
    std::mt19937 rng(7);
    struct window_case {
        std::size_t keep;
        std::uint32_t texts, tos;  // values drawn for each CRC
    };
    for (const window_case c : {window_case{1, 6, 3}, {2, 6, 3}, {5, 6, 3}, {64, 6, 3}, {700, 900, 2}}) {
        const std::size_t keep = c.keep;
        SCOPED_TRACE(keep);
        crc_entries start;
        for (std::uint32_t i = 0; i < keep + 3; ++i) start.push_back(i % 4, i, i % 3);
        crc_window w(keep);
        w.assign(start);
        crc_entries model = start;
        model.keep_newest(keep);
        for (int step = 0; step < 5000; ++step) {
            const auto text = static_cast<std::uint32_t>(rng() % c.texts), to = static_cast<std::uint32_t>(rng() % c.tos);
            const bool in_model = [&] {
                for (std::size_t i = 0; i < model.size(); ++i)
                    if (model.text_crc[i] == text && model.to_crc[i] == to) return true;
                return false;
            }();
            ASSERT_EQ(w.contains(text, to), in_model) << "step " << step;
            if (rng() % 2) {
                w.push(text, static_cast<std::uint32_t>(step), to);
                model.keep_newest(keep - 1);
                model.push_back(text, static_cast<std::uint32_t>(step), to);
            }
        }
        crc_entries back;
        w.entries(back);
        EXPECT_EQ(back.text_crc, model.text_crc);
        EXPECT_EQ(back.msg_number, model.msg_number);
        EXPECT_EQ(back.to_crc, model.to_crc);
        EXPECT_EQ(w.size(), std::min(keep, model.size()));
    }
}

}  // namespace
