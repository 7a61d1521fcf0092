#include "import/crc_window.h"

#include <algorithm>

crc_window::crc_window(std::size_t keep) : keep_(keep < 1 ? 1 : keep) {
    index_bits_ = 4;
    index_.assign(std::size_t{1} << index_bits_, EMPTY);
}

std::size_t crc_window::home(std::uint32_t text_crc, std::uint32_t to_crc) const {
    const std::uint64_t key = (static_cast<std::uint64_t>(text_crc) << 32) | to_crc;
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - index_bits_));
}

std::size_t crc_window::find(std::uint32_t text_crc, std::uint32_t to_crc) const {
    const std::size_t mask = index_.size() - 1;
    std::size_t i = home(text_crc, to_crc);
    while (index_[i] != EMPTY && (text_[index_[i]] != text_crc || to_[index_[i]] != to_crc)) i = (i + 1) & mask;
    return i;
}

// Empties index slot i and moves up the slots after it that would no longer
// be found across the gap (backward-shift deletion: no tombstones, so a long
// run of pushes never slows the lookups).
void crc_window::erase_at(std::size_t i) {
    const std::size_t mask = index_.size() - 1;
    std::size_t j = i;
    for (;;) {
        j = (j + 1) & mask;
        if (index_[j] == EMPTY) break;
        const std::size_t k = home(text_[index_[j]], to_[index_[j]]);
        // Slot j's entry stays when its home lies cyclically in (i, j].
        const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (stays) continue;
        index_[i] = index_[j];
        i = j;
    }
    index_[i] = EMPTY;
    --index_used_;
}

void crc_window::grow_index() {
    std::vector<std::uint32_t> old;
    old.swap(index_);
    ++index_bits_;
    index_.assign(std::size_t{1} << index_bits_, EMPTY);
    for (std::uint32_t slot : old)
        if (slot != EMPTY) index_[find(text_[slot], to_[slot])] = slot;
}

void crc_window::assign(const crc_entries& e) {
    *this = crc_window(keep_);
    const std::size_t skip = e.size() > keep_ ? e.size() - keep_ : 0;
    const std::size_t n = e.size() - skip;
    text_.reserve(n);
    number_.reserve(n);
    to_.reserve(n);
    for (std::size_t i = skip; i < e.size(); ++i) push(e.text_crc[i], e.msg_number[i], e.to_crc[i]);
}

bool crc_window::contains(std::uint32_t text_crc, std::uint32_t to_crc) const {
    return index_[find(text_crc, to_crc)] != EMPTY;
}

void crc_window::drop_oldest() {
    const std::size_t i = find(text_[first_], to_[first_]);
    // Only the pair's newest copy is in the index; an older one leaves quietly.
    if (index_[i] == first_) erase_at(i);
    first_ = (first_ + 1) % text_.size();
    --count_;
}

void crc_window::push(std::uint32_t text_crc, std::uint32_t msg_number, std::uint32_t to_crc) {
    if (count_ == keep_) drop_oldest();
    std::size_t slot;
    if (text_.size() < keep_) {
        // Still growing: the ring is exactly the entries, oldest at 0, and
        // never given room beyond keep.
        slot = text_.size();
        if (slot == text_.capacity()) {
            const std::size_t room = std::min(keep_, std::max<std::size_t>(16, 2 * slot));
            text_.reserve(room);
            number_.reserve(room);
            to_.reserve(room);
        }
        text_.push_back(text_crc);
        number_.push_back(msg_number);
        to_.push_back(to_crc);
    } else {
        slot = (first_ + count_) % keep_;
        text_[slot] = text_crc;
        number_[slot] = msg_number;
        to_[slot] = to_crc;
    }
    ++count_;
    std::size_t i = find(text_crc, to_crc);
    if (index_[i] == EMPTY) {
        if ((index_used_ + 1) * 10 > index_.size() * 7) {
            grow_index();
            i = find(text_crc, to_crc);
        }
        ++index_used_;
    }
    index_[i] = static_cast<std::uint32_t>(slot);
}

void crc_window::entries(crc_entries& out) const {
    out.clear();
    out.text_crc.reserve(count_);
    out.msg_number.reserve(count_);
    out.to_crc.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        const std::size_t slot = (first_ + i) % text_.size();
        out.push_back(text_[slot], number_[slot], to_[slot]);
    }
}
