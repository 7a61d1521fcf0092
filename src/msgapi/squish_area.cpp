// Squish bases: opening and creating, the lock, the header and index, the
// numbering, creating and deleting messages (see squish_area.h).

#include "msgapi/squish_area.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "msgapi/host_io.h"
#include "msgapi/squish_lock.h"
#include "platform/dos_path.h"

namespace {

// How long an opener waits for the index of a base whose data file is there
// without it (another program creating the base, data file first; this
// library makes the index first).
constexpr int INDEX_WAIT_TRIES = 25;
constexpr useconds_t INDEX_WAIT_US = 2000;
// How often an opener reads a header that fails its checks.
constexpr int HEADER_READ_TRIES = 3;

int open_rw_or_ro(const std::string& path, bool& read_only) {
    // Without access times: every store reads the header and a frame right
    // after writing, and each such read would write the inode back. Only
    // the file's owner may ask; anyone else opens it as usual.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) read_only = true;
    }
    return fd;
}

enum class open_result { ok, missing, bad };

// Checks the header of the base whose two files are open and makes the
// area object of them; both descriptors are closed when it cannot be.
open_result adopt_files(int sqd, int sqi, bool read_only, word type, squish_area*& area);

// Opens an existing base; area gets the new object.
open_result open_existing(const std::string& sqd_path, const std::string& sqi_path, word type,
                          squish_area*& area) {
    bool read_only = false;
    int sqd = open_rw_or_ro(sqd_path, read_only);
    if (sqd < 0) {
        msgapi_fail(errno == ENOENT || errno == ENOTDIR ? MERR_NOENT : MERR_EACCES);
        return errno == ENOENT || errno == ENOTDIR ? open_result::missing : open_result::bad;
    }
    int sqi = -1;
    for (int tries = 0; tries < INDEX_WAIT_TRIES; ++tries) {
        sqi = open_rw_or_ro(sqi_path, read_only);
        if (sqi >= 0 || errno != ENOENT) break;
        ::usleep(INDEX_WAIT_US);
    }
    if (sqi < 0) {
        ::close(sqd);
        // A data file without its index is not opened, and not created anew
        // over it either.
        msgapi_fail(errno == ENOENT ? MERR_NOENT : MERR_EACCES);
        return open_result::bad;
    }
    const open_result r = adopt_files(sqd, sqi, read_only, type, area);
    if (r == open_result::ok) area->named_by(sqd_path, sqi_path);
    return r;
}

open_result adopt_files(int sqd, int sqi, bool read_only, word type, squish_area*& area) {
    // The header before the size: the open takes no lock, and a writer
    // grows the file before its header names the new end, so in this order
    // a header is never judged against a size from before it. A read that
    // met a header write half done is read again before the base counts as
    // bad.
    std::uint8_t raw[SQUISH_BASE_SIZE];
    squish_base base;
    bool ok = false;
    for (int tries = 0; !ok && tries < HEADER_READ_TRIES; ++tries) {
        if (tries > 0) ::usleep(INDEX_WAIT_US);
        ok = read_at(sqd, 0, raw);
        long long size = ok ? file_size_of(sqd) : -1;
        ok = ok && size >= 0;
        if (ok) {
            base = decode_squish_base(raw);
            ok = squish_base_valid(base, static_cast<std::uint64_t>(size));
        }
    }
    if (!ok) {
        ::close(sqd);
        ::close(sqi);
        msgapi_bad_file();
        return open_result::bad;
    }
    area = new squish_area(sqd, sqi, read_only, base, raw);
    area->type = static_cast<word>(type & ~MSGTYPE_ECHO);
    return open_result::ok;
}

