// Reading archives in-process (libarchive): list the members, unpack the
// chosen ones into a directory.
//
// Every kind of archive libarchive reads in-process is taken: ZIP, LHA,
// 7-Zip, RAR, tar, cpio, ar, CAB, ISO 9660 and XAR, also when gzip, bzip2,
// xz, lzma, zstd or compress wraps them. Formats that name files outside the
// archive (mtree) are not, and no filter that would start another program.
//
// Every archive passes the member rules of member_rules.h before a byte of
// it is unpacked; one that fails is refused whole (archive_status::damaged,
// naming the member and why). Unpacking then writes only the members the
// caller chooses, each under the name the choice gives, into the directory
// given:
//   - a file is always created anew (exclusively, never following a link):
//     an entry of the same name, in any case, is removed first, so nothing is
//     ever written through an existing name or link;
//   - no member unpacks to more bytes than it declared, nor past
//     ARCHIVE_UNPACK_LIMIT, nor all together past half of the space that was
//     free on the directory's disk when the unpacking began (no_room), so a
//     hostile archive can never fill the disk;
//   - when anything fails, whatever this call wrote is removed again.
//
// The data of a ZIP's members is read straight from their entries where
// that gives exactly the member's bytes, and through libarchive otherwise
// (zip_local.h); the two ways agree byte for byte on what they accept.
//
// Paths are host paths (the caller converts DOS path text). Writes and
// creates pass the platform's fault hook (dos_fault.h), so tests can stop
// an unpacking at any step.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_result.h"
#include "archive/member_rules.h"

// Where the archive's bytes come from: a file, or bytes in memory (the fuzz
// target). The bytes must outlive every call given the source.
struct archive_source {
    std::string path;                    // host path, when bytes is empty
    std::span<const std::uint8_t> bytes;
    bool in_memory = false;

    static archive_source file(std::string host_path) { return {std::move(host_path), {}, false}; }
    static archive_source memory(std::span<const std::uint8_t> b) { return {"", b, true}; }
};

// One member as its header declares it.
struct archive_member {
    std::string name;          // as stored, directories included
    std::uint64_t size = 0;    // the declared unpacked size
    bool size_known = false;   // some archives declare it only after the data
    member_kind kind = member_kind::file;
    bool encrypted = false;
};

// Reads every member header and checks the archive against the member rules.
// members gets every member (up to the one refused, when one is).
archive_result archive_list(const archive_source& src, std::vector<archive_member>& members);

// The name to unpack a member under (a plain name, no directory), or "" to
// leave it in the archive. Called for every member, in archive order, after
// the rules have passed.
using member_choice = std::function<std::string(const archive_member&)>;

// The members whose whole stored name matches one of the DOS patterns
// (dos_match: case-blind, "*.ptr", "messages.dat"), each unpacked under its
// last name component. No patterns: every member.
member_choice members_matching(std::vector<std::string> patterns);

// Lists and checks the archive, then unpacks the chosen members into dir (an
// existing directory). Two members chosen under the same name (in any case)
// refuse the archive, and so does one without a member whose whole name is
// required (case-blind), when that is given: a QWK packet without
// MESSAGES.DAT is no packet. written gets the names of the files made in
// dir, in order, and is empty again after any failure; listed, when given,
// gets the listing.
archive_result archive_extract(const archive_source& src, const std::string& dir, const member_choice& choose,
                               std::vector<std::string>& written, std::vector<archive_member>* listed = nullptr,
                               const std::string& required = "");

// Whether archive_extract may read a ZIP member's data straight from its
// entry (on unless turned off). Off, every member goes through libarchive:
// what the tests and the fuzz target compare the direct way with.
void archive_direct_reading(bool on);
