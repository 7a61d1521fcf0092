// ZIP members read straight from their local entries (see zip_local.h).
#include "archive/zip_local.h"

#include <algorithm>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "archive/member_rules.h"
#include "archive/zip_directory.h"
#include "platform/byte_order.h"
#include "platform/vector_state.h"

namespace {

constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::size_t LOCAL_SIZE = 30;
constexpr std::size_t LOCAL_FLAGS = 6, LOCAL_METHOD = 8, LOCAL_CRC = 14, LOCAL_PACKED = 18, LOCAL_SIZE_FIELD = 22,
                      LOCAL_NAME_LENGTH = 26, LOCAL_EXTRA_LENGTH = 28;
// Flags under which the header does not say where the data ends, or what
// it holds: encrypted, a data descriptor, patched data, strong encryption,
// masked header values.
constexpr std::uint16_t UNFOLLOWED_FLAGS = 0x0001 | 0x0008 | 0x0020 | 0x0040 | 0x2000;
constexpr std::uint16_t STORED = 0, DEFLATED = 8;
constexpr std::uint32_t ZIP64_SIZE = 0xFFFFFFFFu;
// Pieces read and unpacked at a time: few calls, and both stay in cache.
constexpr std::size_t PIECE = 256 * 1024;

}  // namespace

zip_local_walk::zip_local_walk(const archive_source& src) : bytes_(src) {
    if (!lay_out()) entries_.clear();
}

zip_local_walk::~zip_local_walk() = default;

bool zip_local_walk::lay_out() {
    std::vector<zip_central_entry> central;
    std::uint64_t dir_offset = 0;
    if (!zip_plain_directory(bytes_, ARCHIVE_MAX_MEMBERS, central, dir_offset)) return false;
    std::uint64_t at = 0;
    std::vector<std::uint8_t>& h = in_;
    for (const zip_central_entry& c : central) {
        if (c.local_at != at || !bytes_.read(at, LOCAL_SIZE, h) || get_u32(h, 0) != LOCAL_SIGNATURE) return false;
        zip_local_entry e;
        const std::uint16_t flags = get_u16(h, LOCAL_FLAGS);
        e.method = get_u16(h, LOCAL_METHOD);
        e.crc = get_u32(h, LOCAL_CRC);
        e.packed_size = get_u32(h, LOCAL_PACKED);
        e.size = get_u32(h, LOCAL_SIZE_FIELD);
        const std::size_t name_length = get_u16(h, LOCAL_NAME_LENGTH);
        e.data_at = at + LOCAL_SIZE + name_length + get_u16(h, LOCAL_EXTRA_LENGTH);
        if ((flags & UNFOLLOWED_FLAGS) != 0 || e.packed_size == ZIP64_SIZE || e.size == ZIP64_SIZE) return false;
        if (flags != c.flags || e.method != c.method || e.crc != c.crc || e.packed_size != c.packed_size ||
            e.size != c.size)
            return false;
        if (e.data_at > dir_offset || e.packed_size > dir_offset - e.data_at) return false;
        if (!bytes_.read(at + LOCAL_SIZE, name_length, h)) return false;
        e.name.assign(reinterpret_cast<const char*>(h.data()), h.size());
        if (e.name != c.name) return false;
        at = e.data_at + e.packed_size;
        entries_.push_back(std::move(e));
    }
    return at == dir_offset;
}

const zip_local_entry* zip_local_walk::next(const archive_member& m) {
    const std::size_t i = next_++;
    if (lost_ || i >= entries_.size()) return nullptr;
    const zip_local_entry& e = entries_[i];
    if (e.name != m.name || !m.size_known || e.size != m.size) {
        lost_ = true;
        return nullptr;
    }
    return e.method == STORED || e.method == DEFLATED ? &e : nullptr;
}

zip_local_walk::outcome zip_local_walk::read(const zip_local_entry& e, const sink& take) {
    const outcome o = e.method == STORED ? copy_stored(e, take) : inflate(e, take);
    clear_upper_vector_state();
    return o;
}

zip_local_walk::outcome zip_local_walk::copy_stored(const zip_local_entry& e, const sink& take) {
    if (e.packed_size != e.size) return outcome::not_taken;
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < e.size;) {
        const std::uint64_t n = std::min<std::uint64_t>(PIECE, e.size - done);
        if (!bytes_.read(e.data_at + done, n, in_)) return outcome::not_taken;
        crc = crc32_gzip_refl(crc, in_.data(), n);
        if (!take(in_.data(), in_.size())) return outcome::sink_failed;
        done += n;
    }
    return crc == e.crc ? outcome::done : outcome::not_taken;
}

zip_local_walk::outcome zip_local_walk::inflate(const zip_local_entry& e, const sink& take) {
    if (!inflater_) inflater_ = std::make_unique<inflate_state>();
    inflate_state& st = *inflater_;
    isal_inflate_init(&st);
    st.crc_flag = ISAL_DEFLATE;
    out_.resize(PIECE);
    std::uint64_t read_in = 0, produced = 0;
    std::uint32_t crc = 0;
    for (;;) {
        if (st.avail_in == 0 && read_in < e.packed_size) {
            const std::uint64_t n = std::min<std::uint64_t>(PIECE, e.packed_size - read_in);
            if (!bytes_.read(e.data_at + read_in, n, in_)) return outcome::not_taken;
            read_in += n;
            st.next_in = in_.data();
            st.avail_in = static_cast<std::uint32_t>(n);
        }
        // One byte more than declared is room enough to see a member that
        // unpacks to more.
        st.next_out = out_.data();
        st.avail_out = static_cast<std::uint32_t>(std::min<std::uint64_t>(out_.size(), e.size + 1 - produced));
        const std::uint32_t had_in = st.avail_in;
        if (isal_inflate(&st) != ISAL_DECOMP_OK) return outcome::not_taken;
        const std::size_t n = static_cast<std::size_t>(st.next_out - out_.data());
        produced += n;
        if (produced > e.size) return outcome::not_taken;
        if (n > 0) {
            crc = crc32_gzip_refl(crc, out_.data(), n);
            if (!take(out_.data(), n)) return outcome::sink_failed;
        }
        if (st.block_state == ISAL_BLOCK_FINISH) break;
        // Nothing taken and nothing made, with no more to read or more in
        // hand: the stream was cut short, or goes nowhere.
        if (n == 0 && st.avail_in == had_in && (st.avail_in > 0 || read_in == e.packed_size))
            return outcome::not_taken;
    }
    // Whole bytes the inflater took into its bit buffer and did not use are
    // bytes after the stream's end, as is anything not read at all.
    const std::uint64_t left = st.avail_in + static_cast<std::uint64_t>(st.read_in_length / 8) +
                               (e.packed_size - read_in);
    return left == 0 && produced == e.size && crc == e.crc ? outcome::done : outcome::not_taken;
}
