// One pass over an archive through libarchive (see archive_session.h).
#include "archive/archive_session.h"

#include <archive.h>
#include <archive_entry.h>
#include <array>
#include <cerrno>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/zip_directory.h"
#include "platform/dos_fault.h"
#include "platform/dos_path.h"


namespace {

// Only the file route reads in blocks of this size; bytes in memory are handed to libarchive
// whole.
constexpr std::size_t READ_BLOCK = 64 * 1024;

// Archive kinds that hold their members' bytes. mtree is left out: its
// entries name files on this host, which reading it would open; "raw" and
// "empty" would take any file, or none, for an archive.
constexpr int (*FORMATS[])(struct archive*) = {
    archive_read_support_format_zip,  archive_read_support_format_7zip, archive_read_support_format_rar,
    archive_read_support_format_rar5, archive_read_support_format_lha,  archive_read_support_format_tar,
    archive_read_support_format_cpio, archive_read_support_format_ar,   archive_read_support_format_cab,
    archive_read_support_format_iso9660, archive_read_support_format_xar,
};

// Compression around an archive. libarchive falls back to running an
// external program for a filter it was built without (and says so with
// ARCHIVE_WARN); the hub's bytes are unpacked in-process only, so such a
// filter stays off.
constexpr int (*FILTERS[])(struct archive*) = {
    archive_read_support_filter_gzip, archive_read_support_filter_bzip2, archive_read_support_filter_xz,
    archive_read_support_filter_lzma, archive_read_support_filter_lzip,  archive_read_support_filter_zstd,
    archive_read_support_filter_compress,
};

// Tries the filter on a throwaway handle, so a filter that would run a program is never switched
// on for the handle that reads the archive. ARCHIVE_WARN counts as no. A failed allocation also
// gives false, and freeing the null handle then does nothing.
bool in_process(int (*filter)(struct archive*)) {
    struct archive* probe = archive_read_new();
    const bool ok = probe != nullptr && filter(probe) == ARCHIVE_OK;
    archive_read_free(probe);
    return ok;
}

void enable_kinds(struct archive* a) {
    // Probed on the first call and kept for the process, since the answer depends on how
    // libarchive was built and not on the archive.
    static const auto usable = [] {
        std::array<bool, std::size(FILTERS)> u{};
        for (std::size_t i = 0; i < u.size(); ++i) u[i] = in_process(FILTERS[i]);
        return u;
    }();
    // The results are dropped on purpose: a format that cannot be enabled just stays unknown to
    // this handle, and an archive of that kind then fails to open or to give its first header.
    for (auto format : FORMATS) (void)format(a);
    for (std::size_t i = 0; i < usable.size(); ++i)
        if (usable[i]) (void)FILTERS[i](a);
}

member_kind kind_of(struct archive_entry* e) {
    // Asked before the file type, because a hard link in a tar can carry the type of a regular
    // file and would otherwise pass as one.
    if (archive_entry_hardlink(e) != nullptr) return member_kind::link;
    switch (archive_entry_filetype(e)) {
    case AE_IFREG:
        return member_kind::file;
    case AE_IFDIR:
        return member_kind::directory;
    case AE_IFLNK:
        return member_kind::link;
    default:
        return member_kind::other;
    }
}

// libarchive turns a ZIP name's backslashes into slashes: the names are
// checked once more as stored.
archive_result check_zip_names(const archive_source& src) {
    // A member stored as "dir\file.txt" reaches the header pass as "dir/file.txt", which the rules
    // accept; only the raw name from the central directory shows the backslash they refuse.
    std::vector<std::string> raw;
    // By now the header pass has held the archive to ARCHIVE_MAX_MEMBERS, so one more than that is
    // room enough for the names of any archive that got here.
    if (!zip_central_names(src, ARCHIVE_MAX_MEMBERS + 1, raw))
        return archive_damaged("", "the ZIP's central directory cannot be read");
    for (const std::string& name : raw)
        if (std::string why = unsafe_member_name(name); !why.empty()) return archive_damaged(name, why);
    return archive_ok();
}

}  // namespace

