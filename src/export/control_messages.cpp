// The control messages of a reply packet; see control_messages.h.
#include "export/control_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "config/config.h"
#include "exchange/hub_files.h"
#include "export/reply_writer.h"
#include "import/qwk_block.h"
#include "msgapi/dos_stamp.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "screen/report.h"

namespace {

// Appends the queued commands to the reply message file open on handle, each as a message whose
// text is its subject. send_control_messages() reads the queue, drops what a delivered packet
// already holds and passes the rest to write_control_messages(). The number of the last command
// written is noted only when the whole batch succeeded.
template <std::size_t N>
void put_text(byte (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    // At most N - 1 bytes are copied into the zeroed field, so a NUL always ends it: a 36-byte
    // field keeps 35 characters.
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// One line appended to TODOOR.EXT; false with errno.
bool append_todoor(const std::string& line) {
    const int h = dos_open(todoor_file_name(), DOS_WRONLY | DOS_CREAT | DOS_APPEND);
    if (h < 0) return false;
    const std::string text = line + "\r\n";
    const bool ok = dos_write(h, text.data(), text.size()) == static_cast<long>(text.size());
    // Saved because the close may change errno, which the caller is to find as the write left it.
    const int error = errno;
    dos_close(h);
    errno = error;
    return ok;
}

}  // namespace

std::string todoor_file_name() { return cfg.tempdir + "\\TODOOR.EXT"; }

control_batch write_control_messages(int handle, const control_queue& q, const std::string& control_name,
                                     bool todoor, name_case names) {
    control_batch done;
    const dos_clock now = clock_now();
    std::vector<std::uint8_t> image;
    for (const control_entry& e : q.entries) {
        const std::string subject = control_subject(e);
        XMSG x;
        put_text(x.to, control_name);
        put_text(x.from, cfg.sysopname);
        put_text(x.subj, subject);
        x.date_written = make_stamp(now.year, now.month, now.day, now.hour, now.minute, now.second);
        // Blanks for the header block; assign() also drops the text of the previous message.
        image.assign(qwk::BLOCK_SIZE, ' ');
        create_qheader(x, e.hub_conf, std::span<std::uint8_t, qwk::BLOCK_SIZE>(image.data(), qwk::BLOCK_SIZE), names);
        image[qwk::NETTAG_OFS] = ' ';  // no tag line: a command is no echo mail
        image.insert(image.end(), subject.begin(), subject.end());
        image.push_back(qwk::LINE_END);
        const std::size_t length = image.size();
        // A failure ends the batch: when entry 6 of 5, 6, 7 fails here, written is 1, through is 5
        // and 7 is not tried.
        if (dos_seek(handle, 0, SEEK_END) < 0 || write_rep(handle, image, length) < 0) {
            done.failed = true;
            return done;
        }
        const std::string line = todoor ? todoor_line(e) : "";
        if (!line.empty() && !append_todoor(line)) {
            done.failed = true;
            return done;
        }
        ++done.written;
        // One number can stand for the batch only while the entries come in rising order.
        done.through = e.number;
        log_write("Control message to " + control_name + ": " + subject + ", hub conference " +
                  std::to_string(e.hub_conf) + (line.empty() ? "" : " (TODOOR.EXT: " + line + ")") + "\n");
    }
    return done;
}

control_batch send_control_messages(int handle, name_case names) {
    control_queue q;
    switch (read_control_queue(q)) {
    case control_queue_status::missing:
        return {};
    case control_queue_status::damaged:
        report("Control queue " + control_queue_name() + " is damaged: no control message is sent");
        return {};
    case control_queue_status::unreadable:
        report("Error reading control queue " + control_queue_name() + ": " + dos_strerror(errno));
        return {};
    case control_queue_status::ok:
        break;
    }
    // Those that a packet already delivered holds (pending pointers of a
    // stopped run, read by read_lasts) go with that packet, not again.
    const std::uint32_t delivered = control_sent_through();
    // With delivered 4, entries 3 and 4 go and 5 stays; only the copy in memory shrinks.
    std::erase_if(q.entries, [delivered](const control_entry& e) { return e.number <= delivered; });
    if (q.entries.empty()) return {};
    const control_batch done = write_control_messages(handle, q, load_door_id().control_name, cfg.qwke, names);
    // through is still 0 when nothing was written. The commands leave the queue later, in
    // write_lasts().
    if (!done.failed && done.through != 0) note_control_sent(done.through);
    return done;
}
