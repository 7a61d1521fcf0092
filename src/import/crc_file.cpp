/*
 * Turns duplicate-check entries into the bytes of a CRC file and back, and derives the file's
 * name; opening, reading and writing the file are left to the caller. Decoding checks the size,
 * the count and the space the count needs, in that order, before it reads a column. The three
 * columns grow and shrink together, so one index names one entry.
 */
#include "import/crc_file.h"

#include "platform/byte_order.h"

void crc_entries::clear() {
    text_crc.clear();
    msg_number.clear();
    to_crc.clear();
}

void crc_entries::push_back(std::uint32_t text, std::uint32_t number, std::uint32_t to) {
    text_crc.push_back(text);
    msg_number.push_back(number);
    to_crc.push_back(to);
}

void crc_entries::keep_newest(std::size_t keep) {
    if (size() <= keep) return;
    // With 3000 entries and keep 2999, one entry goes from the front of each column.
    std::size_t drop = size() - keep;
    text_crc.erase(text_crc.begin(), text_crc.begin() + static_cast<std::ptrdiff_t>(drop));
    msg_number.erase(msg_number.begin(), msg_number.begin() + static_cast<std::ptrdiff_t>(drop));
    to_crc.erase(to_crc.begin(), to_crc.begin() + static_cast<std::ptrdiff_t>(drop));
}

// Sizes 4, 16 and 28 pass, 27 does not. The lower bound matters for negative sizes too: -8 would
// pass the remainder test.
bool crc_file_size_valid(long size) { return size >= 4 && (size - 4) % static_cast<long>(CRC_ENTRY_BYTES) == 0; }

crc_file_status decode_crc_file(std::span<const std::uint8_t> bytes, long file_size, crc_entries& out) {
    out.clear();
    if (!crc_file_size_valid(file_size) || bytes.size() < 4) return crc_file_status::damaged;
    std::uint32_t n = get_u32(bytes, 0);
    if (n > CRC_MAX_ENTRIES) return crc_file_status::too_many;
    // Checked against both lengths, because bytes may hold only the start of the file.
    std::size_t need = crc_file_bytes(n);
    if (need > bytes.size() || need > static_cast<std::size_t>(file_size)) return crc_file_status::damaged;
    // For n = 2, entry 1 comes from offsets 8, 16 and 24.
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(get_u32(bytes, 4 + 4 * i), get_u32(bytes, 4 + 4 * n + 4 * i), get_u32(bytes, 4 + 8 * n + 4 * i));
    return crc_file_status::ok;
}

void encode_crc_file(const crc_entries& e, std::vector<std::uint8_t>& out) {
    std::size_t n = e.size();
    out.resize(crc_file_bytes(n));  // every byte is written below
    put_u32(out, 0, static_cast<std::uint32_t>(n));
    put_u32_run(out, 4, e.text_crc.data(), n);
    put_u32_run(out, 4 + 4 * n, e.msg_number.data(), n);
    put_u32_run(out, 4 + 8 * n, e.to_crc.data(), n);
}

std::vector<std::uint8_t> encode_crc_file(const crc_entries& e) {
    std::vector<std::uint8_t> out;
    encode_crc_file(e, out);
    return out;
}

std::string crc_file_name(const std::string& area_path, const std::string& crcdir) {
    std::string name;
    if (crcdir.empty()) {
        name = area_path;
    } else {
        std::size_t cut = area_path.find_last_of("\\/");
        // CRCDIR is joined as it stands, so it must end in its separator: "crc/" and
        // "bases/general" give "crc/general".
        name = crcdir + (cut == std::string::npos ? area_path : area_path.substr(cut + 1));
    }
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    return name + ".CRC";
}
