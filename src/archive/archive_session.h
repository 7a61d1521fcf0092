// One pass over an archive through libarchive, for the reader and the
// writer of this folder (not for callers outside it).
//
// A session opens the source with every in-process archive kind and filter
// enabled (archive_reader.h says which), hands out the member headers in
// archive order as archive_member records, and reads the data of the member
// in hand. It owns its libarchive handle; not copyable.
#pragma once

#include <clocale>
#include <cstddef>

#include "archive/archive_reader.h"

struct archive;

// While one lives, the thread reads and writes archive member names as
// UTF-8 (libarchive converts a name flagged UTF-8 to the locale's character
// set, and the C locale has none for it); bytes of other names pass as they
// are stored.
class utf8_names {
public:
    utf8_names();
    ~utf8_names();
    utf8_names(const utf8_names&) = delete;
    utf8_names& operator=(const utf8_names&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

class archive_session {
public:
    archive_session() = default;
    ~archive_session();
    archive_session(const archive_session&) = delete;
    archive_session& operator=(const archive_session&) = delete;

    // Opens the source: ok, missing (a file that is not there) or damaged.
    archive_result open(const archive_source& src);

    enum class step { member, end, damaged };
    // The next member's header into m; damaged with r set when the archive
    // cannot be read on. The member's name is checked by no rule here.
    step next(archive_member& m, archive_result& r);

    // Up to n bytes of the member in hand: the count, 0 at its end, -1 when
    // its data cannot be read (error_text() says why).
    long read(void* buffer, std::size_t n);

    // The modification time and permission bits the member header gives.
    long long mtime() const;
    unsigned permissions() const;

    // Whether the archive read is a ZIP (known after the first member).
    bool is_zip() const;
    // Whether it is a ZIP that no filter wraps, so that its members can be
    // read straight from their entries (zip_local.h).
    bool is_plain_zip() const;

    // libarchive's text for the last failure.
    std::string error_text() const;

private:
    struct archive* a_ = nullptr;
    struct archive_entry* entry_ = nullptr;
};

// Opens a session and checks every member header against the rules of
// member_rules.h; the listing goes into members. The session is then at the
// archive's end.
archive_result list_and_check(archive_session& s, const archive_source& src, std::vector<archive_member>& members);

// Writes all n bytes to the host descriptor, passing the platform's fault
// hook as one write; false with errno (ENOSPC for a write that stops short).
bool write_fully(int fd, const void* buffer, std::size_t n);
