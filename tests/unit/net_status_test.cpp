/*
 * Runs read_net_status on small made-up files in a temporary tree and checks which bytes land
 * where in net_state. The last 256 bytes of messages.dat arrive in netstatus with their halves
 * swapped: the final 128 go to indexes 0-127, the 128 before them to 128-255. Places that would
 * lie before the start of the file hold 0.
 */
#include "import/net_status.h"

#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

TEST(NetStatus, FromTheEndOfMessagesDat) {
    struct ncase {
        const char* name;
        std::size_t size;
        // netstatus index -> expected byte, where file byte k holds k % 251 + 1
        std::vector<std::pair<int, int>> expect;
    };
    // Values run from 1 to 251, so a 0 in netstatus can only mean that no file byte landed there,
    // and bytes 128 apart always differ, which exposes unswapped halves.
    auto byte_at = [](std::size_t k) { return static_cast<int>(k % 251 + 1); };
    const std::size_t big = 1000;
    const ncase cases[] = {
        {"long file",
         big,
         {{0, byte_at(big - 128)}, {127, byte_at(big - 1)}, {128, byte_at(big - 256)}, {255, byte_at(big - 129)},
          {256, 0}, {1023, 0}}},
        {"exactly 256 bytes", 256, {{0, byte_at(128)}, {128, byte_at(0)}, {255, byte_at(127)}}},
        {"200 bytes: the window starts 56 bytes before the file",
         200,
         {{128, 0}, {128 + 55, 0}, {128 + 56, byte_at(0)}, {255, byte_at(71)}, {0, byte_at(72)}, {127, byte_at(199)}}},
        {"100 bytes: only the last half reaches", 100, {{128, 0}, {255, 0}, {0, 0}, {27, 0}, {28, byte_at(0)},
                                                        {127, byte_at(99)}}},
        {"empty file", 0, {{0, 0}, {128, 0}}},
    };
    for (const auto& c : cases) {
        temp_tree tree;
        std::string bytes;
        for (std::size_t k = 0; k < c.size; ++k) bytes.push_back(static_cast<char>(byte_at(k)));
        tree.write("messages.dat", bytes);
        net_state ns;
        read_net_status(tree.path("netflags.dat"), tree.path("messages.dat"), ns);
        EXPECT_FALSE(ns.net_all) << c.name;
        for (auto [index, want] : c.expect) EXPECT_EQ(ns.netstatus[index], want) << c.name << " [" << index << "]";
    }
}

TEST(NetStatus, NetflagsMakesEveryConferenceNetworked) {
    temp_tree tree;
    // The file is empty and messages.dat is absent: the presence of NETFLAGS.DAT, found here
    // through a lower-case path, is enough to set net_all.
    tree.write("NETFLAGS.DAT", "");
    net_state ns;
    read_net_status(tree.path("netflags.dat"), tree.path("messages.dat"), ns);
    EXPECT_TRUE(ns.net_all);
}

}  // namespace
