// Writing a ZIP archive (see archive_writer.h).
#include "archive/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/archive_session.h"
#include "platform/dos_fault.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

// Size of the one buffer that write_members allocates and lends to add_file and keep_member for
// each member in turn.
constexpr std::size_t COPY_BLOCK = 64 * 1024;
// libarchive hands its output over in blocks of this size, the last one
// unpadded (a ZIP ends where its central directory ends).
constexpr int OUTPUT_BLOCK = 64 * 1024;

// Where libarchive's output goes: the temporary file, through the fault
// hook; the first write error is kept.
struct output {
    // Borrowed: zip_write opens and closes it, and it must stay open for as long as the zip_output
    // lives.
    int fd = -1;
    int error = 0;
};

// libarchive calls this whenever it has output ready. errno is saved at once, because later
// library calls may change it before zip_output::error() is asked.
la_ssize_t write_output(struct archive*, void* client, const void* buffer, size_t n) {
    auto* out = static_cast<output*>(client);
    if (!write_fully(out->fd, buffer, n)) {
        out->error = errno;
        return -1;
    }
    return static_cast<la_ssize_t>(n);
}

// Leaves the descriptor open, since zip_write still has to fsync it after the archive is finished.
int close_output(struct archive*, void*) { return ARCHIVE_OK; }

archive_result failed(const std::string& member, std::string what, int e) {
    return {archive_status::write_failed, member, std::move(what) + ": " + dos_strerror(e), e};
}

// One archive being written, freed with it.
class zip_output {
public:
    // The setup calls run as a chain that stops at the first failure and leaves ok_ false; the
    // caller must see ready() before using the other methods. libarchive keeps the address of
    // out_, so the object must stay where it is, hence no copying.
    explicit zip_output(int fd) {
        out_.fd = fd;
        w_ = archive_write_new();
        if (w_ == nullptr) return;
        ok_ = archive_write_set_format_zip(w_) == ARCHIVE_OK &&
              archive_write_set_options(w_, "zip:compression=deflate") == ARCHIVE_OK &&
              archive_write_set_bytes_per_block(w_, OUTPUT_BLOCK) == ARCHIVE_OK &&
              archive_write_set_bytes_in_last_block(w_, 1) == ARCHIVE_OK &&
              archive_write_open(w_, &out_, nullptr, write_output, close_output) == ARCHIVE_OK;
    }
    ~zip_output() {
        // Freeing an archive that was not finished may still call write_output. out_ is alive at
        // this point, and zip_write closes the descriptor only after this object is gone.
        if (w_ != nullptr) archive_write_free(w_);
    }
    zip_output(const zip_output&) = delete;
    zip_output& operator=(const zip_output&) = delete;

    bool ready() const { return ok_; }

    // The member's header; then its bytes through data().
    bool header(const std::string& name, std::uint64_t size, long long mtime, unsigned perm) {
        struct archive_entry* e = archive_entry_new();
        if (e == nullptr) return false;
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, perm);
        // The size goes into the header before any data, so the caller has to know it beforehand
        // and then supply that many bytes through data().
        archive_entry_set_size(e, static_cast<la_int64_t>(size));
        archive_entry_set_mtime(e, static_cast<time_t>(mtime), 0);
        const int r = archive_write_header(w_, e);
        archive_entry_free(e);
        return r == ARCHIVE_OK || r == ARCHIVE_WARN;
    }
    bool data(const void* p, std::size_t n) {
        // Fewer bytes taken than offered is a failure too. An empty piece succeeds without a call,
        // which covers a kept member that turned out to hold nothing.
        return n == 0 || archive_write_data(w_, p, n) == static_cast<la_ssize_t>(n);
    }
    // Ends the archive: the central directory.
    bool finish() { return archive_write_close(w_) == ARCHIVE_OK; }

    // errno of the failure: the output's own, else libarchive's.
    int error() const {
        if (out_.error != 0) return out_.error;
        const int e = w_ != nullptr ? archive_errno(w_) : 0;
        // libarchive's own error codes can be negative, and 0 would read as no error; both become
        // EIO so that the result always holds a real errno.
        return e > 0 ? e : EIO;
    }

