// *.MSG areas: a directory with one file per message.
//
// A message's number is its file number and also its UMSGID, so numbers have
// gaps where files were deleted and MsgMsgnToUid is the identity. New
// messages take the highest number + 1. The file is written whole at the
// first write, as a file without a name where the host has those (else
// under a temporary name), and then linked to its message name, which must
// be free: when another writer took that number first the next one is
// tried, no message is ever overwritten, and a process stopped at any moment
// leaves no empty or half-written message behind. In an echo area number 1
// stays free for the tosser's high-water-mark message.

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "msgapi/host_io.h"
#include "msgapi/msg_header.h"
#include "msgapi/msgapi_area.h"
#include "msgapi/sdm_convert.h"
#include "msgapi/sdm_kludge.h"
#include "msgapi/sdm_scan.h"
#include "platform/dos_path.h"

namespace {

// Creating a message tries at most this many taken numbers before giving up.
constexpr int MAX_CREATE_TRIES = 100000;

class sdm_area;

class sdm_msg final : public MsgHandle {
public:
    sdm_msg(sdm_area* owner, word open_mode, int fd);
    // A new message that has no file yet: number n is its place until the
    // first write gives it one.
    sdm_msg(sdm_area* owner, dword n);
    ~sdm_msg() override;

    dword read(XMSG* xmsg, dword offset, dword bytes, byte* text, dword clen, byte* ctxt) override;
    sword write(word append, const XMSG* xmsg, const byte* text, dword textlen, dword totlen, dword clen,
                const byte* ctxt) override;
    dword text_len() override;
    dword ctrl_len() override;
    sword close() override;

private:
    // Reads the kludge block once per handle (again after a write).
    bool parse();
    long long body_size();

    sword write_new(const XMSG* xmsg, const byte* text, dword textlen, dword clen, const byte* ctxt);
    // The new message's file fd has its name: the handle takes it.
    sword placed(int fd, const XMSG* xmsg);

    int fd_;
    bool parsed_ = false;
    kludge_block kludges_;
    bool header_written_ = false;
    bool unplaced_ = false;  // created, its file not written yet
    dword number_ = 0;       // while unplaced
};

class sdm_area final : public MsgArea {
public:
    // list: the directory's list when the open took it already, else null.
    sdm_area(std::string host_dir, bool echo, std::shared_ptr<sdm_list> list)
        : host_dir_(std::move(host_dir)), echo_(echo), list_(std::move(list)) {}

    bool closes_open_messages() const override { return false; }
    sword close() override { return 0; }
    // Nothing to lock: the exclusive create is what keeps writers apart.
    sword lock() override { return 0; }
    sword unlock() override { return 0; }
    MsgHandle* open_msg(word mode, dword msgn) override;
    sword kill_msg(dword msgn) override;
    UMSGID msgn_to_uid(dword msgn) override { return msgn; }
    dword uid_to_msgn(UMSGID uid, word type) override;
    dword high_msg() const override { return list().numbers.empty() ? 0 : list().numbers.back(); }
    dword num_msg() const override { return static_cast<dword>(list().numbers.size()); }

    // For new messages: a temporary name in the directory, no message name,
    // and the name message n is written under.
    std::string temp_path(dword n) const;
    std::string message_path(dword n) const { return host_dir_ + "/" + std::to_string(n) + ".msg"; }
    // Gives the complete file the message name of n, or of the next free
    // number when n was taken meanwhile, through link_to (which fails with
    // EEXIST on a taken name); n and the list follow. False with errno when
    // no name could be given.
    bool place(const std::function<bool(const std::string&)>& link_to, dword& n);
    // The directory changed by this process alone (a temporary name gone):
    // the kept list stays valid.
    void touched() { sdm_list_refresh(host_dir_, list()); }
    const std::string& dir() const { return host_dir_; }
    // A new message that never got its file leaves the list again.
    void forget(dword n);

private:
    MsgHandle* create_new();
    MsgHandle* create_numbered(dword n);
    MsgHandle* open_existing(word mode, dword n);
    dword resolve_number(dword msgn) const;
    std::string path_of(dword n) const { return host_dir_ + "/" + sdm_file_name(list(), n); }
    // The message list, the directory scanned at its first use.
    sdm_list& list() const;

