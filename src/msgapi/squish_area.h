// Squish bases: the area and message objects behind the API.
//
// A base is P.sqd (header and frames) and P.sqi (index). Opening reads only
// the 256-byte header; index records are read one at a time when a call
// needs them, and an append writes only the new frame, the links it changes,
// its index record and the header, so the cost of a call does not grow with
// the size of the base.
//
// Every update is an exclusive section: take the byte-0 lock
// (squish_lock.h), make sure the base's names still lead to the open files
// (a packer may have renamed a new base over them meanwhile), re-read the
// header, change things, write the header, release. Within a section the write order is data first, then frame links,
// then the index record, the header last, so a process killed half way
// leaves a base that still reads (at worst with a frame nobody points at).
//
// Every offset, length and link read from the files is checked against the
// header's end_frame (which lies within the file) before it is followed, and
// every walk is bounded by the number of frames the file can hold; a bad base
// gives MERR_BADF and is left unchanged.
//
// Ownership: a squish_area owns its two descriptors until its close hands
// them to squish_parked.h or closes them; a squish_msg refers to its area,
// which outlives it (the API closes messages first).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "msgapi/msgapi_area.h"
#include "msgapi/squish_base.h"
#include "msgapi/squish_frame.h"
#include "msgapi/squish_index.h"
#include "msgapi/squish_parked.h"

class squish_area;

// Frame headers read and changed within one exclusive section. get() reads
// and checks a frame once; flush() writes the changed ones. Nothing is
// written before flush(), so a section that finds a bad link gives up with
// the base untouched.
class frame_txn {
public:
    explicit frame_txn(squish_area& area) : area_(area) {}
    // The frame at ofs, or null (MERR_BADF) when it is not a valid frame.
    // modify marks it to be written back.
    squish_frame* get(dword ofs, bool modify);
    bool flush();
    // After a failed step later in the section: writes back the frames as
    // they were read (best effort), so the links on disk are the old ones.
    void restore();

private:
    struct entry {
        squish_frame frame;
        squish_frame original;
        bool dirty = false;
    };
    squish_area& area_;
    std::map<dword, entry> frames_;
};

class squish_area final : public MsgArea {
public:
    // base: the header as read from raw and checked against the file.
    squish_area(int sqd, int sqi, bool read_only, const squish_base& base, const std::uint8_t* raw);
    ~squish_area() override;

    bool closes_open_messages() const override { return true; }
    // Lets go of the lock and what was read; the descriptors are kept for
    // the next open of the name when keep_when_closed() was called.
    sword close() override;
    // The base was opened under its name as written, from the host paths in
    // files: its descriptors are kept at its close (squish_parked.h).
    void keep_when_closed(const std::string& name, squish_files files);
    // The host paths the two files were opened under. Each time the lock is
    // taken anew they must still lead to them: a packer that wrote the base
    // anew and renamed it over the names while this handle waited for the
    // lock would otherwise have it write into files no longer named, which
    // no one reads again. The files the names lead to then are taken instead,
    // while no message is open; else the lock fails (MERR_SHARE).
    void named_by(const std::string& sqd_path, const std::string& sqi_path);
    // The same for files kept from the base's last close, whose identities
    // are known.
    void named_by(const squish_files& files);
    sword lock() override;
    // The first lock of a base taken back from squish_parked.h as it was
    // kept, neither its names nor its header looked at yet: one try, no
    // wait; under the lock the names are looked at and the header read
    // (checked against the file unless it is the one last checked or
    // written). -1, nothing held, when any of it fails.
    sword lock_kept();
    sword unlock() override;
    MsgHandle* open_msg(word mode, dword msgn) override;
    sword kill_msg(dword msgn) override;
    UMSGID msgn_to_uid(dword msgn) override;
    dword uid_to_msgn(UMSGID uid, word type) override;
    dword high_msg() const override { return base_.num_msg; }
    dword num_msg() const override { return base_.num_msg; }

    // ---- for the message objects and the frame chain code

    squish_base& base() { return base_; }
    bool read_only() const { return read_only_; }
    int sqd() const { return sqd_; }
    dword frame_header_size() const { return base_.sz_sqhdr; }

    // Exclusive section: lock and re-read the header. False with msgapierr
    // (MERR_SHARE, MERR_BADF); leave() only after a true enter(). Under the
    // caller's MsgLock the header is taken from what this process last read
    // or wrote: no other writer can have changed it since.
    bool enter();
    void leave();
    bool write_header();

    bool read_index(dword i, squish_index& r);
    bool write_index(dword i, const squish_index& r);
    bool write_index_run(dword first, const std::vector<squish_index>& recs);
    // Records first..first+count-1, read at once.
    bool read_index_run(dword first, dword count, std::vector<squish_index>& out);
    // The 0-based position of uid among the base's records, or -1.
    long find_uid(UMSGID uid);
    // Whether the index file holds at least n records.
    bool index_holds(dword n);

