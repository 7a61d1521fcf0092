// The control queue; see control_queue.h for the file.
#include "exchange/control_queue.h"

#include <cerrno>
#include <cstring>

#include "config/config.h"
#include "config/run.h"
#include "exchange/whole_file.h"
#include "platform/byte_order.h"
#include "platform/dos_file.h"
#include "screen/report.h"

namespace {

constexpr std::uint8_t SIGNATURE[4] = {'V', 'S', 'U', 'B'};
constexpr std::uint16_t VERSION = 1;
constexpr std::size_t MAX_FILE = CONTROL_QUEUE_HEADER + CONTROL_QUEUE_ENTRY * CONTROL_QUEUE_MAX;

std::string queue_temp_name() { return cfg.pointerdir + run.bbsid + ".SU$"; }

// Zero means nothing was sent. No stored command can have that number, since decoding refuses it.
std::uint32_t sent_through = 0;  // note_control_sent()

// Checked before a stored byte is cast to control_command, so no unknown value gets into the enum.
bool known_command(std::uint8_t c) { return c >= 1 && c <= 3; }

}  // namespace

// The name is joined without a separator, so pointerdir has to bring its own.
std::string control_queue_name() { return cfg.pointerdir + run.bbsid + ".SUB"; }

control_queue_status decode_control_queue(std::span<const std::uint8_t> bytes, control_queue& q) {
    // Emptied first, and filled only from got once every entry has passed, so a damaged file never
    // leaves half a queue with the caller.
    q = control_queue{};
    const std::size_t n = bytes.size();
    // The order matters: the length is tested before the subtraction, which would otherwise wrap,
    // and before the header bytes are read. A header with no entries is a valid empty queue.
    if (n < CONTROL_QUEUE_HEADER || (n - CONTROL_QUEUE_HEADER) % CONTROL_QUEUE_ENTRY != 0 || n > MAX_FILE ||
        std::memcmp(bytes.data(), SIGNATURE, sizeof SIGNATURE) != 0 || get_u16(bytes, 4) != VERSION ||
        get_u16(bytes, 6) != CONTROL_QUEUE_ENTRY)
        return control_queue_status::damaged;
    control_queue got;
    got.next_number = get_u32(bytes, 8);
    // Starting from 0 refuses an entry numbered 0. With a next number of 5, entries 2 and 4 pass,
    // while 2 and 2, or a 5, make the file damaged.
    std::uint32_t last = 0;
    for (std::size_t at = CONTROL_QUEUE_HEADER; at < n; at += CONTROL_QUEUE_ENTRY) {
        control_entry e;
        e.number = get_u32(bytes, at);
        const std::uint8_t command = bytes[at + 4], flag = bytes[at + 5];
        // Numbers rise and stay below the next one: a queue that says
        // otherwise would have commands taken off that never went out.
        if (!known_command(command) || flag > 1 || e.number <= last || e.number >= got.next_number)
            return control_queue_status::damaged;
        e.command = static_cast<control_command>(command);
        e.has_count = flag == 1;
        e.hub_conf = get_u16(bytes, at + 6);
        e.count = get_u32(bytes, at + 8);
        last = e.number;
        got.entries.push_back(e);
    }
    q = std::move(got);
    return control_queue_status::ok;
}

// Writes the layout decode_control_queue() reads, but checks nothing: a queue that is too long or
// has numbers out of order would be written and then refused on reading.
std::vector<std::uint8_t> encode_control_queue(const control_queue& q) {
    std::vector<std::uint8_t> out(CONTROL_QUEUE_HEADER + CONTROL_QUEUE_ENTRY * q.entries.size(), 0);
    std::memcpy(out.data(), SIGNATURE, sizeof SIGNATURE);
    put_u16(out, 4, VERSION);
    put_u16(out, 6, CONTROL_QUEUE_ENTRY);
    put_u32(out, 8, q.next_number);
    std::size_t at = CONTROL_QUEUE_HEADER;
    for (const control_entry& e : q.entries) {
        put_u32(out, at, e.number);
        out[at + 4] = static_cast<std::uint8_t>(e.command);
        out[at + 5] = e.has_count ? 1 : 0;
        put_u16(out, at + 6, e.hub_conf);
        put_u32(out, at + 8, e.has_count ? e.count : 0);
        at += CONTROL_QUEUE_ENTRY;
    }
    return out;
}

