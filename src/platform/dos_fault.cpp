// Fault injection for the file services (see dos_fault.h).

#include "platform/dos_fault.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Makes one chosen file operation fail, or kills the process just before it. A single plan holds
// the kind, the countdown and the error; it is set by a direct call or, failing that, from the
// environment at the first check. The file services then ask before each operation of a kind, and
// the check counts down until the plan fires and disarms itself.
struct fault_plan {
    bool env_read = false;
    bool armed = false;
    dos_fault_op op = DOS_FAULT_WRITE;
    int left = 0;  // operations of the kind still to pass before the fault
    int error = EIO;
};

fault_plan plan;

int errno_by_name(std::string_view name) {
    static const struct {
        const char* name;
        int value;
    } names[] = {{"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EIO", EIO},
                 {"ENOENT", ENOENT}, {"EMFILE", EMFILE}, {"EROFS", EROFS}};
    if (name == "KILL") return DOS_FAULT_KILL;
    for (const auto& n : names)
        if (name == n.name) return n.value;
    return EIO;
}

// Marked as read before parsing, so a missing or malformed value is not looked at again.
// "write:3:ENOSPC" lets two writes pass and fails the third.
void read_env() {
    plan.env_read = true;
    const char* env = std::getenv("VESK_FAULT");
    if (env == nullptr || *env == '\0') return;
    std::string_view text(env);
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view kind = text.substr(0, colon);
    dos_fault_op op;
    if (kind == "write") op = DOS_FAULT_WRITE;
    else if (kind == "rename") op = DOS_FAULT_RENAME;
    else if (kind == "create") op = DOS_FAULT_CREATE;
    else return;
    // atoi stops at the second colon; text without a leading number gives 0, which arms nothing.
    int nth = std::atoi(env + colon + 1);
    std::size_t colon2 = text.find(':', colon + 1);
    int error = colon2 == std::string_view::npos ? EIO : errno_by_name(text.substr(colon2 + 1));
    if (nth >= 1) dos_fault_arm(op, nth, error);
}

}  // namespace

void dos_fault_arm(dos_fault_op op, int nth, int error) {
    // Keeps a later check from replacing this plan with the one in the environment.
    plan.env_read = true;
    plan.armed = nth >= 1;
    plan.op = op;
    plan.left = nth - 1;
    plan.error = error;
}

void dos_fault_clear() {
    plan.env_read = true;
    plan.armed = false;
}

bool dos_fault_hit(dos_fault_op op) {
    if (!plan.env_read) read_env();
    if (!plan.armed || plan.op != op) return false;
    // Only operations of the armed kind reach this countdown.
    if (plan.left > 0) {
        --plan.left;
        return false;
    }
    // Disarmed first, so a retry of the failed operation goes through.
    plan.armed = false;
    if (plan.error == DOS_FAULT_KILL) std::raise(SIGKILL);
    errno = plan.error;
    return true;
}
