#include "import/extract_command.h"

#include "platform/dos_system.h"

std::string extract_command_line(const std::string& extract, const std::string& packet, const std::string& tempdir) {
    return extract + " " + shell_path_arg(packet) + " " + shell_path_arg(tempdir) + " " + shell_quote("messages.dat") +
           " " + shell_quote("netflags.dat") + " " + shell_quote("*.ptr");
}

std::string extract_failure_text(int result, int err, const std::string& packet) {
    if (result == -1) return "Error uncompressing packet: " + packet + ". " + std::to_string(err);
    if (result == 9) return "Can't find packet:" + packet;
    if (result == 50) return "Error uncompressing packet:" + packet + ". Disk full?";
    return "";
}