// Creates a new, empty base. The data file appears with its whole header at
// once (written under a temporary name and linked into place), so no other
// process ever sees a data file without a header. False with exists set
// when the data file is there already.
bool create_base(const std::string& sqd_path, const std::string& sqi_path, bool& exists) {
    exists = false;
    if (!make_dirs(parent_of(sqd_path))) {
        msgapi_fail(MERR_NOENT);
        return false;
    }
    std::uint8_t raw[SQUISH_BASE_SIZE];
    encode_squish_base(squish_base{}, raw);

    // The index first: a data file without its index is refused for good
    // (it cannot be told from a damaged base), so a process stopped between
    // the two must leave the index alone. An index left over without its
    // data file describes nothing; the new header counts no records, so it
    // is simply taken over.
    int sqi = create_or_open(sqi_path);
    if (sqi < 0) {
        msgapi_fail(MERR_NOENT);
        return false;
    }
    ::close(sqi);

    std::string temp = sqd_path + ".new" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    int fd = create_exclusive(temp);
    if (fd < 0) {
        msgapi_fail(MERR_NOENT);
        return false;
    }
    bool written = write_at(fd, 0, raw);
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        msgapi_fail(MERR_NODS);
        return false;
    }
    int rc = link_new_name(temp, sqd_path) ? 0 : -1;
    int link_errno = errno;
    ::unlink(temp.c_str());
    if (rc != 0 && link_errno == EEXIST) {
        exists = true;
        return false;
    }
    if (rc != 0) {
        // A file system without hard links: create in place.
        fd = create_exclusive(sqd_path);
        if (fd < 0) {
            exists = errno == EEXIST;
            msgapi_fail(MERR_NOENT);
            return false;
        }
        written = write_at(fd, 0, raw);
        ::close(fd);
        if (!written) {
            ::unlink(sqd_path.c_str());
            msgapi_fail(MERR_NODS);
            return false;
        }
    }
    return true;
}

// The usual open: both files exist under the names as written, which is
// what the case-blind resolution would find first. Null when they do not
// (the caller then takes the full way, which reports what is wrong).
squish_area* open_as_written(const std::string& name, word type) {
    squish_files f;
    if (!dos_to_host(name + ".sqd", f.sqd_path) || !dos_to_host(name + ".sqi", f.sqi_path)) return nullptr;
    f.sqd = open_rw_or_ro(f.sqd_path, f.read_only);
    if (f.sqd < 0) return nullptr;
    f.sqi = open_rw_or_ro(f.sqi_path, f.read_only);
    if (f.sqi < 0) {
        ::close(f.sqd);
        return nullptr;
    }
    squish_area* area = nullptr;
    if (adopt_files(f.sqd, f.sqi, f.read_only, type, area) != open_result::ok) return nullptr;
    area->named_by(f.sqd_path, f.sqi_path);
    area->keep_when_closed(name, std::move(f));
    return area;
}

// The same open on the descriptors kept from the base's last close, when
// its names still lead to them.
squish_area* open_kept(const std::string& name, word type) {
    squish_files f;
    if (!squish_unpark(name, f)) return nullptr;
    squish_area* area = nullptr;
    if (adopt_files(f.sqd, f.sqi, f.read_only, type, area) != open_result::ok) return nullptr;
    area->named_by(f);
    area->keep_when_closed(name, std::move(f));
    return area;
}

}  // namespace

MsgArea* squish_open_kept_locked(const std::string& name, word type) {
    squish_files f;
    if (!squish_take_parked(name, f)) return nullptr;
    // Until the lock's read the area holds the header last checked.
    auto* area = new squish_area(f.sqd, f.sqi, f.read_only, decode_squish_base(f.checked_raw), f.checked_raw.data());
    area->type = static_cast<word>(type & ~MSGTYPE_ECHO);
    area->named_by(f);
    area->keep_when_closed(name, std::move(f));
    if (area->lock_kept() == 0) return area;
    // The files are kept again as they were, for the open that follows.
    area->close();
    delete area;
    return nullptr;
}

MsgArea* squish_open_area(const std::string& name, word mode, word type) {
    if (mode != MSGAREA_CREATE) {
        if (squish_area* area = open_kept(name, type)) return area;
        if (squish_area* area = open_as_written(name, type)) return area;
    }
    std::string sqd_path, sqi_path;
    if (!resolve_path(name + ".sqd", sqd_path) || !resolve_path(name + ".sqi", sqi_path)) {
        msgapi_fail(MERR_NOENT);
        return nullptr;
    }
    squish_area* area = nullptr;
    if (mode != MSGAREA_CREATE) {
        open_result r = open_existing(sqd_path, sqi_path, type, area);
        if (r == open_result::ok) return area;
        if (r == open_result::bad || mode == MSGAREA_NORMAL) return nullptr;
    }
    bool exists = false;
    if (!create_base(sqd_path, sqi_path, exists)) {
        if (exists && mode == MSGAREA_CRIFNEC) {
            // Another process created it a moment ago.
            if (open_existing(sqd_path, sqi_path, type, area) == open_result::ok) return area;
            return nullptr;
        }
        if (exists) msgapi_fail(MERR_NOENT);
        return nullptr;
    }
    if (open_existing(sqd_path, sqi_path, type, area) == open_result::ok) return area;
    return nullptr;
}

// ------------------------------------------------------------------ area