    std::string host_dir_;
    bool echo_;
    // The number create_new() took without looking at it again because the
    // scan just before had found it free in both cases (0: none).
    dword looked_free_ = 0;
    // Null until the first call that needs it when the directory was not
    // read before in this process: an open that nothing asks about (an
    // import of duplicates opens every area it meets, so that one that
    // cannot be opened is reported) reads no directory. The open has found
    // the directory readable; should it not be by the first use, the area
    // holds no message and creates none (list_failed_).
    mutable std::shared_ptr<sdm_list> list_;
    mutable bool list_failed_ = false;
    mutable word list_error_ = 0;
};

// ------------------------------------------------------------------ area

sdm_list& sdm_area::list() const {
    if (!list_) {
        list_ = sdm_scan(host_dir_);
        list_failed_ = list_ == nullptr;
        if (list_failed_) {
            list_error_ = errno == EACCES ? MERR_EACCES : MERR_NOENT;
            list_ = std::make_shared<sdm_list>();
        }
    }
    return *list_;
}

dword sdm_area::resolve_number(dword msgn) const {
    const auto& v = list().numbers;
    if (msgn == MSGNUM_CUR) return cur_msg;
    if (msgn == MSGNUM_PREV) {
        auto it = std::lower_bound(v.begin(), v.end(), cur_msg);
        return it == v.begin() ? 0 : *(it - 1);
    }
    if (msgn == MSGNUM_NEXT) {
        auto it = std::upper_bound(v.begin(), v.end(), cur_msg);
        return it == v.end() ? 0 : *it;
    }
    return msgn;
}

MsgHandle* sdm_area::open_msg(word mode, dword msgn) {
    if (mode == MOPEN_CREATE && msgn == 0) return create_new();
    dword n = resolve_number(msgn);
    if (n == 0) {
        msgapi_fail(MERR_NOENT);
        return nullptr;
    }
    if (mode == MOPEN_CREATE) return create_numbered(n);
    return open_existing(mode, n);
}

MsgHandle* sdm_area::create_new() {
    // Another program may have written messages since the area was opened;
    // the directory's state tells, at the cost of one look. The number
    // after the highest is checked when its file is placed (an exclusive
    // link), so the scan need not look at it here.
    if (!list_) {
        (void)list();
    } else if (auto fresh = sdm_scan(host_dir_, false)) {
        list_ = std::move(fresh);
        list_failed_ = false;
    }
    if (list_failed_) {
        msgapi_fail(list_error_);
        return nullptr;
    }
    dword n = high_msg() + 1;
    // Number 1 of an echo area is the high-water mark; but a highest of
    // the last number leaves none above it, and a message put below the
    // highest would be read out of its order (and by the import as no new
    // message at all).
    if (echo_ && n == 1) n = 2;
    for (int tries = 0; tries < MAX_CREATE_TRIES; ++tries, ++n) {
        if (n == 0 || n >= MSGNUM_NEXT) break;  // past the last number a message can be opened by
        std::string base = host_dir_ + "/" + std::to_string(n);
        // An upper-case name is the same message to a DOS reader. The scan
        // has just looked at the number after the highest.
        const bool looked_at = n == list().checked_free;
        if (!looked_at && (path_exists(base + ".MSG") || path_exists(base + ".msg"))) {
            // Another writer took it, within the clock tick the kept list
            // was last seen in: the directory is read again, so that the
            // list counts that writer's messages, and the search goes on
            // above the highest.
            if (auto fresh = sdm_scan(host_dir_)) list_ = std::move(fresh);
            if (high_msg() > n) n = high_msg();
            continue;
        }
        looked_free_ = looked_at ? n : 0;
        // Counted at once, as the create of a message is; the file follows
        // with the first write.
        sdm_list_reserved(list(), n);
        cur_msg = n;
        return new sdm_msg(this, n);
    }
    msgapi_fail(MERR_BADF);
    return nullptr;
}

std::string sdm_area::temp_path(dword n) const {
    // No ".msg" at the end: a scan never takes it for a message.
    return host_dir_ + "/" + std::to_string(n) + ".msg." + std::to_string(::getpid()) + ".new";
}

bool sdm_area::place(const std::function<bool(const std::string&)>& link_to, dword& n) {
    const dword first = n;
    for (int tries = 0; tries < MAX_CREATE_TRIES && n != 0 && n < MSGNUM_NEXT; ++tries, ++n) {
        std::string base = host_dir_ + "/" + std::to_string(n);
        // The name in capitals is looked for unless the scan of this create
        // has just found it free; the link itself fails on a taken "N.msg".
        if (n != looked_free_ && path_exists(base + ".MSG")) continue;
        looked_free_ = 0;
        if (link_to(base + ".msg")) {
            // The numbers passed over are other writers' messages, first
            // among them: the list must keep them, or a caller asking what
            // lies below this message (the import, whether a post waits
            // above the pointer) would not see them. The directory as it is
            // now says which they are, and under what names.
            std::shared_ptr<sdm_list> fresh;
            if (n != first) fresh = sdm_scan(host_dir_);
            if (fresh) list_ = std::move(fresh);
            else sdm_list_added(host_dir_, list(), n);  // the directory changed
            if (cur_msg == first) cur_msg = n;
            return true;
        }
        if (errno != EEXIST) return false;
        if (tries == 0) {
            // Another writer is adding messages: the search goes on after
            // the highest it has written so far, not one number at a time.
            if (auto fresh = sdm_scan(host_dir_)) list_ = std::move(fresh);
            dword high = high_msg();
            if (high > n) n = high;  // the loop steps on to high + 1
        }
    }
    errno = EEXIST;
    return false;
}

void sdm_area::forget(dword n) {
    sdm_list_removed(host_dir_, list(), n);
    if (cur_msg == n) cur_msg = 0;
}

MsgHandle* sdm_area::create_numbered(dword n) {
    bool known = sdm_has(list(), n);
    if (list_failed_) {
        msgapi_fail(list_error_);
        return nullptr;
    }
    std::string path = known ? path_of(n) : host_dir_ + "/" + std::to_string(n) + ".msg";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        msgapi_fail(MERR_BADF);
        return nullptr;
    }
    if (!known) sdm_list_added(host_dir_, list(), n);
    cur_msg = n;
    return new sdm_msg(this, MOPEN_CREATE, fd);
}