    // Reads a frame header and checks that it is one: the id, its place and
    // length within end_frame, its links within end_frame.
    bool read_frame(dword ofs, squish_frame& f);
    bool write_frame(dword ofs, const squish_frame& f);
    // The largest number of frames the data file can hold: a bound for walks.
    dword frame_limit() const;

    // Takes the message frame at ofs out of the message chain and puts it at
    // the end of the free chain (through txn; the header in memory follows).
    bool free_message_frame(frame_txn& txn, dword ofs);
    // Removes k records from position first on (later ones move down, unused
    // records fill the end), freeing their frames. REQUIRES: inside enter().
    bool delete_messages(dword first, dword k);

private:
    bool acquire();
    // After the lock was taken: whether the names still lead to the open
    // files (true when they are not known).
    bool still_named() const;
    // Lets go of the open files and opens those the names lead to now.
    bool take_named_files();
    void release();
    bool reread_header();
    bool trim_for_create();
    dword resolve_number(dword msgn) const;
    MsgHandle* create_new();

    int sqd_;
    int sqi_;
    bool read_only_;
    // What the two files were opened as (paths empty: not known).
    std::string sqd_path_, sqi_path_;
    file_identity sqd_id_, sqi_id_;
    // Where the descriptors go at the close (empty name: closed).
    std::string park_name_;
    squish_files park_;
    squish_base base_;
    // The header bytes last found valid against the data file's size.
    std::array<std::uint8_t, SQUISH_BASE_SIZE> checked_raw_;
    // The header as it is on disk, valid while known_on_disk_: from the read
    // under the lock or this process's last header write, until the lock
    // goes.
    squish_base on_disk_;
    bool known_on_disk_ = false;
    // The index file's size, kept on the same terms (-1: not known).
    long long index_size_ = -1;
    // Index records this process read or wrote last, by position, kept on
    // the same terms: an import asks again and again about the top of the
    // base (the UMSGID before the store, the one it wrote, the one below).
    // The oldest gives way to the next.
    static constexpr dword NO_RECORD = 0xFFFFFFFFu;
    struct kept_record {
        dword at = NO_RECORD;
        squish_index rec;
    };
    std::array<kept_record, 4> kept_records_;
    std::size_t next_kept_ = 0;
    // The record at i as kept, or null.
    const squish_index* kept_index(dword i) const;
    void keep_index(dword i, const squish_index& r);
    // The UMSGID after the last one create_new() handed out under the lock
    // without writing it to the header (0: none), so that a second create
    // before the first one's write does not take it again.
    dword handed_out_ = 0;
    void index_written(std::uint64_t end, bool ok);
    // Drops what is known of the files (the lock went, or a write failed).
    void forget_disk();
    int lock_depth_ = 0;   // exclusive sections and MsgLock together
    int user_locks_ = 0;   // MsgLock calls not yet undone by MsgUnlock
};

// A message: one being created (MOPEN_CREATE, frame allocated at its first
// write) or an existing one opened at its frame.
class squish_msg final : public MsgHandle {
public:
    // A new message: its number, UMSGID and reserved index position;
    // uid_on_disk when the header already counts the UMSGID as used.
    squish_msg(squish_area* owner, dword msgn, UMSGID uid, bool uid_on_disk);
    // An existing message at its frame.
    squish_msg(squish_area* owner, word mode, dword msgn, UMSGID uid, dword frame, const squish_frame& f);

    dword read(XMSG* xmsg, dword offset, dword bytes, byte* text, dword clen, byte* ctxt) override;
    sword write(word append, const XMSG* xmsg, const byte* text, dword textlen, dword totlen, dword clen,
                const byte* ctxt) override;
    dword text_len() override;
    dword ctrl_len() override;
    sword close() override;

private:
    squish_area& sa() { return *static_cast<squish_area*>(area); }
    sword first_write(const XMSG& xmsg, const byte* text, dword textlen, dword totlen, dword clen,
                      const byte* ctxt);
    sword write_header_copy(const XMSG& xmsg);
    // Takes a frame that an interrupted append linked but did not count into
    // the base (inside the first write's section). False (MERR_BADF) when the
    // last frame links to something that is no such frame.
    bool adopt_interrupted_append(frame_txn& txn, const squish_base& saved);
    sword write_text(word append, const byte* text, dword textlen);
    dword data_at() const { return frame_ + static_cast<dword>(sizeof_header_); }
    dword text_room() const { return fh_.msg_length - SQUISH_XMSG_SIZE_D - fh_.clen; }

    static constexpr dword SQUISH_XMSG_SIZE_D = 238;

    dword msgn_;
    UMSGID uid_;
    bool created_;
    bool written_;
    bool uid_on_disk_ = true;
    dword frame_ = 0;
    squish_frame fh_;
    dword sizeof_header_;
    dword text_pos_ = 0;  // where an appending write continues
};

// The XMSG as stored: the caller's record with MSGUID, the UMSGID and, when
// empty, the date text made from date_written. The caller's record is never
// changed.
XMSG squish_stored_xmsg(const XMSG& x, UMSGID uid);