squish_area::squish_area(int sqd, int sqi, bool read_only, const squish_base& base, const std::uint8_t* raw)
    : sqd_(sqd), sqi_(sqi), read_only_(read_only), base_(base) {
    std::copy(raw, raw + SQUISH_BASE_SIZE, checked_raw_.begin());
}

squish_area::~squish_area() {
    if (sqd_ >= 0) ::close(sqd_);
    if (sqi_ >= 0) ::close(sqi_);
}

sword squish_area::close() {
    if (lock_depth_ > 0) {
        squish_unlock_byte0(sqd_);
        lock_depth_ = user_locks_ = 0;
    }
    forget_disk();
    if (!park_name_.empty()) {
        park_.checked_raw = checked_raw_;
        park_.sqd = sqd_;
        park_.sqi = sqi_;
        park_.read_only = read_only_;
        squish_park(park_name_, std::move(park_));
        sqd_ = sqi_ = -1;
        park_name_.clear();
        return 0;
    }
    int rc = 0;
    if (::close(sqd_) != 0) rc = -1;
    if (::close(sqi_) != 0) rc = -1;
    sqd_ = sqi_ = -1;
    return static_cast<sword>(rc);
}

void squish_area::keep_when_closed(const std::string& name, squish_files files) {
    park_name_ = name;
    park_ = std::move(files);
}

void squish_area::named_by(const std::string& sqd_path, const std::string& sqi_path) {
    if (!identity_of(sqd_, sqd_id_) || !identity_of(sqi_, sqi_id_)) return;  // not checked then
    sqd_path_ = sqd_path;
    sqi_path_ = sqi_path;
}

void squish_area::named_by(const squish_files& files) {
    if (!files.sqd_id.known || !files.sqi_id.known) return named_by(files.sqd_path, files.sqi_path);
    sqd_id_ = files.sqd_id;
    sqi_id_ = files.sqi_id;
    sqd_path_ = files.sqd_path;
    sqi_path_ = files.sqi_path;
}

bool squish_area::still_named() const {
    if (sqd_path_.empty()) return true;
    file_identity d, i;
    return identity_of(sqd_path_, d) && d.dev == sqd_id_.dev && d.ino == sqd_id_.ino && identity_of(sqi_path_, i) &&
           i.dev == sqi_id_.dev && i.ino == sqi_id_.ino;
}

bool squish_area::take_named_files() {
    bool read_only = false;
    const int sqd = open_rw_or_ro(sqd_path_, read_only);
    if (sqd < 0) return false;
    const int sqi = open_rw_or_ro(sqi_path_, read_only);
    file_identity d, i;
    if (sqi < 0 || !identity_of(sqd, d) || !identity_of(sqi, i)) {
        ::close(sqd);
        if (sqi >= 0) ::close(sqi);
        return false;
    }
    ::close(sqd_);
    ::close(sqi_);
    sqd_ = sqd;
    sqi_ = sqi;
    read_only_ = read_only;
    sqd_id_ = d;
    sqi_id_ = i;
    // Kept at the close, they are found out anew; the header is judged
    // against the new data file's size at the next read.
    park_.sqd_id = park_.sqi_id = file_identity{};
    checked_raw_.fill(0);
    forget_disk();
    return true;
}

bool squish_area::acquire() {
    if (lock_depth_ == 0) {
        for (int tries = 0;; ++tries) {
            if (!squish_lock_byte0(sqd_, !read_only_)) {
                msgapi_fail(MERR_SHARE);
                return false;
            }
            if (still_named()) break;
            squish_unlock_byte0(sqd_);
            if (tries == 2 || !open_msgs.empty() || !take_named_files()) {
                msgapi_fail(MERR_SHARE);
                return false;
            }
        }
    }
    ++lock_depth_;
    return true;
}

void squish_area::release() {
    if (lock_depth_ > 0 && --lock_depth_ == 0) {
        squish_unlock_byte0(sqd_);
        forget_disk();
    }
}

void squish_area::forget_disk() {
    known_on_disk_ = false;
    handed_out_ = 0;
    index_size_ = -1;
    for (kept_record& k : kept_records_) k.at = NO_RECORD;
}

const squish_index* squish_area::kept_index(dword i) const {
    if (user_locks_ == 0 || !known_on_disk_) return nullptr;
    for (const kept_record& k : kept_records_)
        if (k.at == i) return &k.rec;
    return nullptr;
}