MsgHandle* sdm_area::open_existing(word mode, dword n) {
    if (!sdm_has(list(), n)) {
        msgapi_fail(MERR_NOENT);
        return nullptr;
    }
    int flags = mode == MOPEN_READ ? O_RDONLY : mode == MOPEN_WRITE ? O_WRONLY : O_RDWR;
    int fd = ::open(path_of(n).c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        msgapi_fail(errno == EACCES || errno == EPERM || errno == EROFS ? MERR_EACCES : MERR_NOENT);
        return nullptr;
    }
    // A file without a whole header is no message.
    if (mode != MOPEN_WRITE && file_size_of(fd) < static_cast<long long>(MSG_HEADER_SIZE)) {
        ::close(fd);
        msgapi_bad_file();
        return nullptr;
    }
    cur_msg = n;
    return new sdm_msg(this, mode, fd);
}

sword sdm_area::kill_msg(dword msgn) {
    dword n = resolve_number(msgn);
    if (n == 0 || !sdm_has(list(), n)) {
        msgapi_fail(MERR_NOENT);
        return -1;
    }
    if (::unlink(path_of(n).c_str()) != 0) {
        msgapi_fail(errno == ENOENT ? MERR_NOENT : MERR_EACCES);
        return -1;
    }
    sdm_list_removed(host_dir_, list(), n);
    return 0;
}

dword sdm_area::uid_to_msgn(UMSGID uid, word type) {
    const auto& v = list().numbers;
    if (type == UID_NEXT) {
        auto it = std::lower_bound(v.begin(), v.end(), uid);
        if (it != v.end()) return *it;
    } else if (type == UID_PREV) {
        auto it = std::upper_bound(v.begin(), v.end(), uid);
        if (it != v.begin()) return *(it - 1);
    } else if (std::binary_search(v.begin(), v.end(), uid)) {
        return uid;
    }
    msgapi_fail(MERR_NOENT);
    return 0;
}

// --------------------------------------------------------------- message

sdm_msg::sdm_msg(sdm_area* owner, word open_mode, int fd) : MsgHandle(owner, open_mode), fd_(fd) {}

sdm_msg::sdm_msg(sdm_area* owner, dword n)
    : MsgHandle(owner, MOPEN_CREATE), fd_(-1), unplaced_(true), number_(n) {}

sdm_msg::~sdm_msg() {
    if (fd_ >= 0) ::close(fd_);
}

sword sdm_msg::close() {
    if (unplaced_) {
        // Never written: there is no file to leave behind.
        static_cast<sdm_area*>(area)->forget(number_);
        unplaced_ = false;
        return 0;
    }
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : -1;
}

