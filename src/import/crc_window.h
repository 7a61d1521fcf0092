// The duplicate window of one CRC file: its newest entries, at most `keep`
// (CRCKEEP), oldest first, as the file holds them.
//
// Every imported message is looked up in the window of its area and, when
// new, joins it, the oldest entry dropping out once the window is full. A
// window of 100,000 entries must cost a message no more than one of 3,000,
// so the entries lie in a ring (dropping the oldest moves nothing) and are
// found through a hash index of their two CRCs. The index holds, for each
// pair of CRCs in the window, the ring slot of its newest entry: a pair
// held several times leaves the index only when its newest copy drops out.
// Its slots are 4 bytes, the ring's 12, so a window costs at most about 24
// bytes an entry, bounded by keep however many messages pass.
//
// Ownership: a window owns its storage; it is moved, never shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/crc_file.h"

class crc_window {
public:
    // REQUIRES: 1 <= keep <= CRC_MAX_ENTRIES.
    explicit crc_window(std::size_t keep);

    std::size_t keep() const { return keep_; }
    std::size_t size() const { return count_; }

    // Takes the entries of a file (oldest first), the newest keep of them.
    void assign(const crc_entries& e);
    // Whether an entry has both CRCs.
    bool contains(std::uint32_t text_crc, std::uint32_t to_crc) const;
    // Adds the newest entry; beyond keep the oldest drops out.
    void push(std::uint32_t text_crc, std::uint32_t msg_number, std::uint32_t to_crc);
    // The entries, oldest first, into out (its storage used again).
    void entries(crc_entries& out) const;

private:
    static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;

    std::size_t home(std::uint32_t text_crc, std::uint32_t to_crc) const;
    // The index slot naming a ring slot whose entry has the pair, or the
    // empty slot where it would go.
    std::size_t find(std::uint32_t text_crc, std::uint32_t to_crc) const;
    void erase_at(std::size_t i);
    void grow_index();
    void drop_oldest();

    std::size_t keep_;
    // The ring: ring slot (first_ + i) % ring size holds entry i. It grows to
    // keep slots as entries come, so a short file costs little.
    std::vector<std::uint32_t> text_, number_, to_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    // Open addressing with linear probing; a power of two, at most 70% full.
    std::vector<std::uint32_t> index_;
    std::size_t index_used_ = 0;
    unsigned index_bits_ = 0;
};