void squish_area::keep_index(dword i, const squish_index& r) {
    if (lock_depth_ == 0) return;
    for (kept_record& k : kept_records_) {
        if (k.at == i) {
            k.rec = r;
            return;
        }
    }
    kept_records_[next_kept_] = kept_record{i, r};
    next_kept_ = (next_kept_ + 1) % kept_records_.size();
}

bool squish_area::reread_header() {
    std::uint8_t raw[SQUISH_BASE_SIZE];
    if (!read_at(sqd_, 0, raw)) {
        msgapi_bad_file();
        return false;
    }
    squish_base b = decode_squish_base(raw);
    // A header byte for byte as last checked needs no new look at the size:
    // the data file never shrinks under its header (frames are freed, not
    // cut off). The usual case when MsgLock follows the open.
    if (!std::equal(checked_raw_.begin(), checked_raw_.end(), raw)) {
        long long size = file_size_of(sqd_);
        if (size < 0 || !squish_base_valid(b, static_cast<std::uint64_t>(size))) {
            msgapi_bad_file();
            return false;
        }
        std::copy(raw, raw + SQUISH_BASE_SIZE, checked_raw_.begin());
    }
    base_ = b;
    on_disk_ = b;
    known_on_disk_ = true;
    return true;
}

bool squish_area::enter() {
    if (!acquire()) return false;
    // Held by MsgLock since the header was last read or written: every
    // other writer waits for the lock, so the disk still holds that header
    // (an import's creates and writes under one lock read it once).
    if (user_locks_ > 0 && known_on_disk_) {
        base_ = on_disk_;
        return true;
    }
    if (!reread_header()) {
        release();
        return false;
    }
    return true;
}

void squish_area::leave() { release(); }

bool squish_area::write_header() {
    std::uint8_t raw[SQUISH_BASE_SIZE];
    encode_squish_base(base_, raw);
    if (!write_at(sqd_, 0, raw)) {
        // What a failed write left on disk is not known.
        forget_disk();
        msgapi_fail(MERR_NODS);
        return false;
    }
    on_disk_ = base_;
    known_on_disk_ = lock_depth_ > 0;
    // Valid against the file as well: every frame it names was written
    // before it, and the file never shrinks under its header. The next
    // section (or an open under the lock) that finds it unchanged need not
    // look at the size.
    std::copy(raw, raw + SQUISH_BASE_SIZE, checked_raw_.begin());
    return true;
}

sword squish_area::lock() {
    if (!acquire()) return -1;
    // What other writers did before the lock counts from now on.
    if (user_locks_ == 0 && lock_depth_ == 1 && !reread_header()) {
        release();
        return -1;
    }
    ++user_locks_;
    return 0;
}

sword squish_area::lock_kept() {
    if (lock_depth_ != 0 || !squish_try_lock_byte0(sqd_, !read_only_)) return -1;
    lock_depth_ = 1;
    if (!still_named() || !reread_header()) {
        release();
        return -1;
    }
    ++user_locks_;
    return 0;
}

sword squish_area::unlock() {
    if (user_locks_ == 0) {
        msgapi_fail(MERR_NOLOCK);
        return -1;
    }
    --user_locks_;
    release();
    return 0;
}

// ----------------------------------------------------------------- index

bool squish_area::index_holds(dword n) {
    // Under the lock only this process changes the index: its size is known
    // once taken.
    long long size = user_locks_ > 0 && known_on_disk_ ? index_size_ : -1;
    if (size < 0) {
        size = file_size_of(sqi_);
        if (lock_depth_ > 0) index_size_ = size;
    }
    return size >= 0 && static_cast<std::uint64_t>(size) >= static_cast<std::uint64_t>(n) * SQUISH_INDEX_SIZE;
}

bool squish_area::read_index(dword i, squish_index& r) {
    // A record read or written under the lock is still what the file holds.
    if (const squish_index* k = kept_index(i)) {
        r = *k;
        return true;
    }
    std::uint8_t raw[SQUISH_INDEX_SIZE];
    if (!read_at(sqi_, static_cast<std::uint64_t>(i) * SQUISH_INDEX_SIZE, raw)) {
        msgapi_bad_file();
        return false;
    }
    r = decode_squish_index(raw);
    keep_index(i, r);
    return true;
}

bool squish_area::write_index(dword i, const squish_index& r) {
    std::uint8_t raw[SQUISH_INDEX_SIZE];
    encode_squish_index(r, raw);
    bool ok = write_at(sqi_, static_cast<std::uint64_t>(i) * SQUISH_INDEX_SIZE, raw);
    index_written((std::uint64_t{i} + 1) * SQUISH_INDEX_SIZE, ok);
    if (ok) keep_index(i, r);
    if (!ok) {
        msgapi_fail(MERR_NODS);
        return false;
    }
    return true;
}