private:
    output out_;
    struct archive* w_ = nullptr;
    bool ok_ = false;
};

// Takes type, size and time from the open descriptor, not from the path, so they belong to the
// very file whose bytes follow. The member gets mode 0644 whatever the file's own mode is.
archive_result add_file(zip_output& z, const zip_file& f, std::vector<char>& buffer) {
    int fd;
    do {
        fd = ::open(f.host_path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed(f.name, "cannot be read", errno);
    struct stat st;
    archive_result r;
    if (::fstat(fd, &st) != 0) {
        r = failed(f.name, "cannot be read", errno);
    } else if (!S_ISREG(st.st_mode)) {
        r = failed(f.name, "cannot be read", EACCES);
    } else if (!z.header(f.name, static_cast<std::uint64_t>(st.st_size), st.st_mtime, 0644)) {
        r = failed(f.name, "cannot be written", z.error());
    } else {
        std::uint64_t left = static_cast<std::uint64_t>(st.st_size);
        while (r.ok() && left > 0) {
            // Never asks for more than is left of the size already in the header: a file of 100
            // bytes that grows to 150 meanwhile is stored as its first 100.
            const ssize_t got = ::read(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), left));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                r = failed(f.name, "cannot be read", got < 0 ? errno : EIO);  // it shrank
            } else if (!z.data(buffer.data(), static_cast<std::size_t>(got))) {
                r = failed(f.name, "cannot be written", z.error());
            } else {
                left -= static_cast<std::uint64_t>(got);
            }
        }
    }
    ::close(fd);
    // errno was copied into r at the point of failure, so the close above cannot spoil it.
    return r;
}

// The old member in hand, copied as it unpacks. A member that declares no
// size is taken into memory first: the header must carry it.
archive_result keep_member(zip_output& z, archive_session& s, const archive_member& m, std::vector<char>& buffer) {
    std::vector<char> whole;
    if (!m.size_known) {
        for (long n; (n = s.read(buffer.data(), buffer.size())) != 0;) {
            if (n < 0) return archive_damaged(m.name, "cannot be unpacked (" + s.error_text() + ")");
            // Checked before the append, so memory never holds more than the limit, even though
            // this member declared no size that the listing could check.
            if (whole.size() + static_cast<std::size_t>(n) > ARCHIVE_UNPACK_LIMIT)
                return archive_damaged(m.name, "unpacks to more than the " + byte_count_text(ARCHIVE_UNPACK_LIMIT) +
                                                   " a member may unpack to");
            whole.insert(whole.end(), buffer.data(), buffer.data() + n);
        }
    }
    const std::uint64_t size = m.size_known ? m.size : whole.size();
    // Time and permissions come from the session, so this must run while the old member is still
    // the one in hand.
    if (!z.header(m.name, size, s.mtime(), s.permissions())) return failed(m.name, "cannot be written", z.error());
    if (!m.size_known) return z.data(whole.data(), whole.size()) ? archive_ok()
                                                                  : failed(m.name, "cannot be written", z.error());
    std::uint64_t got = 0;
    for (long n; (n = s.read(buffer.data(), buffer.size())) != 0;) {
        if (n < 0) return archive_damaged(m.name, "cannot be unpacked (" + s.error_text() + ")");
        got += static_cast<std::uint64_t>(n);
        // Tested before the block is passed on, so the new member never gets more bytes than its
        // header says.
        if (got > size) return archive_damaged(m.name, "unpacks to more than the " + byte_count_text(size) +
                                                           " it declares");
        if (!z.data(buffer.data(), static_cast<std::size_t>(n))) return failed(m.name, "cannot be written", z.error());
    }
    // A member that ends early is refused, because the header already written promises size bytes.
    if (got < size)
        return archive_damaged(m.name, "unpacks to fewer bytes than the " + byte_count_text(size) + " it declares");
    return archive_ok();
}

