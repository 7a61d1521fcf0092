/*
 * Gets a packet's members unpacked into a directory, either by running an external command line or
 * through the archive library in-process. Both ways feed the same caller-owned list of host names,
 * adding a name only when it is not there yet, so one list can serve several unpackings. Each way
 * has its own function that turns the outcome into report text, where an empty string means no
 * failure to report.
 */
#include "import/extract_command.h"

#include <algorithm>
#include <cerrno>

#include "archive/archive_reader.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_system.h"
#include "platform/host_entries.h"

std::vector<std::string> packet_members(bool headers) {
    std::vector<std::string> m = {"messages.dat", "netflags.dat"};
    if (headers) m.push_back("headers.dat");
    for (const char* more : {"*.ptr", "door.id", "control.dat"}) m.push_back(more);
    return m;
}

std::string extract_command_line(const std::string& extract, const std::string& packet, const std::string& tempdir,
                                 bool headers) {
    // The extract setting goes in unquoted, so options written in it stay separate arguments; only
    // the two paths and the member names are quoted.
    std::string line = extract + " " + shell_path_arg(packet) + " " + shell_path_arg(tempdir);
    for (const std::string& m : packet_members(headers)) line += " " + shell_quote(m);
    return line;
}

std::string extract_failure_text(int result, int err, const std::string& packet) {
    if (result == -1) return "Error uncompressing packet: " + packet + ". " + std::to_string(err);
    if (result == EXTRACT_NO_PACKET) return "Can't find packet:" + packet;
    if (result == 50) return "Error uncompressing packet:" + packet + ". Disk full?";
    if (result == EXTRACT_DAMAGED) return "Damaged packet:" + packet + ". Archive damaged or unsafe";
    return "";
}

// Finds the new entries by comparing listings taken before and after the command: with A before
// and A, B after, only B is appended. The binary search needs the first listing sorted.
int run_extract(const std::string& line, const std::string& tempdir, std::vector<std::string>& unpacked) {
    std::vector<std::string> before, after;
    (void)host_entry_names(tempdir, before);
    const int result = dos_system(line);
    const int err = errno;
    if (host_entry_names(tempdir, after))
        for (const auto& name : after)
            if (!std::binary_search(before.begin(), before.end(), name) &&
                std::find(unpacked.begin(), unpacked.end(), name) == unpacked.end())
                unpacked.push_back(name);
    // The second listing may change errno, so the command's own value is put back for the caller.
    errno = err;
    return result;
}

archive_result builtin_extract(const std::string& archive, const std::string& tempdir,
                               const std::vector<std::string>& patterns, const std::string& required,
                               std::vector<std::string>& unpacked) {
    std::string host_archive, host_dir;
    if (!resolve_path(archive, host_archive)) return {archive_status::missing, "", "the archive does not exist", errno};
    if (!resolve_path(tempdir, host_dir))
        return {archive_status::write_failed, "", std::string("cannot open ") + tempdir + ": " + dos_strerror(errno),
                errno};
    std::vector<std::string> written;
    archive_result r = archive_extract(archive_source::file(host_archive), host_dir, members_matching(patterns), written,
                                       nullptr, required);
    // Runs whatever the status in r, so names written before a failure are recorded too.
    for (const std::string& name : written)
        if (std::find(unpacked.begin(), unpacked.end(), name) == unpacked.end()) unpacked.push_back(name);
    return r;
}

std::string builtin_failure_text(const archive_result& r, const std::string& packet) {
    switch (r.status) {
    case archive_status::ok:
        return "";
    case archive_status::missing:
        return "Can't find packet:" + packet;
    case archive_status::no_room:
        return "Error uncompressing packet:" + packet + ". Disk full?";
    case archive_status::write_failed:
        return "Error uncompressing packet:" + packet + ". " + r.text();
    // Leaves the switch for the shared return below, which also gives every path a result.
    case archive_status::damaged:
        break;
    }
    return "Damaged packet:" + packet + ". " + r.text();
}