void squish_area::index_written(std::uint64_t end, bool ok) {
    if (!ok) {
        forget_disk();  // what a failed write left is not known
        return;
    }
    if (index_size_ >= 0 && end > static_cast<std::uint64_t>(index_size_)) index_size_ = static_cast<long long>(end);
}

bool squish_area::read_index_run(dword first, dword count, std::vector<squish_index>& out) {
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * SQUISH_INDEX_SIZE);
    if (!read_at(sqi_, static_cast<std::uint64_t>(first) * SQUISH_INDEX_SIZE, raw)) {
        msgapi_bad_file();
        return false;
    }
    out.clear();
    for (dword i = 0; i < count; ++i)
        out.push_back(decode_squish_index(std::span<const std::uint8_t>(raw).subspan(i * SQUISH_INDEX_SIZE)));
    return true;
}

bool squish_area::write_index_run(dword first, const std::vector<squish_index>& recs) {
    std::vector<std::uint8_t> raw(recs.size() * SQUISH_INDEX_SIZE);
    for (std::size_t i = 0; i < recs.size(); ++i)
        encode_squish_index(recs[i], std::span<std::uint8_t>(raw).subspan(i * SQUISH_INDEX_SIZE));
    bool ok = write_at(sqi_, static_cast<std::uint64_t>(first) * SQUISH_INDEX_SIZE, raw);
    index_written((std::uint64_t{first} + recs.size()) * SQUISH_INDEX_SIZE, ok);
    // Records moved: what was kept of them is not known any more.
    for (kept_record& k : kept_records_) k.at = NO_RECORD;
    if (!ok) {
        msgapi_fail(MERR_NODS);
        return false;
    }
    return true;
}