sword sdm_msg::write_new(const XMSG* xmsg, const byte* text, dword textlen, dword clen, const byte* ctxt) {
    sdm_area& a = *static_cast<sdm_area*>(area);
    // The whole file: header, automatic zone and point lines, the caller's
    // kludges, the text.
    std::vector<std::uint8_t> image(MSG_HEADER_SIZE, 0);
    std::span<const std::uint8_t> control(ctxt, clen);
    if (xmsg != nullptr) encode_msg_header(sdm_header_from_xmsg(*xmsg), image);
    std::string lines;
    if (xmsg != nullptr) lines = zone_point_lines(*xmsg, msgapi_def_zone(), control);
    lines += control_to_lines(control);
    image.insert(image.end(), lines.begin(), lines.end());
    image.insert(image.end(), text, text + textlen);

    // A file without a name first: nothing to clean up whatever happens.
    int fd = create_unnamed(a.dir());
    if (fd >= 0) {
        bool ok = write_at(fd, 0, image) &&
                  a.place([fd](const std::string& to) { return link_unnamed(fd, to); }, number_);
        int err = errno;
        if (ok) return placed(fd, xmsg);
        ::close(fd);
        if (err != EXDEV && err != ENOENT && err != EPERM && err != ENOTSUP) {
            msgapi_fail(MERR_NODS);
            return -1;
        }
        // The host cannot name such a file after all: a named temporary.
    } else if (errno != EOPNOTSUPP && errno != ENOTSUP && errno != EISDIR && errno != EINVAL) {
        msgapi_fail(MERR_NODS);
        return -1;
    }

    const std::string temp = a.temp_path(number_);
    ::unlink(temp.c_str());  // left by a process of the same number that was stopped
    fd = create_exclusive(temp);
    if (fd < 0) {
        msgapi_fail(MERR_NODS);
        return -1;
    }
    bool ok = write_at(fd, 0, image);
    if (ok) {
        ok = a.place([&temp](const std::string& to) { return link_new_name(temp, to); }, number_);
        if (!ok && (errno == EPERM || errno == EXDEV || errno == ENOTSUP)) {
            // A file system without links: the message is written in place.
            ::close(fd);
            ::unlink(temp.c_str());
            fd = create_exclusive(a.message_path(number_));
            ok = fd >= 0 && write_at(fd, 0, image);
        }
    }
    if (::unlink(temp.c_str()) == 0) a.touched();
    if (!ok) {
        if (fd >= 0) ::close(fd);
        msgapi_fail(MERR_NODS);
        return -1;
    }
    return placed(fd, xmsg);
}

sword sdm_msg::placed(int fd, const XMSG* xmsg) {
    fd_ = fd;
    unplaced_ = false;
    if (xmsg != nullptr) header_written_ = true;
    return 0;
}

long long sdm_msg::body_size() {
    long long size = file_size_of(fd_);
    return size < static_cast<long long>(MSG_HEADER_SIZE) ? 0 : size - static_cast<long long>(MSG_HEADER_SIZE);
}

bool sdm_msg::parse() {
    if (parsed_) return true;
    long long body = body_size();
    std::size_t want = 4096;
    std::vector<std::uint8_t> buf;
    for (;;) {
        std::size_t n = static_cast<std::size_t>(std::min<long long>(body, static_cast<long long>(want)));
        buf.resize(n);
        long got = read_some_at(fd_, MSG_HEADER_SIZE, buf);
        if (got < 0) {
            msgapi_bad_file();
            return false;
        }
        buf.resize(static_cast<std::size_t>(got));
        kludges_ = parse_kludges(buf, static_cast<long long>(got) >= body);
        if (kludges_.complete) break;
        want *= 2;
    }
    parsed_ = true;
    return true;
}

dword sdm_msg::text_len() {
    if (!parse()) return 0xFFFFFFFFu;
    long long body = body_size();
    long long start = static_cast<long long>(kludges_.text_start);
    return body > start ? static_cast<dword>(body - start) : 0;
}

dword sdm_msg::ctrl_len() {
    if (!parse()) return 0xFFFFFFFFu;
    return static_cast<dword>(kludges_.ctrl.size() + 1);
}

