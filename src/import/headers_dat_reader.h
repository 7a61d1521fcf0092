// HEADERS.DAT of a packet from a hub that speaks QWKE: the full header of
// each message, read one section at a time.
//
// A text file beside MESSAGES.DAT, in INI style:
//
//   [a00]                                 the section of the message whose
//                                         header block is at offset 0xa00
//   Utf8 = true                           a flag: "Key = value"
//   Subject: Re: the whole subject        a field: "Key: value"
//     continued                           a line starting with a blank or a
//                                         tab continues the value before
//
// Section names are hexadecimal, either case. Keys are compared exactly; the
// first occurrence of a key in a section counts (mail headers carried along
// repeat some), and so does the first section of a name. Line ends are LF or
// CR LF. A line starting with "[" ends the section before it, so a broken
// name ("[80", "[zz]") starts a section that belongs to no message.
//
// The file comes from the hub and may be of any size and shape. index()
// keeps only the file position of each section that can name a header block
// (a multiple of 128 from 128 up, below MESSAGES.DAT's size), so memory grows
// with the packet's messages, never with the file. section() reads just that
// section, keeping at most HEADER_VALUE_ROOM bytes of a value (an id that
// long is dropped, not cut into another id); a NUL ends a value. What cannot
// be read is not there: the message keeps what its header block says.
//
// Ownership: the caller owns the file handle; it must stay open while
// sections are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr std::size_t HEADER_VALUE_ROOM = 1024;

// The keys of one section that the import uses, as given (not converted).
struct headers_dat_section {
    std::optional<std::string> subject, to, sender;
    std::optional<std::string> sender_net_addr;          // SenderNetAddr: the sender's route
    std::optional<std::string> message_id, in_reply_to;  // mail style ids
    std::optional<std::string> ftn_msgid, ftn_reply;     // X-FTN-MSGID, X-FTN-REPLY
    std::optional<std::string> when_written;
    bool utf8 = false;  // "Utf8 = true", letters in any case
};

class headers_dat {
public:
    // Reads the whole file at handle fd once and notes where each section
    // starts whose name is a header block offset below limit.
    void index(int fd, std::uint64_t limit);

    // The section of the header block at offset, or nothing when the file
    // has none (or no index was made).
    std::optional<headers_dat_section> section(std::uint64_t offset) const;

    std::size_t sections() const { return entries_.size(); }

private:
    struct entry {
        std::uint64_t offset;    // the header block's offset in MESSAGES.DAT
        std::uint64_t position;  // where the section's lines start in the file
    };
    void compact();

    int fd_ = -1;
    std::vector<entry> entries_;
    std::size_t compacted_ = 0;
};