utf8_names::utf8_names() {
    // The program itself runs in the C locale; made once, kept for the
    // process.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // uselocale changes the calling thread only and returns what was in force, so these objects
    // can nest: zip_write holds one while the session's calls make their own. If the locale could
    // not be made, previous_ stays 0 and neither end changes anything.
    if (utf8 != static_cast<locale_t>(0)) previous_ = uselocale(utf8);
}

utf8_names::~utf8_names() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
}

archive_session::~archive_session() {
    if (a_ != nullptr) archive_read_free(a_);
}

// Call it once per session: it sets a_, which the destructor frees. The handle is kept after a
// failed open too, because error_text() still reads from it.
archive_result archive_session::open(const archive_source& src) {
    if (!src.in_memory) {
        struct stat st;
        if (::stat(src.path.c_str(), &st) != 0) {
            const int e = errno;
            // ENOTDIR means that a parent in the path is a plain file, so the archive cannot exist
            // either. Any other stat failure, such as a directory that may not be searched, keeps
            // its errno under write_failed and is not reported as missing.
            if (e == ENOENT || e == ENOTDIR) return {archive_status::missing, "", "the archive does not exist", e};
            return {archive_status::write_failed, "", "the archive cannot be looked at", e};
        }
        if (S_ISDIR(st.st_mode)) return archive_damaged("", "a directory, not an archive");
    }
    const utf8_names names;
    a_ = archive_read_new();
    if (a_ == nullptr) return {archive_status::write_failed, "", "out of memory", ENOMEM};
    enable_kinds(a_);
    const int r = src.in_memory ? archive_read_open_memory(a_, src.bytes.data(), src.bytes.size())
                                : archive_read_open_filename(a_, src.path.c_str(), READ_BLOCK);
    if (r != ARCHIVE_OK) return archive_damaged("", "not an archive that can be read (" + error_text() + ")");
    return archive_ok();
}

// r is set only for step::damaged; at the end of the archive it keeps what the caller had in it.
// Data left unread in the previous member is skipped by libarchive.
archive_session::step archive_session::next(archive_member& m, archive_result& r) {
    const utf8_names names;
    const int got = archive_read_next_header(a_, &entry_);
    if (got == ARCHIVE_EOF) return step::end;
    // ARCHIVE_WARN still delivers a usable header, so it goes on as a member.
    if (got != ARCHIVE_OK && got != ARCHIVE_WARN) {
        r = archive_damaged("", "the archive cannot be read (" + error_text() + ")");
        return step::damaged;
    }
    const char* name = archive_entry_pathname(entry_);
    // The plain call gives null when the name cannot be converted to the locale's character set;
    // the UTF-8 form is the second try before the archive is refused.
    if (name == nullptr) name = archive_entry_pathname_utf8(entry_);
    if (name == nullptr) {
        r = archive_damaged("", "a member's name cannot be read");
        return step::damaged;
    }
    m.name = name;
    // A negative size counts as unknown, so the cast below never turns it into a huge number. An
    // unknown size is listed as 0, and whoever reads the data has to count the bytes.
    m.size_known = archive_entry_size_is_set(entry_) != 0 && archive_entry_size(entry_) >= 0;
    m.size = m.size_known ? static_cast<std::uint64_t>(archive_entry_size(entry_)) : 0;
    m.kind = kind_of(entry_);
    m.encrypted = archive_entry_is_encrypted(entry_) != 0;
    return step::member;
}

long archive_session::read(void* buffer, std::size_t n) {
    const la_ssize_t got = archive_read_data(a_, buffer, n);
    // Every negative code of libarchive becomes -1, warnings included: next() accepts a header
    // with a warning, but data with one is a failure.
    if (got < 0) return -1;
    return static_cast<long>(got);
}

