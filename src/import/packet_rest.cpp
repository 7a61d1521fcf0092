// The rest of a packet (see packet_rest.h).
#include "import/packet_rest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/whole_file.h"
#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "platform/dos_file.h"
#include "screen/report.h"

namespace {

constexpr std::uint8_t MAGIC[4] = {'V', 'R', 'S', 'T'};
constexpr std::uint16_t VERSION = 1;
constexpr std::uint16_t ENTRY_SIZE = 4;
constexpr std::size_t RECORD_MAX = 64u * 1024 * 1024;  // far beyond any packet's messages

// Where a message that was not stored belonged, as the log names it.
struct missing_place {
    std::string name;      // "conference 1 (Local)", "hub conference 0"
    std::uint32_t count = 0;
};

struct rest_state {
    packet_identity packet;
    bool identified = false;              // packet holds the packet's identity
    bool resuming = false;                // only the numbers in wanted are taken
    std::vector<std::uint32_t> wanted;    // ascending
    std::vector<std::uint32_t> missing;   // not stored by this run, ascending
    std::map<std::uint32_t, missing_place> places;  // by conference (hub conferences from 0x10000)
    bool kept_for_later = false;          // the record names a packet that may come later in the run
    std::uint32_t kept_count = 0;         // how many messages it names
};
rest_state rest;
bool later_packets = false;  // packet_rest_for_later()

std::string temp_name() {
    std::string t = packet_rest_name();
    t.back() = '$';
    return t;
}

// The size and CRC-32 of MESSAGES.DAT, read through a handle of its own so
// that the block loop's position stays.
bool identify(std::int64_t size, packet_identity& out) {
    int fd = dos_open(cfg.tempdir + "\\messages.dat", DOS_RDONLY);
    if (fd < 0) return false;
    std::vector<std::uint8_t> piece(64 * 1024);
    std::uint32_t crc = 0;
    std::int64_t total = 0;
    for (;;) {
        long got = dos_read(fd, piece.data(), piece.size());
        if (got < 0) {
            dos_close(fd);
            return false;
        }
        if (got == 0) break;
        crc = crc32_update(crc, piece.data(), static_cast<std::size_t>(got));
        total += got;
    }
    dos_close(fd);
    if (total != size) return false;
    out.size = static_cast<std::uint64_t>(size);
    out.crc = crc;
    return true;
}

bool read_whole(const std::string& name, std::vector<std::uint8_t>& out) {
    int fd = dos_open(name, DOS_RDONLY);
    if (fd < 0) return false;
    const long size = dos_filelength(fd);
    if (size < 0 || static_cast<std::size_t>(size) > RECORD_MAX) {
        dos_close(fd);
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < out.size()) {
        long r = dos_read(fd, out.data() + got, out.size() - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    dos_close(fd);
    out.resize(got);
    return true;
}

void report_record_fault(const std::string& what) {
    const int e = errno;
    report(what + " " + packet_rest_name() + ": " + dos_strerror(e));
}

}  // namespace

std::string packet_rest_name() { return cfg.pointerdir + run.bbsid + ".RST"; }

std::vector<std::uint8_t> encode_packet_rest(const packet_identity& id, const std::vector<std::uint32_t>& numbers) {
    std::vector<std::uint8_t> b(PACKET_REST_HEADER_SIZE + ENTRY_SIZE * numbers.size());
    const std::span<std::uint8_t> s(b);
    put_bytes(s, 0, MAGIC, sizeof MAGIC);
    put_u16(s, 4, VERSION);
    put_u16(s, 6, ENTRY_SIZE);
    put_u32(s, 8, static_cast<std::uint32_t>(id.size));
    put_u32(s, 12, static_cast<std::uint32_t>(id.size >> 32));
    put_u32(s, 16, id.crc);
    put_u32(s, 20, static_cast<std::uint32_t>(numbers.size()));
    for (std::size_t i = 0; i < numbers.size(); ++i) put_u32(s, PACKET_REST_HEADER_SIZE + ENTRY_SIZE * i, numbers[i]);
    return b;
}

bool decode_packet_rest(std::span<const std::uint8_t> b, packet_identity& id, std::vector<std::uint32_t>& numbers) {
    numbers.clear();
    if (b.size() < PACKET_REST_HEADER_SIZE || !std::equal(MAGIC, MAGIC + sizeof MAGIC, b.begin())) return false;
    if (get_u16(b, 4) != VERSION || get_u16(b, 6) != ENTRY_SIZE) return false;
    const std::uint32_t n = get_u32(b, 20);
    if ((b.size() - PACKET_REST_HEADER_SIZE) / ENTRY_SIZE != n || (b.size() - PACKET_REST_HEADER_SIZE) % ENTRY_SIZE)
        return false;
    id.size = get_u32(b, 8) | static_cast<std::uint64_t>(get_u32(b, 12)) << 32;
    id.crc = get_u32(b, 16);
    numbers.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t v = get_u32(b, PACKET_REST_HEADER_SIZE + ENTRY_SIZE * i);
        if (v == 0 || (!numbers.empty() && v <= numbers.back())) return false;
        numbers.push_back(v);
    }
    return true;
}

void packet_rest_for_later(bool more) { later_packets = more; }

void read_packet_rest(std::int64_t size) {
    rest = rest_state{};
    // A replacement that a run stopped before its rename left is no record:
    // only an import of this hub (under its lock) writes one.
    if (dos_exists(temp_name())) (void)dos_unlink(temp_name());
    std::vector<std::uint8_t> bytes;
    if (!read_whole(packet_rest_name(), bytes)) return;  // the usual case: no record
    rest.identified = identify(size, rest.packet);
    packet_identity theirs;
    std::vector<std::uint32_t> numbers;
    const bool whole = decode_packet_rest(bytes, theirs, numbers);
    if (whole && rest.identified && theirs == rest.packet) {
        rest.resuming = true;
        rest.wanted = std::move(numbers);
        log_write("Importing the rest of the packet: " + std::to_string(rest.wanted.size()) +
                  " messages an earlier run did not store\n");
        return;
    }
    // Another packet's: with more packets to come in this run it may be
    // one of them, and stays for it.
    if (whole && later_packets) {
        rest.kept_for_later = true;
        rest.kept_count = static_cast<std::uint32_t>(numbers.size());
        return;
    }
    // Those messages were never stored, and this packet cannot bring them.
    // A record naming none is a damaged packet's, whose import stored all it
    // could read: nothing is missing.
    if (whole && numbers.empty()) return;
    if (whole)
        report(packet_rest_name() + " names " + std::to_string(numbers.size()) +
               " messages of another packet that were never stored");
    else
        report(packet_rest_name() + " is damaged; the whole packet is imported");
}

bool rest_wanted(std::int64_t number) {
    return !rest.resuming ||
           std::binary_search(rest.wanted.begin(), rest.wanted.end(), static_cast<std::uint32_t>(number));
}

bool conference_not_stored(std::uint16_t conf) { return rest.places.contains(conf); }

void message_not_stored(std::int64_t number, const std::string& why) {
    const bool routed = area.cur_conf < MAX_CONFERENCES;
    const std::uint32_t key = routed ? area.cur_conf : 0x10000u | area.hub_conf;
    auto [it, first] = rest.places.try_emplace(key);
    if (first) {
        it->second.name = routed ? "conference " + std::to_string(area.cur_conf) + " (" + area.area_name + ")"
                                 : "hub conference " + std::to_string(area.hub_conf);
        std::string line = it->second.name + " not stored: " + why;
        line[0] = static_cast<char>(line[0] - 'a' + 'A');
        report(line);
    }
    ++it->second.count;
    if (rest.missing.empty() || rest.missing.back() < number) rest.missing.push_back(static_cast<std::uint32_t>(number));
    if (run.exit_code == 0) run.exit_code = EXIT_NOT_STORED;
}

void save_packet_rest(bool read_to_end) {
    const std::string name = packet_rest_name();
    // A damaged packet names its own messages, none if need be, unless the
    // record is a later packet's and nothing of this one is missing.
    const bool damaged_own = !read_to_end && !(rest.missing.empty() && rest.kept_for_later);
    if (rest.missing.empty() && !damaged_own) {
        if (!rest.kept_for_later && dos_exists(name) && dos_unlink(name) != 0) report_record_fault("Error removing");
        return;
    }
    if (rest.kept_for_later && rest.kept_count > 0)
        report(name + " names " + std::to_string(rest.kept_count) +
               " messages of another packet that were never stored");
    if (!rest.identified && !identify(static_cast<std::int64_t>(dos_file_size(cfg.tempdir + "\\messages.dat")),
                                      rest.packet)) {
        report_record_fault("Error writing");
        return;
    }
    rest.identified = true;
    if (const int error = replace_file(name, temp_name(), encode_packet_rest(rest.packet, rest.missing)); error != 0) {
        errno = error;
        report_record_fault("Error writing");
    }
}

bool packet_stored_whole() { return rest.places.empty(); }

void log_packet_rest() {
    std::uint32_t total = 0;
    for (const auto& [key, place] : rest.places) {
        log_write(std::to_string(place.count) + " messages not stored in " + place.name + "\n");
        total += place.count;
    }
    log_write("The packet is not stored whole: " + std::to_string(total) +
              " messages missing; the next import of it stores them\n");
}
