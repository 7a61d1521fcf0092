// Listing and unpacking archives (see archive_reader.h).
#include "archive/archive_reader.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "archive/archive_session.h"
#include "archive/zip_local.h"
#include "platform/dos_fault.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

constexpr std::size_t COPY_BLOCK = 64 * 1024;

bool direct_reading = true;

// The directory being unpacked into, by its descriptor, so that every name
// is made in it and nowhere else.
class target_dir {
public:
    explicit target_dir(const std::string& dir) {
        do {
            fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
    }
    ~target_dir() {
        if (fd_ >= 0) ::close(fd_);
    }
    target_dir(const target_dir&) = delete;
    target_dir& operator=(const target_dir&) = delete;

    bool is_open() const { return fd_ >= 0; }

    // Half of what the disk has free for this process, in bytes.
    std::uint64_t room() const {
        struct statvfs vs;
        if (::fstatvfs(fd_, &vs) != 0) return 0;
        return static_cast<std::uint64_t>(vs.f_bavail) * vs.f_frsize / 2;
    }

    // Removes every entry whose name is name in any case (a file or a link,
    // as itself); false with errno when one cannot go or is a directory.
    bool clear_name(const std::string& name) const {
        const int dup = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (dup < 0) return false;
        DIR* d = ::fdopendir(dup);
        if (d == nullptr) {
            ::close(dup);
            return false;
        }
        ::rewinddir(d);  // the copy shares the position of the last listing
        std::vector<std::string> found;
        while (const dirent* e = ::readdir(d))
            if (same_name_nocase(e->d_name, name)) found.emplace_back(e->d_name);
        ::closedir(d);
        for (const std::string& f : found) {
            struct stat st;
            if (::fstatat(fd_, f.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                errno = EISDIR;
                return false;
            }
            if (::unlinkat(fd_, f.c_str(), 0) != 0 && errno != ENOENT) return false;
        }
        return true;
    }

    // A new file of this name, which must not exist; never follows a link.
    int create(const std::string& name) const {
        if (dos_fault_hit(DOS_FAULT_CREATE)) return -1;
        int fd;
        do {
            fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }

    void remove(const std::string& name) const { (void)::unlinkat(fd_, name.c_str(), 0); }

private:
    int fd_ = -1;
};

archive_result write_error(const std::string& member, int e) {
    if (e == ENOSPC || e == EDQUOT) return {archive_status::no_room, member, "the disk is full", ENOSPC};
    return {archive_status::write_failed, member, std::string("cannot be written: ") + dos_strerror(e), e};
}

// A member's bytes on their way into its new file, checked as they come:
// no more than it declared, nor past the limit, nor past budget, what is
// left of the room for the whole unpacking.
class member_file {
public:
    member_file(int fd, const archive_member& m, std::uint64_t& budget) : fd_(fd), m_(m), budget_(budget) {}

    archive_result take(const void* bytes, std::size_t n) {
        got_ += n;
        if (m_.size_known && got_ > m_.size)
            return archive_damaged(m_.name, "unpacks to more than the " + byte_count_text(m_.size) + " it declares");
        if (got_ > ARCHIVE_UNPACK_LIMIT)
            return archive_damaged(m_.name, "unpacks to more than the " + byte_count_text(ARCHIVE_UNPACK_LIMIT) +
                                                " a member may unpack to");
        if (n > budget_) return {archive_status::no_room, m_.name, "would not leave the disk's free space intact", ENOSPC};
        budget_ -= n;
        if (!write_fully(fd_, bytes, n)) return write_error(m_.name, errno);
        return archive_ok();
    }

    // Empty again, with the room it took given back: the bytes taken were
    // not the member's after all. False with errno.
    bool restart() {
        budget_ += got_;
        got_ = 0;
        return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
    }

    std::uint64_t got() const { return got_; }

private:
    int fd_;
    const archive_member& m_;
    std::uint64_t& budget_;
    std::uint64_t got_ = 0;
};

// The member in hand through libarchive, into f.
archive_result unpack_through_session(archive_session& s, const archive_member& m, member_file& f,
                                      std::vector<char>& buffer) {
    for (;;) {
        const long n = s.read(buffer.data(), buffer.size());
        if (n < 0) return archive_damaged(m.name, "cannot be unpacked (" + s.error_text() + ")");
        if (n == 0) {
            if (m.size_known && f.got() < m.size)
                return archive_damaged(m.name, "unpacks to fewer bytes than the " + byte_count_text(m.size) +
                                                   " it declares");
            return archive_ok();
        }
        if (archive_result r = f.take(buffer.data(), static_cast<std::size_t>(n)); !r.ok()) return r;
    }
}

// Unpacks the member in hand into the new file name of dir: straight from
// its entry when the walk gives one (direct), else, or when that data is not
// as declared, through libarchive. budget is what is left of the room for
// the whole unpacking.
archive_result unpack_member(archive_session& s, const target_dir& dir, const archive_member& m,
                             const std::string& name, std::uint64_t& budget, std::vector<char>& buffer,
                             zip_local_walk* walk, const zip_local_entry* direct) {
    if (!dir.clear_name(name)) return write_error(m.name, errno);
    const int fd = dir.create(name);
    if (fd < 0) return write_error(m.name, errno);
    member_file f(fd, m, budget);
    archive_result r;
    bool done = false;
    if (direct != nullptr) {
        const zip_local_walk::outcome o = walk->read(*direct, [&](const std::uint8_t* bytes, std::size_t n) {
            r = f.take(bytes, n);
            return r.ok();
        });
        done = o == zip_local_walk::outcome::done;
        if (o == zip_local_walk::outcome::not_taken && !f.restart()) r = write_error(m.name, errno);
    }
    if (r.ok() && !done) r = unpack_through_session(s, m, f, buffer);
    if (::close(fd) != 0 && r.ok()) r = write_error(m.name, errno);
    if (!r.ok()) dir.remove(name);
    return r;
}

}  // namespace

void archive_direct_reading(bool on) { direct_reading = on; }

archive_result archive_list(const archive_source& src, std::vector<archive_member>& members) {
    archive_session s;
    return list_and_check(s, src, members);
}

member_choice members_matching(std::vector<std::string> patterns) {
    return [patterns = std::move(patterns)](const archive_member& m) -> std::string {
        const bool all = patterns.empty();
        const bool wanted = all || std::any_of(patterns.begin(), patterns.end(),
                                               [&](const std::string& p) { return dos_match(p, m.name); });
        return wanted ? std::string(member_file_name(m.name)) : std::string();
    };
}

archive_result archive_extract(const archive_source& src, const std::string& dir, const member_choice& choose,
                               std::vector<std::string>& written, std::vector<archive_member>* listed,
                               const std::string& required) {
    written.clear();
    std::vector<archive_member> members;
    archive_result r;
    {
        archive_session s;
        r = list_and_check(s, src, members);
    }
    if (listed != nullptr) *listed = members;
    if (!r.ok()) return r;
    if (!required.empty() && std::none_of(members.begin(), members.end(), [&](const archive_member& m) {
            return same_name_nocase(m.name, required);
        }))
        return archive_damaged("", "holds no " + ascii_upper(required));

    std::vector<std::string> names(members.size());
    std::set<std::string> taken;
    std::uint64_t needed = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        names[i] = choose(members[i]);
        const std::string& n = names[i];
        if (n.empty()) continue;
        if (n == "." || n == ".." || n.find('/') != std::string::npos)
            return archive_damaged(members[i].name, "cannot be unpacked under the name " + n);
        if (!taken.insert(ascii_upper(n)).second)
            return archive_damaged(members[i].name, "a second member to be unpacked as " + n);
        needed += members[i].size;
    }
    if (taken.empty()) return archive_ok();

    const target_dir target(dir);
    if (!target.is_open())
        return {archive_status::write_failed, "", std::string("cannot open ") + dir + ": " + dos_strerror(errno),
                errno};
    std::uint64_t budget = std::min(target.room(), ARCHIVE_UNPACK_LIMIT);
    if (needed > budget)
        return {archive_status::no_room, "",
                "the members declare " + byte_count_text(needed) + ", more than the disk can spare (" +
                    byte_count_text(budget) + ")",
                ENOSPC};

    // The second pass unpacks. The archive is read anew: each member must be
    // the one the first pass checked.
    archive_session s;
    r = s.open(src);
    std::vector<char> buffer(COPY_BLOCK);
    std::unique_ptr<zip_local_walk> walk;
    for (std::size_t i = 0; r.ok() && i < members.size(); ++i) {
        archive_member m;
        const archive_session::step st = s.next(m, r);
        if (st == archive_session::step::damaged) break;
        if (st == archive_session::step::end || m.name != members[i].name || m.kind != members[i].kind ||
            m.size != members[i].size) {
            r = archive_damaged("", "the archive changed while it was read");
            break;
        }
        if (i == 0 && direct_reading && s.is_plain_zip()) walk = std::make_unique<zip_local_walk>(src);
        const zip_local_entry* direct = walk ? walk->next(members[i]) : nullptr;
        if (names[i].empty()) continue;
        r = unpack_member(s, target, members[i], names[i], budget, buffer, walk.get(), direct);
        if (r.ok()) written.push_back(names[i]);
    }
    if (!r.ok()) {
        for (const std::string& n : written) target.remove(n);
        written.clear();
    }
    return r;
}