control_queue_status read_control_queue(control_queue& q) {
    q = control_queue{};
    const int h = dos_open(control_queue_name(), DOS_RDONLY);
    if (h < 0) return errno == ENOENT ? control_queue_status::missing : control_queue_status::unreadable;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    long got = 0;
    // One byte past the largest queue is enough to tell it is too large.
    while (bytes.size() <= MAX_FILE && (got = dos_read(h, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // Kept aside because closing the file may change errno, and the caller is to see the read's
    // error.
    const int error = errno;
    dos_close(h);
    if (got < 0) {
        errno = error;
        return control_queue_status::unreadable;
    }
    // A file that is too large ends up here too and is refused by its length.
    return decode_control_queue(bytes, q);
}

bool write_control_queue(const control_queue& q) {
    const int error = replace_file(control_queue_name(), queue_temp_name(), encode_control_queue(q));
    if (error != 0) errno = error;
    return error == 0;
}

// Changes only the queue in memory; the caller has to write it with write_control_queue().
bool queue_command(control_queue& q, control_command command, std::uint16_t hub_conf, bool has_count,
                   std::uint32_t count) {
    // Refusing at UINT32_MAX keeps next_number from wrapping to 0, which would break the rising
    // order of the numbers.
    if (q.entries.size() >= CONTROL_QUEUE_MAX || q.next_number == UINT32_MAX) return false;
    control_entry e;
    e.number = q.next_number++;
    e.command = command;
    e.hub_conf = hub_conf;
    e.has_count = has_count;
    e.count = has_count ? count : 0;
    q.entries.push_back(e);
    return true;
}

// Removes every command numbered up to and including through. A missing queue counts as success,
// since nothing is left to remove.
bool control_queue_sent(std::uint32_t through) {
    if (through == 0) return true;
    control_queue q;
    switch (read_control_queue(q)) {
    case control_queue_status::missing:
        return true;
    case control_queue_status::damaged:
        // EINVAL is how take_off_sent_commands() recognises a damaged queue.
        errno = EINVAL;
        return false;
    case control_queue_status::unreadable:
        return false;
    case control_queue_status::ok:
        break;
    }
    // Despite its name, keep counts the entries to drop. Numbers rise, so these stand at the
    // front: with 3, 4 and 7 queued and through at 5, it ends at 2 and only 7 stays. next_number
    // is left alone, so removed numbers are not given out again.
    std::size_t keep = 0;
    while (keep < q.entries.size() && q.entries[keep].number <= through) ++keep;
    if (keep == 0) return true;
    q.entries.erase(q.entries.begin(), q.entries.begin() + static_cast<std::ptrdiff_t>(keep));
    return write_control_queue(q);
}

void note_control_sent(std::uint32_t through) { sent_through = through; }
std::uint32_t control_sent_through() { return sent_through; }

// On a false return sent_through keeps its value, so a later call tries again. A damaged queue is
// reported and then treated as settled.
bool take_off_sent_commands() {
    if (sent_through == 0) return true;
    if (!control_queue_sent(sent_through)) {
        if (errno != EINVAL) return false;
        report("Control queue " + control_queue_name() + " is damaged; left as it is");
    }
    sent_through = 0;
    return true;
}

// The text does not carry the conference number. A reset with count 50 gives "RESET 50".
std::string control_subject(const control_entry& e) {
    switch (e.command) {
    case control_command::add:
        return "ADD";
    case control_command::drop:
        return "DROP";
    case control_command::reset:
        return e.has_count ? "RESET " + std::to_string(e.count) : "RESET";
    }
    return "";
}

// For conference 12, an add gives "AREA 12 a" and a reset with count 50 gives "RESET 12 50". A
// reset without a count gives an empty string, which callers must expect.
std::string todoor_line(const control_entry& e) {
    const std::string conf = std::to_string(e.hub_conf);
    switch (e.command) {
    case control_command::add:
        return "AREA " + conf + " a";
    case control_command::drop:
        return "AREA " + conf + " D";
    case control_command::reset:
        return e.has_count ? "RESET " + conf + " " + std::to_string(e.count) : "";
    }
    return "";
}
