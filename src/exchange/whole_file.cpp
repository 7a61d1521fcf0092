// Files of the exchange written whole; see whole_file.h.
#include "exchange/whole_file.h"

#include <cerrno>

#include "platform/dos_file.h"

// Reads exchange files into memory in chunks and replaces them by way of a temporary.
// replace_file() renames only after write_temp_file() has returned 0, and on any failure the
// temporary is removed and an errno value handed back.
bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& out) {
    out.clear();
    const int h = dos_open(name, DOS_RDONLY);
    if (h < 0) return false;
    std::uint8_t chunk[4096];
    for (long n; (n = dos_read(h, chunk, sizeof chunk)) > 0;) out.insert(out.end(), chunk, chunk + n);
    dos_close(h);
    return true;
}

int write_temp_file(const std::string& temp, std::span<const std::uint8_t> bytes) {
    const int h = dos_open(temp, DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    if (h < 0) return errno != 0 ? errno : EIO;
    // A short write counts as a failure. EIO stands in where errno is 0, so that a returned 0 can
    // only mean success.
    int error = dos_write(h, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()) && dos_commit(h) == 0
                    ? 0
                    : (errno != 0 ? errno : EIO);
    if (dos_close(h) < 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) (void)dos_unlink(temp);
    return error;
}

int replace_file(const std::string& name, const std::string& temp, std::span<const std::uint8_t> bytes) {
    if (const int error = write_temp_file(temp, bytes); error != 0) return error;
    if (dos_rename(temp, name) == 0) return 0;
    const int error = errno != 0 ? errno : EIO;
    (void)dos_unlink(temp);
    return error;
}
