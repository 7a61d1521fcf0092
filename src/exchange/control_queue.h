// The control queue: the commands for the hub that wait for the next export.
//
// A node subscribes to the hub's conferences by control messages in its
// reply packet: To the hub's control name, the command (ADD, DROP, RESET)
// as the subject, in the conference it acts on. The sysop queues them with
// `veskutil control`; the export puts every waiting one into the reply
// packet, and once that packet has reached the mailer together with its
// pointers, they are gone from the queue. So each goes out once: a packet
// that never reaches the mailer leaves them waiting, one that does takes
// them along.
//
// Every command gets a number, one more than the last, never used again
// while the file lasts; the export notes the highest number it put into a
// packet, and taking them off (control_queue_sent) drops the entries up to
// that number only, so a command queued after the packet was made waits for
// the next one.
//
// The file POINTERDIR + bbsid + ".SUB", all numbers little-endian:
//
//   OFFSET       SIZE  MEANING
//   0            4     "VSUB"
//   4            2     format version, 1
//   6            2     entry size, 12
//   8            4     the number the next command gets
//   12 + 12 * i  4     entry i: its number (rising from entry to entry)
//   16 + 12 * i  1     command: 1 ADD, 2 DROP, 3 RESET
//   17 + 12 * i  1     1 when a count is given (RESET), else 0
//   18 + 12 * i  2     the hub conference number
//   20 + 12 * i  4     the count (messages to send again), else 0
//
// It is replaced whole: written to POINTERDIR + bbsid + ".SU$", then renamed
// over the name, so a reader finds the old queue or the new one. Once made it
// stays, holding only its header while nothing waits, so that numbers keep
// rising. Any other size, signature, version, entry size or command makes
// the file damaged: it is then read as nothing and never written over, so
// that the sysop's commands are not lost to a fault; the reports say so.
// Used only under the hub's run lock (run_lock.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr std::size_t CONTROL_QUEUE_HEADER = 12;
constexpr std::size_t CONTROL_QUEUE_ENTRY = 12;
constexpr std::size_t CONTROL_QUEUE_MAX = 10000;  // commands that may wait at once

enum class control_command : std::uint8_t { add = 1, drop = 2, reset = 3 };

struct control_entry {
    std::uint32_t number = 0;
    control_command command = control_command::add;
    std::uint16_t hub_conf = 0;
    bool has_count = false;
    std::uint32_t count = 0;
};

struct control_queue {
    std::uint32_t next_number = 1;
    std::vector<control_entry> entries;
};

enum class control_queue_status {
    ok,
    missing,     // no file: an empty queue
    damaged,     // not a queue this program wrote (see above)
    unreadable,  // the file cannot be read (errno)
};

// POINTERDIR + bbsid + ".SUB".
std::string control_queue_name();

// Decodes the whole file's bytes; on damaged, q is left empty.
[[nodiscard]] control_queue_status decode_control_queue(std::span<const std::uint8_t> bytes, control_queue& q);
std::vector<std::uint8_t> encode_control_queue(const control_queue& q);

// Reads the hub's queue into q (empty unless ok).
[[nodiscard]] control_queue_status read_control_queue(control_queue& q);
// Replaces the file by q (see above). false with errno; the old file stays.
[[nodiscard]] bool write_control_queue(const control_queue& q);

// Adds a command with the next number. false when CONTROL_QUEUE_MAX wait.
bool queue_command(control_queue& q, control_command command, std::uint16_t hub_conf, bool has_count,
                   std::uint32_t count);

// The packet that held the commands up to number through has reached the
// mailer: they leave the file. Nothing to do (through 0, or none of them
// left) is a success; so is a missing file. A damaged file is left alone and
// reported as a failure with errno EINVAL. false with errno otherwise.
[[nodiscard]] bool control_queue_sent(std::uint32_t through);

// The run's note of the commands in the reply packet in hand (after a stop:
// in the packet that pending pointers account for, read_lasts() notes them
// from there): the number of the last one, 0 for none.
void note_control_sent(std::uint32_t through);
std::uint32_t control_sent_through();
// For write_lasts(), once the pointers are saved: the noted commands leave
// the queue (control_queue_sent) and the note is cleared. A damaged queue is
// reported and left as it is, which is no failure of the save. false with
// errno when the queue cannot be rewritten; the note stays.
[[nodiscard]] bool take_off_sent_commands();

// "ADD", "DROP", "RESET" or "RESET 50": the subject of its control message.
std::string control_subject(const control_entry& e);
// Its line of a TODOOR.EXT: "AREA 12 a", "AREA 12 D", "RESET 12 50"; empty
// for a RESET without a count, which that file has no form for.
std::string todoor_line(const control_entry& e);