dword sdm_msg::read(XMSG* xmsg, dword offset, dword bytes, byte* text, dword clen, byte* ctxt) {
    if (xmsg != nullptr || bytes > 0 || clen > 0) {
        if (!parse()) return 0xFFFFFFFFu;
    }
    if (xmsg != nullptr) {
        std::uint8_t raw[MSG_HEADER_SIZE];
        if (!read_at(fd_, 0, raw)) {
            msgapi_bad_file();
            return 0xFFFFFFFFu;
        }
        *xmsg = sdm_xmsg_from_header(decode_msg_header(raw), kludges_.ctrl, msgapi_def_zone());
    }
    dword got = 0;
    if (bytes > 0) {
        dword length = text_len();
        if (offset < length) {
            dword n = std::min(bytes, length - offset);
            std::uint64_t at = MSG_HEADER_SIZE + kludges_.text_start + static_cast<std::uint64_t>(offset);
            long r = read_some_at(fd_, at, std::span<std::uint8_t>(text, n));
            if (r < 0) {
                msgapi_bad_file();
                return 0xFFFFFFFFu;
            }
            got = static_cast<dword>(r);
        }
    }
    if (clen > 0) {
        std::size_t n = std::min<std::size_t>(clen, kludges_.ctrl.size() + 1);
        for (std::size_t i = 0; i < n; ++i)
            ctxt[i] = i < kludges_.ctrl.size() ? static_cast<byte>(kludges_.ctrl[i]) : 0;
    }
    return got;
}

sword sdm_msg::write(word append, const XMSG* xmsg, const byte* text, dword textlen, dword /*totlen*/, dword clen,
                     const byte* ctxt) {
    if (mode == MOPEN_READ) {
        msgapi_fail(MERR_EACCES);
        return -1;
    }
    parsed_ = false;
    if (unplaced_) return write_new(xmsg, text, textlen, clen, ctxt);
    if (xmsg != nullptr) {
        std::uint8_t raw[MSG_HEADER_SIZE];
        encode_msg_header(sdm_header_from_xmsg(*xmsg), raw);
        if (!write_at(fd_, 0, raw)) {
            msgapi_fail(MERR_NODS);
            return -1;
        }
    }
    std::span<const std::uint8_t> control(ctxt, clen);
    std::span<const std::uint8_t> body_text(text, textlen);
    if (append) {
        long long end = file_size_of(fd_);
        if (end < static_cast<long long>(MSG_HEADER_SIZE)) end = MSG_HEADER_SIZE;
        if (!write_at(fd_, static_cast<std::uint64_t>(end), body_text)) {
            msgapi_fail(MERR_NODS);
            return -1;
        }
    } else if (mode == MOPEN_CREATE || textlen > 0 || clen > 0) {
        // The body starts over: automatic zone and point lines (on the first
        // header write of the handle), the caller's kludges, the text.
        std::string lines;
        if (xmsg != nullptr && !header_written_) lines = zone_point_lines(*xmsg, msgapi_def_zone(), control);
        lines += control_to_lines(control);
        std::vector<std::uint8_t> body(lines.begin(), lines.end());
        body.insert(body.end(), body_text.begin(), body_text.end());
        std::uint64_t end = MSG_HEADER_SIZE + body.size();
        if (!write_at(fd_, MSG_HEADER_SIZE, body)) {
            msgapi_fail(MERR_NODS);
            return -1;
        }
        // A shorter body than before must not keep the old one's tail.
        long long size = file_size_of(fd_);
        if (size > static_cast<long long>(end) && !set_file_size(fd_, end)) {
            msgapi_fail(MERR_NODS);
            return -1;
        }
    }
    if (xmsg != nullptr) header_written_ = true;
    return 0;
}

}  // namespace

MsgArea* sdm_open_area(const std::string& name, word mode, word type) {
    std::string dos = name;
    while (dos.size() > 1 && (dos.back() == '\\' || dos.back() == '/') && dos[dos.size() - 2] != ':') dos.pop_back();
    std::string host;
    // The usual case: the directory exists as written, which is what the
    // case-blind resolution would find first, and the kept list (looked at
    // again as sdm_scan does) or finding the directory readable is all the
    // opening costs; a directory not read before is scanned when first
    // asked about.
    std::shared_ptr<sdm_list> list;
    bool readable = false;
    if (dos_to_host(dos, host)) {
        while (host.size() > 1 && host.back() == '/') host.pop_back();
        list = sdm_scan_known(host);
        readable = list != nullptr || sdm_readable(host);
    }
    if (!readable && !resolve_path(dos, host)) {
        msgapi_fail(MERR_NOENT);
        return nullptr;
    }
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    if (!readable && !is_directory(host)) {
        if (mode == MSGAREA_NORMAL || path_exists(host) || !make_dirs(host)) {
            msgapi_fail(MERR_NOENT);
            return nullptr;
        }
    }
    if (!readable && !sdm_readable(host)) {
        msgapi_fail(errno == EACCES ? MERR_EACCES : MERR_NOENT);
        return nullptr;
    }
    auto* a = new sdm_area(host, (type & MSGTYPE_ECHO) != 0, std::move(list));
    a->type = 0;
    return a;
}
