// A ZIP's central directory, read as it is stored.
//
// libarchive hands a ZIP member's name over with every backslash turned into
// a slash, so "x\y.ptr" reads as a member y.ptr in a directory x. The member
// rules refuse a backslash, so for a ZIP the names are also read here, raw,
// from the central directory that libarchive's own ZIP reader walks (the
// last end record of the file). The members read straight from their
// entries (zip_local.h) take their places and sizes from here too. All
// fields are little-endian.
//
// End of central directory record (the last in the file):
//
//   OFFSET  SIZE  MEANING
//   0       4     signature 0x06054b50 ("PK\5\6")
//   4       2     number of this disk
//   6       2     disk where the central directory starts
//   8       2     central directory records on this disk
//   10      2     central directory records in all
//   12      4     size of the central directory (0xFFFFFFFF: see zip64)
//   16      4     offset of the central directory (0xFFFFFFFF: see zip64)
//   20      2     length n of the comment
//   22      n     comment
//
// Zip64 end of central directory locator, just before that record:
//
//   OFFSET  SIZE  MEANING
//   0       4     signature 0x07064b50 ("PK\6\7")
//   4       4     disk of the zip64 end record
//   8       8     offset of the zip64 end record
//   16      4     number of disks
//
// Zip64 end of central directory record:
//
//   OFFSET  SIZE  MEANING
//   0       4     signature 0x06064b50 ("PK\6\6")
//   4       8     size of the rest of the record
//   12      2     version made by
//   14      2     version needed
//   16      4     number of this disk
//   20      4     disk where the central directory starts
//   24      8     central directory records on this disk
//   32      8     central directory records in all
//   40      8     size of the central directory
//   48      8     offset of the central directory
//
// Central directory file header, one per member:
//
//   OFFSET  SIZE  MEANING
//   0       4     signature 0x02014b50 ("PK\1\2")
//   4       2     version made by
//   6       2     version needed
//   8       2     flags
//   10      2     compression method
//   12      4     modification time and date (DOS)
//   16      4     CRC-32
//   20      4     compressed size
//   24      4     uncompressed size
//   28      2     length n of the name
//   30      2     length m of the extra field
//   32      2     length k of the comment
//   34      2     disk where the member starts
//   36      2     internal attributes
//   38      4     external attributes
//   42      4     offset of the local header
//   46      n     name; then m bytes of extra field and k of comment
//
// Offsets are counted from the start of the ZIP; data prepended to it (a
// self-extractor) moves them all, which is found by where the central
// directory must end: at the end record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_bytes.h"
#include "archive/archive_reader.h"

// The stored names of the central directory, at most limit of them (a
// longer directory stops there; the member count rule refuses it anyway).
// False when the archive holds no central directory that can be read.
bool zip_central_names(const archive_source& src, std::size_t limit, std::vector<std::string>& names);

// One central directory file header. A field of 0xFFFFFFFF is as stored:
// its value is in a zip64 extra field, which is not read here.
struct zip_central_entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t packed_size = 0;
    std::uint32_t size = 0;
    std::uint32_t local_at = 0;  // the offset of the local header
};

// The entries of a central directory that stands where its end record
// places it, with nothing in front of the ZIP, and that holds exactly the
// bytes the end record gives it: at most limit entries, with the offset the
// directory starts at. False for any other archive.
bool zip_plain_directory(const archive_bytes& z, std::size_t limit, std::vector<zip_central_entry>& entries,
                         std::uint64_t& dir_offset);