long squish_area::find_uid(UMSGID uid) {
    dword lo = 0, hi = base_.num_msg;
    while (lo < hi) {
        dword mid = lo + (hi - lo) / 2;
        squish_index r;
        if (!read_index(mid, r)) return -1;
        if (r.umsgid == uid) return static_cast<long>(mid);
        if (r.umsgid < uid) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

UMSGID squish_area::msgn_to_uid(dword msgn) {
    squish_index r;
    if (msgn == 0 || msgn > base_.num_msg) {
        msgapi_fail(MERR_NOENT);
        return 0;
    }
    return read_index(msgn - 1, r) ? r.umsgid : 0;
}

dword squish_area::uid_to_msgn(UMSGID uid, word type) {
    const dword num = base_.num_msg;
    if (uid == 0 || num == 0) {
        msgapi_fail(MERR_NOENT);
        return 0;
    }
    // lo ends as the number of records whose UMSGID is below uid. The usual
    // question is about the top of the base (the import asks for the
    // message below the one it has just written), so the last two records
    // are looked at before the search.
    dword lo = 0, hi = num;
    for (dword k = 1; k <= 2 && k <= num && lo < hi; ++k) {
        squish_index r;
        if (!read_index(num - k, r)) return 0;
        if (r.umsgid == uid) return num - k + 1;
        if (r.umsgid < uid) lo = num - k + 1;
        else hi = num - k;
    }
    while (lo < hi) {
        dword mid = lo + (hi - lo) / 2;
        squish_index r;
        if (!read_index(mid, r)) return 0;
        if (r.umsgid == uid) return mid + 1;
        if (r.umsgid < uid) lo = mid + 1;
        else hi = mid;
    }
    if (type == UID_PREV && lo > 0) return lo;
    if (type == UID_NEXT) {
        if (lo < num) return lo + 1;
        // Above every message: none follows once uid reaches the next
        // UMSGID to be given out.
        if (uid < base_.uid) return num;
    }
    msgapi_fail(MERR_NOENT);
    return 0;
}

// -------------------------------------------------------------- messages

dword squish_area::resolve_number(dword msgn) const {
    if (msgn == MSGNUM_CUR) return cur_msg;
    if (msgn == MSGNUM_PREV) return cur_msg == 0 ? 0 : cur_msg - 1;
    if (msgn == MSGNUM_NEXT) return cur_msg + 1;
    return msgn;
}

MsgHandle* squish_area::open_msg(word mode, dword msgn) {
    if (mode == MOPEN_CREATE) {
        if (msgn != 0) {
            // Replacing a message in place is not offered.
            msgapi_fail(MERR_BADA);
            return nullptr;
        }
        return create_new();
    }
    dword n = resolve_number(msgn);
    if (n == 0 || n > base_.num_msg) {
        if (n == 0) cur_msg = 0;
        msgapi_fail(MERR_NOENT);
        return nullptr;
    }
    squish_index rec;
    if (!read_index(n - 1, rec)) return nullptr;
    if (rec.ofs == 0) {
        msgapi_fail(MERR_NOENT);  // still being created
        return nullptr;
    }
    squish_frame f;
    if (!read_frame(rec.ofs, f)) return nullptr;
    if (f.frame_type != FRAME_NORMAL) {
        msgapi_fail(f.frame_type == FRAME_FREE ? MERR_BADMSG : f.frame_type == FRAME_UPDATE ? MERR_SHARE : MERR_BADF);
        return nullptr;
    }
    if (f.msg_length < 238 || f.msg_length > f.frame_length || f.clen > f.msg_length - 238) {
        msgapi_bad_file();
        return nullptr;
    }
    cur_msg = n;
    return new squish_msg(this, mode, n, rec.umsgid, rec.ofs, f);
}

bool squish_area::trim_for_create() {
    if (base_.max_msg == 0 || base_.num_msg < base_.max_msg || base_.num_msg <= base_.skip_msg) return true;
    dword k = base_.num_msg - base_.max_msg + 1;
    if (k > base_.num_msg - base_.skip_msg) k = base_.num_msg - base_.skip_msg;
    return delete_messages(base_.skip_msg, k);
}

MsgHandle* squish_area::create_new() {
    if (read_only_) {
        msgapi_fail(MERR_EACCES);
        return nullptr;
    }
    if (!enter()) return nullptr;
    squish_base saved_after_trim = base_;
    bool ok = index_holds(base_.num_msg);
    if (!ok) msgapi_bad_file();
    if (ok && (base_.num_msg >= SQUISH_MAX_MSGS || base_.uid == 0xFFFFFFFFu)) {
        msgapi_fail(MERR_LIMIT);
        ok = false;
    }
    if (ok && base_.max_msg != 0 && base_.num_msg >= base_.max_msg) {
        // The trimmed base is complete in itself: its header goes out before
        // the new message is added.
        ok = trim_for_create() && write_header();
        if (ok) saved_after_trim = base_;
    }
    // Only the UMSGID is taken on disk now: the record past the counted
    // ones and the header's next UMSGID. The count goes out with the
    // message's first write, in the same header write as its frame, so a
    // process stopped between the two leaves no counted message without a
    // frame (a record past the count and an unused UMSGID are nothing).
    //
    // Under the caller's MsgLock no other writer can take a UMSGID before
    // the first write, which writes the record and the header anyway: the
    // UMSGID is then only handed out here, and a create abandoned unwritten
    // puts it in the header at its close, so no UMSGID is given twice.
    const bool hand_out_only = user_locks_ > 0 && known_on_disk_;
    squish_index rec;
    rec.ofs = 0;
    rec.umsgid = std::max(base_.uid, handed_out_);
    rec.hash = SQUISH_INDEX_UNUSED;
    if (ok && rec.umsgid == 0xFFFFFFFFu) {
        msgapi_fail(MERR_LIMIT);
        ok = false;
    }
    if (hand_out_only) {
        if (ok) handed_out_ = rec.umsgid + 1;
    } else {
        ok = ok && write_index(base_.num_msg, rec);
        if (ok) {
            base_.uid = rec.umsgid + 1;
            ok = write_header();
        }
    }
    if (!ok) base_ = saved_after_trim;
    leave();
    if (!ok) return nullptr;
    // This process sees the new message counted until its next section
    // reads the header again (the first write, or the close).
    base_.uid = rec.umsgid + 1;
    ++base_.num_msg;
    ++base_.high_msg;
    return new squish_msg(this, base_.num_msg, rec.umsgid, !hand_out_only);
}

sword squish_area::kill_msg(dword msgn) {
    if (read_only_) {
        msgapi_fail(MERR_EACCES);
        return -1;
    }
    dword n = resolve_number(msgn);
    if (!enter()) return -1;
    bool ok = n >= 1 && n <= base_.num_msg;
    if (!ok) msgapi_fail(MERR_NOENT);
    ok = ok && delete_messages(n - 1, 1) && write_header();
    leave();
    if (!ok) return -1;
    if (cur_msg >= n && cur_msg > 0) --cur_msg;
    return 0;
}
