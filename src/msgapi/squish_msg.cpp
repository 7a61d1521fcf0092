// Squish messages: reading a frame, writing a new one, closing (see
// squish_area.h).

#include <algorithm>
#include <vector>

#include "msgapi/fts_date.h"
#include "msgapi/host_io.h"
#include "msgapi/squish_area.h"
#include "msgapi/squish_hash.h"
#include "msgapi/squish_xmsg.h"

XMSG squish_stored_xmsg(const XMSG& x, UMSGID uid) {
    XMSG s = x;
    // The UMSGID in the header lets repair tools rebuild the index.
    s.attr |= MSGUID;
    s.umsgid = uid;
    if (s.__ftsc_date[0] == 0) format_fts_date(s.date_written, s.__ftsc_date);
    return s;
}

squish_msg::squish_msg(squish_area* owner, dword msgn, UMSGID uid, bool uid_on_disk)
    : MsgHandle(owner, MOPEN_CREATE), msgn_(msgn), uid_(uid), created_(true), written_(false),
      uid_on_disk_(uid_on_disk), sizeof_header_(owner->frame_header_size()) {}

squish_msg::squish_msg(squish_area* owner, word open_mode, dword msgn, UMSGID uid, dword frame,
                       const squish_frame& f)
    : MsgHandle(owner, open_mode), msgn_(msgn), uid_(uid), created_(false), written_(true), frame_(frame), fh_(f),
      sizeof_header_(owner->frame_header_size()) {}

dword squish_msg::read(XMSG* xmsg, dword offset, dword bytes, byte* text, dword clen, byte* ctxt) {
    if (mode != MOPEN_READ && mode != MOPEN_RW) {
        msgapi_fail(MERR_EACCES);
        return 0xFFFFFFFFu;
    }
    const std::uint64_t xmsg_at = data_at();
    if (xmsg != nullptr) {
        std::uint8_t raw[SQUISH_XMSG_SIZE];
        if (!read_at(sa().sqd(), xmsg_at, raw)) {
            msgapi_bad_file();
            return 0xFFFFFFFFu;
        }
        *xmsg = decode_squish_xmsg(raw);
    }
    if (clen > 0) {
        ctxt[0] = 0;
        dword n = std::min(clen, fh_.clen);
        if (n > 0 && !read_at(sa().sqd(), xmsg_at + SQUISH_XMSG_SIZE, std::span<std::uint8_t>(ctxt, n))) {
            msgapi_bad_file();
            return 0xFFFFFFFFu;
        }
    }
    dword got = 0;
    if (bytes > 0) {
        dword length = text_room();
        dword start = std::min(offset, length);
        got = std::min(bytes, length - start);
        if (got > 0 &&
            !read_at(sa().sqd(), xmsg_at + SQUISH_XMSG_SIZE + fh_.clen + start, std::span<std::uint8_t>(text, got))) {
            msgapi_bad_file();
            return 0xFFFFFFFFu;
        }
        text_pos_ = start + got;
    }
    return got;
}

dword squish_msg::text_len() {
    if (mode != MOPEN_READ && mode != MOPEN_RW) {
        msgapi_fail(MERR_EACCES);
        return 0xFFFFFFFFu;
    }
    return text_room();
}

dword squish_msg::ctrl_len() {
    if (mode != MOPEN_READ && mode != MOPEN_RW) {
        msgapi_fail(MERR_EACCES);
        return 0xFFFFFFFFu;
    }
    return fh_.clen;
}

sword squish_msg::write(word append, const XMSG* xmsg, const byte* text, dword textlen, dword totlen, dword clen,
                        const byte* ctxt) {
    if (mode == MOPEN_READ || sa().read_only()) {
        msgapi_fail(MERR_EACCES);
        return -1;
    }
    if (!written_) {
        if (xmsg == nullptr) {
            msgapi_fail(MERR_BADA);
            return -1;
        }
        return first_write(*xmsg, text, textlen, totlen, clen, ctxt);
    }
    if (xmsg != nullptr && write_header_copy(*xmsg) != 0) return -1;
    if (clen > 0) {
        // The control block's size is fixed with the frame.
        if (clen != fh_.clen) {
            msgapi_fail(MERR_TOOBIG);
            return -1;
        }
        if (!write_at(sa().sqd(), data_at() + SQUISH_XMSG_SIZE, std::span<const std::uint8_t>(ctxt, clen))) {
            msgapi_fail(MERR_NODS);
            return -1;
        }
    }
    return textlen > 0 ? write_text(append, text, textlen) : 0;
}

sword squish_msg::write_header_copy(const XMSG& xmsg) {
    XMSG stored = squish_stored_xmsg(xmsg, uid_);
    std::uint8_t raw[SQUISH_XMSG_SIZE];
    encode_squish_xmsg(stored, raw);
    if (!sa().enter()) return -1;
    bool ok = write_at(sa().sqd(), data_at(), raw);
    if (!ok) msgapi_fail(MERR_NODS);
    // The index hash follows the header (a message marked read sets its bit).
    long i = ok ? sa().find_uid(uid_) : -1;
    if (ok && i >= 0) {
        squish_index rec;
        ok = sa().read_index(static_cast<dword>(i), rec);
        if (ok) {
            rec.hash = squish_index_hash(stored);
            ok = sa().write_index(static_cast<dword>(i), rec);
        }
    }
    sa().leave();
    return ok ? 0 : -1;
}

