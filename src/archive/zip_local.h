// A ZIP member's data read straight from its local entry, past libarchive.
//
// libarchive inflates through zlib, which unpacks a packet's MESSAGES.DAT at
// a third of the speed of ISA-L's inflater (Intel's storage library); on a
// packet of duplicates that is most of the run. libarchive stays the one
// reader of the archive's structure: which members there are, in which
// order, under which names and sizes, and every member rule is judged on
// what it hands out. Only the decoding of a member's data is done here, and
// only in a ZIP laid out plainly, as archivers write one: from its first
// byte on, one local entry after the other, each the one its central
// directory entry describes in the same order, with the same name, method,
// flags, CRC and sizes, and the central directory right after the last
// entry's data, ending at the end records. Such a ZIP holds no byte that is
// not part of a member, so any reader, following the local entries or the
// central directory, reads each member from the same bytes. A member is
// then read here when it is the entry libarchive names in that place, with
// the size libarchive gave, stored or deflated, not encrypted and with its
// sizes in the header itself (no data descriptor, no zip64 sizes).
// Its bytes count only when they are exactly the member's: the deflate
// stream ends on the last of its compressed bytes, it unpacks to the size
// declared, and the CRC-32 is the one declared. Anything else and the member
// is not taken: the caller drops what it took and reads the member through
// libarchive after all, whose verdict stands. So the direct way accepts
// nothing libarchive refuses, and gives the same bytes wherever both accept.
// An archive not laid out so, or a member not in its place, and the members
// from there on go through libarchive.
//
// Local file header (little-endian); the member's data follows it:
//
//   OFFSET  SIZE  MEANING
//   0       4     signature 0x04034b50 ("PK\3\4")
//   4       2     version needed
//   6       2     flags (bit 0: encrypted; bit 3: sizes and CRC in a data
//                 descriptor after the data; bit 5: patched data; bit 6:
//                 strong encryption; bit 13: masked header values)
//   8       2     compression method (0 stored, 8 deflated)
//   10      4     modification time and date (DOS)
//   14      4     CRC-32 of the unpacked data
//   18      4     compressed size (0xFFFFFFFF: in a zip64 extra field)
//   22      4     unpacked size (likewise)
//   26      2     length n of the name
//   28      2     length m of the extra field
//   30      n     name; then m bytes of extra field; then the data
//
// Ownership: a walk holds the archive open (archive_bytes), its entries and
// buffers for its life; the source must outlive it. Not copyable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_bytes.h"
#include "archive/archive_reader.h"

struct inflate_state;

struct zip_local_entry {
    std::string name;  // as stored
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t packed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t data_at = 0;  // where the data starts in the file
};

class zip_local_walk {
public:
    // Reads the central directory and every local header of the archive.
    explicit zip_local_walk(const archive_source& src);
    ~zip_local_walk();
    zip_local_walk(const zip_local_walk&) = delete;
    zip_local_walk& operator=(const zip_local_walk&) = delete;

    // Steps over the next member, m as libarchive handed it out. Its entry
    // when its data can be read here (valid while the walk lives), else null.
    // REQUIRES: called for every member, in archive order.
    const zip_local_entry* next(const archive_member& m);

    enum class outcome {
        done,         // every byte went to the sink and is the member's
        not_taken,    // the data is not as declared: read it through libarchive
        sink_failed,  // the sink said no; what it reported stands
    };
    // The member's unpacked bytes, handed to take a piece at a time.
    using sink = std::function<bool(const std::uint8_t* bytes, std::size_t n)>;
    outcome read(const zip_local_entry& e, const sink& take);

private:
    // The entries of a plainly laid out ZIP, in order; false for another.
    bool lay_out();
    outcome copy_stored(const zip_local_entry& e, const sink& take);
    outcome inflate(const zip_local_entry& e, const sink& take);

    archive_bytes bytes_;
    std::vector<zip_local_entry> entries_;  // empty: no member is read here
    std::size_t next_ = 0;                  // the member next() is at
    bool lost_ = false;                     // a member not in its place
    std::vector<std::uint8_t> in_, out_;
    std::unique_ptr<inflate_state> inflater_;
};
