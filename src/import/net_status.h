// Which hub conferences of a packet are networked.
//
// NETFLAGS.DAT, when the packet holds one, makes them all networked. Without
// it, the last 256 bytes of MESSAGES.DAT stand in for a table: the first 128
// of them fill netstatus 128-255, the last 128 fill netstatus 0-127, and
// entries from 256 up stay zero. A file shorter than 256 bytes fills only the
// places its bytes reach; the rest stay zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

// Which hub conferences are networked. A non-zero netstatus byte marks one;
// net_all makes every conference count as networked.
constexpr std::size_t NETSTATUS_SIZE = 1024;
struct net_state {
    bool net_all = false;
    std::uint8_t netstatus[NETSTATUS_SIZE] = {};
    // The hub conferences whose messages were passed over as not networked
    // so far, each logged once.
    std::set<std::uint16_t> passed_over;
};
extern net_state net;  // the packet in hand, filled by get_bbsid()

// Sets ns.net_all when netflags_path can be opened, and fills ns.netstatus
// from the end of messages_path (unchanged when that cannot be opened).
void read_net_status(const std::string& netflags_path, const std::string& messages_path, net_state& ns);