sword squish_msg::write_text(word append, const byte* text, dword textlen) {
    dword room = text_room();
    dword pos = append ? text_pos_ : 0;
    dword n = pos < room ? std::min(textlen, room - pos) : 0;
    if (n > 0 &&
        !write_at(sa().sqd(), data_at() + SQUISH_XMSG_SIZE + fh_.clen + pos, std::span<const std::uint8_t>(text, n))) {
        msgapi_fail(MERR_NODS);
        return -1;
    }
    text_pos_ = pos + n;
    if (n < textlen) {
        // The frame was sized by the first write; what does not fit is not
        // silently dropped.
        msgapi_fail(MERR_TOOBIG);
        return -1;
    }
    return 0;
}

sword squish_msg::first_write(const XMSG& xmsg, const byte* text, dword textlen, dword totlen, dword clen,
                              const byte* ctxt) {
    squish_area& a = sa();
    const std::uint64_t needed64 = std::uint64_t{SQUISH_XMSG_SIZE} + totlen + clen;
    if (needed64 > 0x7FFFFFFFu) {
        msgapi_fail(MERR_TOOBIG);
        return -1;
    }
    const dword needed = static_cast<dword>(needed64);
    if (!a.enter()) return -1;
    squish_base& b = a.base();
    const squish_base saved = b;
    const dword hdr = a.frame_header_size();

    auto fail = [&](word error) -> sword {
        if (error != MERR_NONE) msgapi_fail(error);
        b = saved;
        a.leave();
        return -1;
    };

    frame_txn txn(a);
    if (!adopt_interrupted_append(txn, saved)) return fail(MERR_NONE);

    // The message goes after the counted ones. Its UMSGID, taken at the
    // create, must stay above theirs: when another writer appended since
    // (a base written without MsgLock), it takes the next one instead.
    const dword slot = b.num_msg;
    squish_index rec;
    if (!a.index_holds(slot)) return fail(MERR_BADF);
    if (slot > 0) {
        if (!a.read_index(slot - 1, rec)) return fail(MERR_NONE);
        if (rec.umsgid >= uid_) {
            if (b.uid == 0xFFFFFFFFu) return fail(MERR_LIMIT);
            uid_ = b.uid;
        }
    }
    if (b.uid <= uid_) b.uid = uid_ + 1;

    // First fit from the free chain, each free frame checked as it is passed.
    dword frame = 0;
    dword prev = 0;
    dword steps = 0;
    for (dword cur = b.free_frame; cur != 0;) {
        squish_frame* f = txn.get(cur, false);
        if (f == nullptr) return fail(MERR_NONE);
        if (f->frame_type != FRAME_FREE || f->prev_frame != prev || ++steps > a.frame_limit())
            return fail(MERR_BADF);
        if (f->frame_length >= needed) {
            frame = cur;
            break;
        }
        prev = cur;
        cur = f->next_frame;
    }

    squish_frame nf;
    const bool at_end = frame == 0;
    if (at_end) {
        const std::uint64_t end = std::uint64_t{b.end_frame} + hdr + needed;
        if (end > 0xFFFFFFFFu) return fail(MERR_NODS);
        frame = b.end_frame;
        nf.frame_length = needed;
        b.end_frame = static_cast<dword>(end);
    } else {
        // Out of the free chain first, committed with a header write of its
        // own: a writer stopped after this leaves one frame in neither chain,
        // which costs its space and nothing else.
        frame_txn unlink(a);
        squish_frame* f = unlink.get(frame, false);
        if (f == nullptr) return fail(MERR_NONE);
        nf.frame_length = f->frame_length;
        const dword fprev = f->prev_frame, fnext = f->next_frame;
        if (fprev != 0) {
            squish_frame* p = unlink.get(fprev, true);
            if (p == nullptr) return fail(MERR_NONE);
            p->next_frame = fnext;
        } else {
            b.free_frame = fnext;
        }
        if (fnext != 0) {
            squish_frame* n = unlink.get(fnext, true);
            if (n == nullptr) return fail(MERR_NONE);
            if (n->frame_type != FRAME_FREE || n->prev_frame != frame) return fail(MERR_BADF);
            n->prev_frame = fprev;
        } else {
            b.last_free_frame = fprev;
        }
        if (!unlink.flush() || !a.write_header()) {
            unlink.restore();
            return fail(MERR_NONE);
        }
        txn.get(frame, true);
    }
    nf.msg_length = needed;
    nf.clen = clen;
    nf.frame_type = FRAME_NORMAL;
    nf.prev_frame = b.last_frame;
    nf.next_frame = 0;
    if (b.last_frame != 0) {
        squish_frame* last = txn.get(b.last_frame, true);
        if (last == nullptr) return fail(MERR_NONE);
        if (last->frame_type != FRAME_NORMAL || last->next_frame != 0) return fail(MERR_BADF);
        last->next_frame = frame;
    }

    // The frame's contents: header copy, control block, text (zero up to the
    // total length).
    const XMSG stored = squish_stored_xmsg(xmsg, uid_);
    const dword put_text = std::min(textlen, totlen);
    std::vector<std::uint8_t> data(hdr + needed, 0);
    encode_squish_frame(nf, data);
    encode_squish_xmsg(stored, std::span<std::uint8_t>(data).subspan(hdr));
    std::copy(ctxt, ctxt + clen, data.begin() + hdr + SQUISH_XMSG_SIZE);
    std::copy(text, text + put_text, data.begin() + hdr + SQUISH_XMSG_SIZE + clen);

    // Data first, then the links, the index, the header last.
    std::span<const std::uint8_t> all(data);
    bool ok = at_end ? write_at(a.sqd(), frame, all) : write_at(a.sqd(), frame + hdr, all.subspan(hdr));
    if (!ok) return fail(MERR_NODS);
    if (!at_end) *txn.get(frame, true) = nf;
    if (!txn.flush()) {
        txn.restore();
        return fail(MERR_NONE);
    }
    squish_index unwritten;
    unwritten.ofs = 0;
    unwritten.umsgid = uid_;
    rec.ofs = frame;
    rec.umsgid = uid_;
    rec.hash = squish_index_hash(stored);
    if (!a.write_index(slot, rec)) {
        txn.restore();
        return fail(MERR_NONE);
    }
    if (b.last_frame == 0) b.begin_frame = frame;
    b.last_frame = frame;
    b.num_msg = slot + 1;
    b.high_msg = slot + 1;
    if (!a.write_header()) {
        // Put the old links and the record back, so that the failed message
        // is not half in the base.
        a.write_index(slot, unwritten);
        txn.restore();
        return fail(MERR_NONE);
    }
    a.leave();

    msgn_ = slot + 1;
    frame_ = frame;
    fh_ = nf;
    written_ = true;
    text_pos_ = put_text;
    if (put_text < textlen) {
        msgapi_fail(MERR_TOOBIG);
        return -1;
    }
    return 0;
}

