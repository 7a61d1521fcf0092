// The export pointers and the pointer file.
#include "exchange/pointers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "config/config.h"
#include "config/run.h"
#include "exchange/control_queue.h"
#include "exchange/generations.h"
#include "exchange/import_record.h"
#include "exchange/pointer_anchors.h"
#include "exchange/reply_handover.h"
#include "exchange/whole_file.h"
#include "platform/byte_order.h"
#include "platform/dos_file.h"
#include "screen/report.h"

std::uint32_t lasts[POINTER_COUNT];

namespace {

// The new contents are written here first. Its last character is no digit,
// so it can never be taken for one of the file's generations.
std::string pointer_temp_name() { return cfg.pointerdir + run.bbsid + ".PN$"; }

// A failure to save costs this run's pointers, so it is reported everywhere
// a sysop may look, with the system's reason: on the message line (and so,
// off a terminal, on standard error as a vesk: line) and in the log. The
// console and the error stream of the run are the null device by then.
void report_failure(const std::string& name, int error) {
    const std::string text = "Error opening/creating pointer file " + name + ": " + dos_strerror(error);
    report(text, REPORT_NO_LOG);
    log_write(text + "\n", log_level::error);
}

// The file is the table's memory image: each byte read replaces the same
// byte of the table, so a short file changes only the leading entries.
void apply_image(const std::uint8_t* image, long got) {
    for (long i = 0; i < got; ++i) {
        int shift = 8 * static_cast<int>(i % 4);
        std::uint32_t& entry = lasts[i / 4];
        entry = (entry & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(image[i]) << shift);
    }
}

// Writes the whole table to the temporary; 0, or the errno of the failure
// (the temporary is gone then).
int write_temp(const std::string& temp) {
    std::uint8_t image[POINTER_FILE_SIZE];
    for (int k = 0; k < POINTER_COUNT; ++k) put_u32(image, 4 * static_cast<std::size_t>(k), lasts[k]);
    return write_temp_file(temp, image);
}

}  // namespace

std::string pointer_file_name() { return cfg.pointerdir + run.bbsid + ".PNT"; }

std::vector<std::uint8_t> pointer_state_image() {
    const std::vector<std::uint8_t> anchors = anchor_image(0, false);
    std::vector<std::uint8_t> image(4 + anchors.size() + 4);
    put_u32(image, 0, static_cast<std::uint32_t>(anchors.size()));
    std::copy(anchors.begin(), anchors.end(), image.begin() + 4);
    put_u32(image, 4 + anchors.size(), control_sent_through());
    return image;
}

bool pointer_state_whole(std::span<const std::uint8_t> image) {
    if (image.size() < 8) return false;
    const std::size_t n = get_u32(image, 0);
    return n == image.size() - 8 && anchor_image_whole(image.subspan(4, n));
}

std::uint32_t control_through_of(std::span<const std::uint8_t> image) {
    if (image.size() < 4) return 0;
    const std::size_t n = get_u32(image, 0);
    return n <= image.size() - 4 && image.size() - 4 - n >= 4 ? get_u32(image, 4 + n) : 0;
}

void read_lasts() {
    std::uint8_t image[POINTER_FILE_SIZE];
    long got = 0;
    const int h = dos_open(pointer_file_name(), DOS_RDONLY);
    if (h >= 0) {
        while (got < POINTER_FILE_SIZE) {
            long n = dos_read(h, image + got, static_cast<std::size_t>(POINTER_FILE_SIZE - got));
            if (n <= 0) break;
            got += n;
        }
        dos_close(h);
    }
    apply_image(image, got);
    read_import_record();
    // Pending pointers whose packet took its name stand in for the files.
    std::vector<std::uint8_t> pending, anchors;
    const bool delivered = read_pending(pending) == pending_state::delivered;
    if (delivered) {
        anchors.assign(pending.begin() + 4, pending.begin() + 4 + static_cast<long>(get_u32(pending, 0)));
        if (const std::uint32_t through = control_through_of(pending); through != 0) note_control_sent(through);
    }
    load_pointer_anchors(std::span<const std::uint8_t>(image, static_cast<std::size_t>(got)), h >= 0,
                         delivered ? &anchors : nullptr);
}

bool write_lasts() {
    std::string name = pointer_file_name();
    std::string temp = pointer_temp_name();
    // The anchors go first: stopped before the pointer file's rename, the
    // run leaves them naming the pointer file still there, and the next run
    // takes its pointers from them (pointer_anchors.h).
    std::vector<std::uint8_t> before;
    const bool had = read_whole_file(name, before);
    if (int error = save_pointer_anchors(before, had); error != 0) {
        report_failure(anchor_file_name(), error);
        return false;
    }
    if (int error = write_temp(temp); error != 0) {
        report_failure(name, error);
        return false;
    }
    // The file keeps its name throughout: its contents become generation 1
    // beside it, and the temporary then replaces it in one step. A run
    // stopped at any point leaves the old file or the new one, never none.
    if (had) (void)ren_rep(name);  // without generation 1 the save still goes on
    if (dos_rename(temp, name) != 0) {
        int error = errno != 0 ? errno : EIO;
        if (had) undo_ren_rep(name);
        (void)dos_unlink(temp);
        report_failure(name, error);
        return false;
    }
    // Only pointers on disk may stand for the entries they pass.
    if (!compact_import_record()) {
        const int error = errno;
        report("Error writing import record " + import_record_name() + ": " + dos_strerror(error));
        return false;
    }
    // The commands in the packet go with the pointers that account for it,
    // before the pending file that still names them.
    if (!take_off_sent_commands()) {
        const int error = errno;
        report("Error writing control queue " + control_queue_name() + ": " + dos_strerror(error));
        return false;
    }
    if (!forget_pending()) {
        const int error = errno;
        report("Error removing pending pointers " + pending_file_name() + ": " + dos_strerror(error));
        return false;
    }
    return true;
}
