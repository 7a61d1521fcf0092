// Fuzz target: the control queue POINTERDIR\HUB1.SUB as a later run or
// `veskutil control` finds it: read (read_control_queue), the commands of a
// packet that reached the mailer taken off (control_queue_sent), and new
// commands queued and written (queue_command, write_control_queue).
//
// Input: one option byte, then two parts (fuzz_support.h): the file and the
// commands to queue, 4 bytes each (command 1-3 in the low two bits of the
// first, a count given in its bit 2, the hub conference in the next two,
// the count in the fourth). Option bits:
//   bit 0     the file is the first part as it stands (a foreign file);
//             otherwise the program writes a queue of the first commands
//             (at most 8 of them) and the first part holds edits of it
//             (damage(), fuzz_support.h), so that the damage lands on the
//             fields of a real queue
//   bit 1     with bit 0 clear: the edits begin with a cut
//   bits 2-7  how many commands the packet took: "through" is the number of
//             the queue's entry of that index (past the end: the next
//             number; 63: 0, none)
//
// Beyond the sanitizers' faults it checks what the next run relies on:
//   - a queue read as whole holds only known commands with rising numbers
//     below the next one, as many as the file has entries, and what the
//     writer saves of it reads back the same;
//   - a damaged queue is read as nothing, refused by the take-off (EINVAL)
//     and left byte for byte as it was: the sysop's commands are not lost;
//   - the take-off drops exactly the commands up to the number and keeps
//     every later one and the next number; nothing waiting is a success
//     that leaves the file alone;
//   - new commands get numbers above every one before and come back with
//     the old ones, in order; no descriptor stays open.
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/run.h"
#include "exchange/control_queue.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "platform/dos_file.h"

namespace {

bool same(const control_entry& a, const control_entry& b) {
    return a.number == b.number && a.command == b.command && a.hub_conf == b.hub_conf &&
           a.has_count == b.has_count && (!a.has_count || a.count == b.count);
}

bool same(const control_queue& a, const control_queue& b) {
    if (a.next_number != b.next_number || a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        if (!same(a.entries[i], b.entries[i])) return false;
    return true;
}

struct command_bytes {
    control_command command;
    bool has_count;
    std::uint16_t hub_conf;
    std::uint32_t count;
};

std::vector<command_bytes> commands_of(fuzz_bytes bytes) {
    std::vector<command_bytes> out;
    for (std::size_t at = 0; at + 4 <= bytes.size() && out.size() < 64; at += 4) {
        const std::uint8_t c = bytes[at] & 3;
        out.push_back(command_bytes{static_cast<control_command>(c == 0 ? 3 : c), (bytes[at] & 4) != 0,
                                    static_cast<std::uint16_t>(bytes[at + 1] | bytes[at + 2] << 8), bytes[at + 3]});
    }
    return out;
}

// The file as the program writes it for the first commands, with the
// damage laid over it.
std::vector<std::uint8_t> damaged_queue(std::uint8_t options, fuzz_bytes patch,
                                        const std::vector<command_bytes>& commands) {
    control_queue q;
    for (std::size_t i = 0; i < commands.size() && i < 8; ++i)
        (void)queue_command(q, commands[i].command, commands[i].hub_conf, commands[i].has_count, commands[i].count);
    std::vector<std::uint8_t> bytes = encode_control_queue(q);
    damage(bytes, patch, options & 2);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_state_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 2);
    empty_dir(sandbox_path("pnt"));
    const std::vector<command_bytes> commands = commands_of(parts[1]);
    const std::vector<std::uint8_t> file =
        (options & 1) ? std::vector<std::uint8_t>(parts[0].begin(), parts[0].end())
                      : damaged_queue(options, parts[0], commands);
    const std::string name = control_queue_name();
    if (!write_file(name, file)) fuzz_fault("the queue cannot be written");

    control_queue q;
    const control_queue_status status = read_control_queue(q);
    if (status == control_queue_status::missing || status == control_queue_status::unreadable)
        fuzz_fault("a queue that is there was not read");
    const std::size_t index = options >> 2;
    if (status == control_queue_status::damaged) {
        if (!q.entries.empty()) fuzz_fault("a damaged queue was read as commands");
        errno = 0;
        if (control_queue_sent(index == 63 ? 0 : 1 + index) == (index != 63) ||
            (index != 63 && errno != EINVAL))
            fuzz_fault("the take-off did not refuse a damaged queue");
        if (read_whole_file(name) != file) fuzz_fault("a damaged queue was written over");
        return 0;
    }

    // Whole: only what the program could have written.
    if ((file.size() - CONTROL_QUEUE_HEADER) / CONTROL_QUEUE_ENTRY != q.entries.size())
        fuzz_fault("the queue read holds another count of commands than the file");
    std::uint32_t last = 0;
    for (const control_entry& e : q.entries) {
        if (e.number <= last || e.number >= q.next_number) fuzz_fault("a command's number is out of order");
        if (e.command != control_command::add && e.command != control_command::drop &&
            e.command != control_command::reset)
            fuzz_fault("a command of no known kind was read");
        if (control_subject(e).empty()) fuzz_fault("a command has no subject");
        last = e.number;
    }
    control_queue back;
    if (decode_control_queue(encode_control_queue(q), back) != control_queue_status::ok || !same(back, q))
        fuzz_fault("the queue as written reads back otherwise");

    // The packet took the commands up to through.
    const std::uint32_t through = index == 63 ? 0 : index < q.entries.size() ? q.entries[index].number : q.next_number;
    if (!control_queue_sent(through)) fuzz_fault("the commands that went out cannot be taken off");
    control_queue left;
    if (read_control_queue(left) != control_queue_status::ok) fuzz_fault("the queue after the take-off is not whole");
    control_queue expected = q;
    std::erase_if(expected.entries, [through](const control_entry& e) { return e.number <= through; });
    if (!same(left, expected)) fuzz_fault("the take-off lost a command or kept one that went out");
    if (expected.entries.size() == q.entries.size() && read_whole_file(name) != file)
        fuzz_fault("a take-off of nothing changed the file");

    // New commands follow the old ones.
    for (const command_bytes& c : commands) {
        if (!queue_command(expected, c.command, c.hub_conf, c.has_count, c.count)) break;
    }
    if (!write_control_queue(expected)) fuzz_fault("the queue cannot be written");
    control_queue again;
    if (read_control_queue(again) != control_queue_status::ok || !same(again, expected))
        fuzz_fault("the queue with new commands reads back otherwise");
    if (dos_exists(cfg.pointerdir + "HUB1.SU$")) fuzz_fault("the queue's temporary stays");
    return 0;
}