bool squish_msg::adopt_interrupted_append(frame_txn& txn, const squish_base& saved) {
    squish_area& a = sa();
    squish_base& b = a.base();
    if (b.last_frame == 0) return true;
    squish_frame* last = txn.get(b.last_frame, false);
    if (last == nullptr) return false;
    if (last->next_frame == 0) return true;
    // The last frame links on: an append stopped between its links and its
    // header write (its data and links are complete; its frame is at the old
    // end of the data, or was taken from the free chain). Such an append
    // counted nothing yet, so its frame is not a message: the link is
    // simply written over, and a frame at the old end with it. A frame the
    // header does count (the last index record names it: a base written by
    // a library that counts at the create) is taken into the base instead,
    // so that nothing points at space the next frame reuses.
    const dword orphan = last->next_frame;
    squish_index counted;
    if (b.num_msg == 0) {
        msgapi_bad_file();  // a last frame, but no message counted
        return false;
    }
    if (!a.read_index(b.num_msg - 1, counted)) return false;
    if (counted.ofs != orphan) {
        bool interrupted = orphan == saved.end_frame;
        if (!interrupted) {
            squish_frame* f = txn.get(orphan, false);
            interrupted = f != nullptr && f->frame_type == FRAME_NORMAL && f->prev_frame == saved.last_frame &&
                          f->next_frame == 0;
        }
        if (!interrupted) {
            msgapi_bad_file();
            return false;
        }
        txn.get(b.last_frame, true)->next_frame = 0;
        return true;
    }
    if (orphan == saved.end_frame) {
        long long size = file_size_of(a.sqd());
        if (size > 0 && static_cast<std::uint64_t>(size) <= 0xFFFFFFFFu) b.end_frame = static_cast<dword>(size);
    }
    squish_frame* f = txn.get(orphan, false);
    bool whole = f != nullptr && f->frame_type == FRAME_NORMAL && f->prev_frame == saved.last_frame &&
                 f->next_frame == 0;
    if (!whole) {
        b.end_frame = saved.end_frame;
        msgapi_bad_file();
        return false;
    }
    if (orphan == saved.end_frame) b.end_frame = orphan + a.frame_header_size() + f->frame_length;
    b.last_frame = orphan;
    return true;
}

sword squish_msg::close() {
    if (!created_ || written_) return 0;
    // A message created but never written was never counted on disk: the
    // header read again gives its number back; its UMSGID stays used, and
    // goes into the header now when the create only handed it out.
    squish_area& a = sa();
    if (a.enter()) {
        if (!uid_on_disk_ && a.base().uid <= uid_) {
            a.base().uid = uid_ + 1;
            a.write_header();
        }
        a.leave();
    }
    return 0;
}