// Everything that goes into the archive, in order.
archive_result write_members(zip_output& z, const std::vector<zip_file>& files, const std::string& keep_from) {
    // Old archive A, b, C with files B and D gives A, B, C, D: B takes the place of b under the
    // name given, and D, which matches nothing, goes last.
    std::vector<char> buffer(COPY_BLOCK);
    std::vector<bool> done(files.size(), false);
    if (!keep_from.empty()) {
        std::vector<archive_member> old;
        archive_session first;
        archive_result r = list_and_check(first, archive_source::file(keep_from), old);
        // No old archive is no error: old is empty, the second open and the loop are skipped, and
        // the result holds just the given files.
        if (r.status == archive_status::missing) old.clear();
        else if (!r.ok()) return r;
        // The first session is at its end and cannot go back, so the data is read through a second
        // pass over the same file.
        archive_session s;
        if (!old.empty() && !(r = s.open(archive_source::file(keep_from))).ok()) return r;
        for (const archive_member& o : old) {
            archive_member m;
            // The rules were checked on the first pass only. Demanding the same names and sizes in
            // the same order ties that check to what is copied now; an archive that ends early is
            // caught here as well, with r still ok.
            if (s.next(m, r) != archive_session::step::member || m.name != o.name || m.size != o.size)
                return r.ok() ? archive_damaged("", "the archive changed while it was read") : r;
            std::size_t i = 0;
            while (i < files.size() && (done[i] || !same_name_nocase(files[i].name, o.name))) ++i;
            if (i < files.size()) {
                done[i] = true;
                // The old member's data is simply left unread; the next s.next() steps over it.
                r = add_file(z, files[i], buffer);
            } else {
                r = keep_member(z, s, o, buffer);
            }
            if (!r.ok()) return r;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!done[i])
            if (archive_result r = add_file(z, files[i], buffer); !r.ok()) return r;
    return archive_ok();
}

}  // namespace

archive_result zip_write(const std::string& target, const std::string& temp, const std::vector<zip_file>& files,
                         const std::string& keep_from) {
    // One run of a hub at a time: a temporary of this name is a stopped
    // run's, never one being written.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return failed("", "cannot remove " + temp, errno);
    if (dos_fault_hit(DOS_FAULT_CREATE)) return failed("", "cannot create " + temp, errno);
    int fd;
    do {
        // O_EXCL and O_NOFOLLOW make the open fail if something, even a link, has taken the name
        // since the unlink, so nothing is written through an existing entry.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed("", "cannot create " + temp, errno);

    archive_result r;
    {
        // Held over the whole writing, so that member names handed to libarchive are taken as
        // UTF-8. The block ends it, and frees the ZIP, before the descriptor is synced and closed.
        const utf8_names names;
        zip_output z(fd);
        if (!z.ready()) r = failed("", "cannot write " + temp, z.error());
        if (r.ok()) r = write_members(z, files, keep_from);
        // The central directory and the last buffered block go out only here; without it the file
        // would be no complete ZIP.
        if (r.ok() && !z.finish()) r = failed("", "cannot write " + temp, z.error());
    }
    // On the disk before it takes the name: a power cut after the rename
    // must not leave an empty packet.
    if (r.ok() && ::fsync(fd) != 0) r = failed("", "cannot write " + temp, errno);
    // Closed in every case, but a failure here is reported only when nothing went wrong earlier,
    // so the first cause is kept.
    if (::close(fd) != 0 && r.ok()) r = failed("", "cannot write " + temp, errno);
    if (r.ok() && dos_fault_hit(DOS_FAULT_RENAME)) r = failed("", "cannot rename " + temp, errno);
    // The rename replaces target in one step. Until then target is only read, which is why
    // keep_from may name the same file.
    if (r.ok() && ::rename(temp.c_str(), target.c_str()) != 0) r = failed("", "cannot rename " + temp, errno);
    if (!r.ok()) (void)::unlink(temp.c_str());
    return r;
}