long long archive_session::mtime() const { return entry_ != nullptr ? archive_entry_mtime(entry_) : 0; }

unsigned archive_session::permissions() const {
    // The mask drops the set-user-ID, set-group-ID and sticky bits: 04755 comes back as 0755.
    return entry_ != nullptr ? static_cast<unsigned>(archive_entry_perm(entry_)) & 0777u : 0644u;
}

bool archive_session::is_zip() const {
    // The base mask removes the variant bits from the format code, leaving the family to compare.
    return a_ != nullptr && (archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

bool archive_session::is_plain_zip() const {
    // libarchive counts the unfiltered source as a filter of its own, so a bare ZIP has a count of
    // 1 with code NONE, while a ZIP inside gzip has 2.
    return is_zip() && archive_filter_count(a_) == 1 && archive_filter_code(a_, 0) == ARCHIVE_FILTER_NONE;
}

std::string archive_session::error_text() const {
    const char* t = a_ != nullptr ? archive_error_string(a_) : nullptr;
    return t != nullptr ? t : "unknown error";
}

// Reads headers only, no member data, and stops at the first broken rule. Since the session ends
// up past the last member, a caller that wants the data has to open a second one, as write_members
// does.
archive_result list_and_check(archive_session& s, const archive_source& src, std::vector<archive_member>& members) {
    members.clear();
    archive_result r = s.open(src);
    if (!r.ok()) return r;
    std::set<std::string> seen;
    std::uint64_t total = 0;
    for (;;) {
        archive_member m;
        const archive_session::step st = s.next(m, r);
        // The ZIP check waits until here because libarchive knows the format only once it has read
        // a header.
        if (st == archive_session::step::end) return s.is_zip() ? check_zip_names(src) : archive_ok();
        if (st == archive_session::step::damaged) return r;
        // Tested before the push, so exactly ARCHIVE_MAX_MEMBERS members pass and the next one is
        // refused.
        if (members.size() == ARCHIVE_MAX_MEMBERS)
            return archive_damaged("", "more than " + std::to_string(ARCHIVE_MAX_MEMBERS) + " members");
        // Added before the rules run, so that the listing includes the member that gets refused.
        members.push_back(m);
        if (std::string why = unsafe_member_name(m.name); !why.empty()) return archive_damaged(m.name, why);
        if (std::string why = refused_member_kind(m.kind, m.encrypted); !why.empty())
            return archive_damaged(m.name, why);
        // Upper-cased first, so "Readme.txt" and "README.TXT" collide, as they would under DOS.
        if (!seen.insert(ascii_upper(m.name)).second) return archive_damaged(m.name, "a second member of this name");
        if (m.size > ARCHIVE_UNPACK_LIMIT)
            return archive_damaged(m.name, "declares " + byte_count_text(m.size) + ", more than the " +
                                               byte_count_text(ARCHIVE_UNPACK_LIMIT) + " a member may unpack to");
        // m.size is already within the limit and so was total, which keeps this sum to at most
        // twice the limit. Members of unknown size add 0 here.
        total += m.size;
        if (total > ARCHIVE_UNPACK_LIMIT)
            return archive_damaged(m.name, "the members up to this one declare more than the " +
                                               byte_count_text(ARCHIVE_UNPACK_LIMIT) + " an archive may unpack to");
    }
}

bool write_fully(int fd, const void* buffer, std::size_t n) {
    // Asked once per call, before any byte goes out, however many write calls the loop needs.
    if (dos_fault_hit(DOS_FAULT_WRITE)) return false;
    const char* p = static_cast<const char*>(buffer);
    while (n > 0) {
        // write may take only part of the bytes: if 4 of 10 are taken, p moves on by 4 and the
        // loop goes round for the other 6. A signal before any byte was written just repeats the
        // call.
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for callers that report it.
            if (put == 0) errno = ENOSPC;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}
