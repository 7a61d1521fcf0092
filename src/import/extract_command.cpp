#include "import/extract_command.h"

#include <algorithm>
#include <cerrno>

#include "platform/dos_system.h"
#include "platform/host_entries.h"

std::string extract_command_line(const std::string& extract, const std::string& packet, const std::string& tempdir,
                                 bool headers) {
    return extract + " " + shell_path_arg(packet) + " " + shell_path_arg(tempdir) + " " + shell_quote("messages.dat") +
           " " + shell_quote("netflags.dat") + (headers ? " " + shell_quote("headers.dat") : "") + " " +
           shell_quote("*.ptr") + " " + shell_quote("door.id") + " " + shell_quote("control.dat");
}

std::string extract_failure_text(int result, int err, const std::string& packet) {
    if (result == -1) return "Error uncompressing packet: " + packet + ". " + std::to_string(err);
    if (result == 9) return "Can't find packet:" + packet;
    if (result == 50) return "Error uncompressing packet:" + packet + ". Disk full?";
    if (result == EXTRACT_DAMAGED) return "Damaged packet:" + packet + ". Archive damaged or unsafe";
    return "";
}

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
    errno = err;
    return result;
}
