// The rules every member of an archive from the hub must pass.
//
// A hub's packet, and a reply packet waiting in REPDIR, are read as
// untrusted: whatever their member headers say, nothing is written outside
// the directory they are unpacked into, nothing is written through a link,
// and no packet can fill the disk. An archive that breaks a rule is refused
// whole (a damaged packet); the rules live here once, for the gateway's
// built-in unpacking and for vesk-unzip alike.
//
// A member is refused for its name when the name
//   - is empty;
//   - is absolute ("/x") or starts with a drive ("C:x");
//   - holds a backslash (the gateway's DOS paths would read it as a
//     separator, so such a file could never be removed again);
//   - has a component ".." (it climbs out);
//   - has a component that names a DOS device (CON, PRN, AUX, NUL, CLOCK$,
//     COM1-COM9, LPT1-LPT9) by any extension and in any case;
// and for its kind when it is no plain file (a directory, a symbolic or hard
// link, a device, a pipe) or is encrypted. The archive is refused when it
// holds more than ARCHIVE_MAX_MEMBERS members, two members of the same name
// (letters compared without case, as DOS does), or members declaring more
// than ARCHIVE_UNPACK_LIMIT bytes, one alone or all together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A QWK packet holds a handful of files; a thousand is no packet.
constexpr std::size_t ARCHIVE_MAX_MEMBERS = 1000;

// The largest packet a hub sends is 10,000 messages; at a generous 8 KiB a
// message its MESSAGES.DAT is some 80 MB. Three times that is room for any
// real packet and its files, and no more is ever unpacked.
constexpr std::uint64_t ARCHIVE_UNPACK_LIMIT = 256ull << 20;

// The kinds of member libarchive reports.
enum class member_kind { file, directory, link, other };

// Why the member's name is refused, or "" when it is safe.
std::string unsafe_member_name(std::string_view name);

// Why a member of this kind is refused, or "" for a plain file.
std::string refused_member_kind(member_kind kind, bool encrypted);

// The name a member is unpacked under: its last component (the directories
// stored in the archive are dropped).
std::string_view member_file_name(std::string_view name);

// "256 MiB" style text for a byte count in a reason.
std::string byte_count_text(std::uint64_t bytes);
