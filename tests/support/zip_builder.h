// ZIP archives made byte by byte, for the tests of the member rules: names,
// kinds and declared sizes that no well-behaved archiver writes (a link, a
// name with a backslash, a size that lies), laid out as the format says
// (local header and data per member, then the central directory and its end
// record, all little-endian).
//
// Header-only, so that only the tests that include it depend on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

struct zip_entry {
    std::string name;
    std::string data;                       // what the member unpacks to
    std::uint32_t mode = 0100644;           // Unix mode, in the external attributes
    bool deflate = false;                   // stored otherwise
    std::optional<std::uint32_t> declared;  // an unpacked size to declare instead of the true one
    std::optional<std::uint32_t> crc;       // a CRC-32 to declare instead of the true one
    std::string packed;                     // the deflated data, when already made ("" makes it)

    zip_entry(std::string n, std::string d, std::uint32_t m = 0100644)
        : name(std::move(n)), data(std::move(d)), mode(m) {}
};

inline std::string deflate_raw(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline void zip_u16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void zip_u32(std::string& s, std::uint32_t v) {
    zip_u16(s, v & 0xFFFF);
    zip_u16(s, v >> 16);
}

inline std::string build_zip(const std::vector<zip_entry>& entries) {
    std::string out, dir;
    for (const zip_entry& e : entries) {
        const std::string body = e.deflate ? (e.packed.empty() ? deflate_raw(e.data) : e.packed) : e.data;
        const auto crc = e.crc ? *e.crc
                               : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                                  static_cast<uInt>(e.data.size())));
        const std::uint32_t size = e.declared ? *e.declared : static_cast<std::uint32_t>(e.data.size());
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        // Local header: signature, version 2.0, flags, method, time, date,
        // CRC, sizes, name and extra lengths; the name; the data.
        zip_u32(out, 0x04034b50);
        zip_u16(out, 20);
        zip_u16(out, 0);
        zip_u16(out, e.deflate ? 8 : 0);
        zip_u16(out, 0);
        zip_u16(out, 0x5821);  // 1 January 2024
        zip_u32(out, crc);
        zip_u32(out, static_cast<std::uint32_t>(body.size()));
        zip_u32(out, size);
        zip_u16(out, static_cast<std::uint32_t>(e.name.size()));
        zip_u16(out, 0);
        out += e.name + body;
        // Central directory entry: made by Unix 2.0, then as above, the
        // comment, disk and attribute fields, the local header's offset.
        zip_u32(dir, 0x02014b50);
        zip_u16(dir, 0x0314);
        zip_u16(dir, 20);
        zip_u16(dir, 0);
        zip_u16(dir, e.deflate ? 8 : 0);
        zip_u16(dir, 0);
        zip_u16(dir, 0x5821);
        zip_u32(dir, crc);
        zip_u32(dir, static_cast<std::uint32_t>(body.size()));
        zip_u32(dir, size);
        zip_u16(dir, static_cast<std::uint32_t>(e.name.size()));
        zip_u16(dir, 0);
        zip_u16(dir, 0);
        zip_u16(dir, 0);
        zip_u16(dir, 0);
        zip_u32(dir, e.mode << 16);
        zip_u32(dir, offset);
        dir += e.name;
    }
    const std::uint32_t dir_offset = static_cast<std::uint32_t>(out.size());
    out += dir;
    zip_u32(out, 0x06054b50);
    zip_u16(out, 0);
    zip_u16(out, 0);
    zip_u16(out, static_cast<std::uint32_t>(entries.size()));
    zip_u16(out, static_cast<std::uint32_t>(entries.size()));
    zip_u32(out, static_cast<std::uint32_t>(dir.size()));
    zip_u32(out, dir_offset);
    zip_u16(out, 0);
    return out;
}
