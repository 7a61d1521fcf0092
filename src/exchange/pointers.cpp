// The export pointers and the pointer file.
#include "exchange/pointers.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "platform/byte_order.h"
#include "platform/dos_file.h"
#include "screen/report.h"

std::uint32_t lasts[POINTER_COUNT];

namespace {

// path with its last character replaced by the generation's digit.
std::string generation(const std::string& path, char digit) {
    std::string g = path;
    g.back() = digit;
    return g;
}

// The new contents are written here first. Its last character is no digit,
// so it can never be taken for one of the file's generations.
std::string pointer_temp_name() { return cfg.pointerdir + run.bbsid + ".PN$"; }

// A failure to save costs this run's pointers, so it is reported everywhere
// a sysop may look: the system's text on the error stream, the line itself on
// standard output, on the message line and in the log.
void report_failure(const std::string& name, int error) {
    std::string text = "Error opening/creating pointer file " + name;
    std::string system_text = std::string(" : ") + dos_strerror(error) + "\n";
    std::fputs(system_text.c_str(), stderr);
    std::fflush(stderr);
    std::string line = text + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    report(text, REPORT_NO_LOG);
    log_write(line, log_level::error);
}

// Writes the whole table to the temporary; 0, or the errno of the failure
// (the temporary is gone then).
int write_temp(const std::string& temp) {
    int h = dos_open(temp, DOS_RDWR | DOS_CREAT | DOS_TRUNC);
    if (h < 0) return errno != 0 ? errno : EIO;
    std::uint8_t image[POINTER_FILE_SIZE];
    for (int k = 0; k < POINTER_COUNT; ++k) put_u32(image, 4 * static_cast<std::size_t>(k), lasts[k]);
    int error = 0;
    if (dos_seek(h, 0, SEEK_SET) < 0 || dos_write(h, image, sizeof image) != static_cast<long>(sizeof image) ||
        dos_commit(h) < 0)
        error = errno != 0 ? errno : EIO;
    if (dos_close(h) < 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) (void)dos_unlink(temp);
    return error;
}

}  // namespace

std::string pointer_file_name() { return cfg.pointerdir + run.bbsid + ".PNT"; }

void read_lasts() {
    int h = dos_open(pointer_file_name(), DOS_RDONLY);
    if (h < 0) {
        read_import_record();
        return;
    }
    std::uint8_t image[POINTER_FILE_SIZE];
    long got = 0;
    while (got < POINTER_FILE_SIZE) {
        long n = dos_read(h, image + got, static_cast<std::size_t>(POINTER_FILE_SIZE - got));
        if (n <= 0) break;
        got += n;
    }
    dos_close(h);
    read_import_record();
    // The file is the table's memory image: each byte read replaces the same
    // byte of the table, so a short file changes only the leading entries.
    for (long i = 0; i < got; ++i) {
        int shift = 8 * static_cast<int>(i % 4);
        std::uint32_t& entry = lasts[i / 4];
        entry = (entry & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(image[i]) << shift);
    }
}

bool write_lasts() {
    std::string name = pointer_file_name();
    std::string temp = pointer_temp_name();
    if (int error = write_temp(temp); error != 0) {
        report_failure(name, error);
        return false;
    }
    // The generations move as ren_rep moves them, except that the file
    // itself keeps its name throughout: generation 1 becomes a second name
    // of it, and the temporary then replaces it in one step. A run stopped
    // at any point leaves the old file or the new one, never none.
    const std::string first = generation(name, '1');
    shift_generations(name);
    bool linked = dos_link(name, first) == 0;
    if (!linked) (void)dos_rename(name, first);  // no links here, or no old file
    if (dos_rename(temp, name) != 0) {
        int error = errno != 0 ? errno : EIO;
        // The previous file stays (or goes back) where the next run looks
        // for it, under its own name only.
        if (linked) (void)dos_unlink(first);
        else (void)dos_rename(first, name);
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
    return true;
}

void shift_generations(const std::string& path) {
    (void)dos_unlink(generation(path, '9'));
    for (char d = '8'; d >= '1'; --d) (void)dos_rename(generation(path, d), generation(path, static_cast<char>(d + 1)));
}

int ren_rep(const std::string& path) {
    if (path.empty()) return -1;
    shift_generations(path);
    return dos_rename(path, generation(path, '1'));
}

void undo_ren_rep(const std::string& path) {
    if (path.empty() || dos_rename(generation(path, '1'), path) != 0) return;
    for (char d = '2'; d <= '9'; ++d) (void)dos_rename(generation(path, d), generation(path, static_cast<char>(d - 1)));
}
