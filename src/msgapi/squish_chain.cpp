// Squish frames and their two chains: reading and checking frame headers,
// freeing message frames, deleting messages (see squish_area.h).

#include <algorithm>

#include "msgapi/host_io.h"
#include "msgapi/squish_area.h"

// Moves message frames to the free chain and closes the gap they leave in the index, working on
// copies of the frame headers until the links have been checked. delete_messages drives it: it
// frees its frames through one frame_txn, so a later call sees the links an earlier one changed,
// then flushes and rewrites the index. Map entries do not move when others are added, so pointers
// from get() stay valid while more frames are fetched.
squish_frame* frame_txn::get(dword ofs, bool modify) {
    auto it = frames_.find(ofs);
    if (it == frames_.end()) {
        squish_frame f;
        if (!area_.read_frame(ofs, f)) return nullptr;
        it = frames_.emplace(ofs, entry{f, f, false}).first;
    }
    if (modify) it->second.dirty = true;
    return &it->second.frame;
}

bool frame_txn::flush() {
    for (auto& [ofs, e] : frames_)
        if (e.dirty && !area_.write_frame(ofs, e.frame)) return false;
    return true;
}

// flush() leaves the dirty marks set, which is how this finds the frames to put back, including
// those a failed flush did not reach.
void frame_txn::restore() {
    for (auto& [ofs, e] : frames_)
        if (e.dirty) area_.write_frame(ofs, e.original);
}

bool squish_area::read_frame(dword ofs, squish_frame& f) {
    const std::uint64_t end = base_.end_frame;
    const std::uint64_t hdr = base_.sz_sqhdr;
    if (ofs < base_.len || ofs + hdr > end) {
        msgapi_bad_file();
        return false;
    }
    std::vector<std::uint8_t> raw(hdr);
    if (!read_at(sqd_, ofs, raw)) {
        msgapi_bad_file();
        return false;
    }
    f = decode_squish_frame(raw);
    // The sum is 64-bit, so a huge frame_length cannot wrap past the test. A link to the frame
    // itself is refused because it would make a loop of one.
    if (f.id != SQUISH_FRAME_ID || ofs + hdr + f.frame_length > end || f.next_frame > end || f.prev_frame > end ||
        f.next_frame == ofs || f.prev_frame == ofs) {
        msgapi_bad_file();
        return false;
    }
    return true;
}

bool squish_area::write_frame(dword ofs, const squish_frame& f) {
    std::uint8_t raw[SQUISH_FRAME_SIZE];
    encode_squish_frame(f, raw);
    if (!write_at(sqd_, ofs, raw)) {
        msgapi_fail(MERR_NODS);
        return false;
    }
    return true;
}

// A frame takes at least its header, so with len 256, end_frame 1000 and 28-byte headers this
// gives 744 / 28 + 1 = 27.
dword squish_area::frame_limit() const {
    return (base_.end_frame - base_.len) / base_.sz_sqhdr + 1;
}

// Changes base_ as it goes, so a caller must save it first and put it back on false. Freeing 400
// in the chain 256, 400, 600 links 256 and 600 to each other and makes 400 the last free frame.
bool squish_area::free_message_frame(frame_txn& txn, dword ofs) {
    squish_frame* f = txn.get(ofs, true);
    if (f == nullptr) return false;
    if (f->frame_type != FRAME_NORMAL) {
        msgapi_bad_file();
        return false;
    }
    const dword prev = f->prev_frame, next = f->next_frame;
    // The neighbours must point back at this frame, or the chain is not what
    // the index says and relinking would lose messages.
    if (prev != 0) {
        squish_frame* p = txn.get(prev, true);
        if (p == nullptr) return false;
        if (p->next_frame != ofs) {
            msgapi_bad_file();
            return false;
        }
        p->next_frame = next;
    } else {
        if (base_.begin_frame != ofs) {
            msgapi_bad_file();
            return false;
        }
        base_.begin_frame = next;
    }
    if (next != 0) {
        squish_frame* n = txn.get(next, true);
        if (n == nullptr) return false;
        if (n->prev_frame != ofs) {
            msgapi_bad_file();
            return false;
        }
        n->prev_frame = prev;
    } else {
        if (base_.last_frame != ofs) {
            msgapi_bad_file();
            return false;
        }
        base_.last_frame = prev;
    }
    // Onto the tail of the free chain; its length and old bytes stay.
    const dword tail = base_.last_free_frame;
    if (tail != 0) {
        squish_frame* t = txn.get(tail, true);
        if (t == nullptr) return false;
        if (t->frame_type != FRAME_FREE || t->next_frame != 0) {
            msgapi_bad_file();
            return false;
        }
        t->next_frame = ofs;
    } else {
        base_.free_frame = ofs;
    }
    base_.last_free_frame = ofs;
    f = txn.get(ofs, true);
    f->frame_type = FRAME_FREE;
    f->msg_length = 0;
    f->clen = 0;
    f->prev_frame = tail;
    f->next_frame = 0;
    return true;
}

bool squish_area::delete_messages(dword first, dword k) {
    const dword num = base_.num_msg;
    if (k == 0) return true;
    if (first + k > num) {
        msgapi_fail(MERR_NOENT);
        return false;
    }
    std::vector<squish_index> recs;
    if (!read_index_run(first, num - first, recs)) return false;
    const squish_base saved = base_;
    frame_txn txn(*this);
    for (dword j = 0; j < k; ++j) {
        // A record without a frame is a message still being created.
        bool ok = recs[j].ofs != 0 && free_message_frame(txn, recs[j].ofs);
        if (!ok) {
            if (recs[j].ofs == 0) msgapi_bad_file();
            // Earlier rounds may have moved chain ends in base_; the frame changes exist only in
            // txn and vanish with it.
            base_ = saved;
            return false;
        }
    }
    // With five records, first 1 and k 2, recs holds positions 1 to 4: the records at 3 and 4 move
    // to 1 and 2, and unused ones take 3 and 4.
    recs.erase(recs.begin(), recs.begin() + k);
    recs.insert(recs.end(), k, squish_index{});
    if (!txn.flush() || !write_index_run(first, recs)) {
        base_ = saved;
        return false;
    }
    // Changed in memory only; writing the header is left to the caller.
    base_.num_msg -= k;
    base_.high_msg -= k;
    // high_water is kept as a message number here, as the tossers expect.
    if (base_.high_water >= first) base_.high_water = std::max(first, base_.high_water >= k ? base_.high_water - k : 0);
    return true;
}
