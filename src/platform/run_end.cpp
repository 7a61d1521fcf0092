// The hand-over from any layer to the registered ends of the run.
#include "platform/run_end.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Plain pointers: a run may end from anywhere, also while the process is
// being torn down, so nothing here may need construction or destruction.
run_end_handler normal_end = nullptr;
run_end_handler abnormal_end = nullptr;

// Straight to descriptor 2, past stdio, whose state is unknown by now.
[[noreturn]] void fault(const char* name, const char* what) {
    for (const char* part : {"vesk: ", name, ": ", what, "\n"}) (void)!::write(2, part, std::strlen(part));
    std::abort();
}

[[noreturn]] void hand_over(run_end_handler handler, const char* name) {
    if (handler == nullptr) fault(name, "called with no run end registered (set_run_end)");
    handler();
    fault(name, "the registered run end returned");
}

}  // namespace

void set_run_end(run_end_handler normal, run_end_handler abnormal) {
    if (normal == nullptr || abnormal == nullptr) fault("set_run_end", "both handlers are needed");
    normal_end = normal;
    abnormal_end = abnormal;
}

void close_shop() { hand_over(normal_end, "close_shop"); }
void close_shop2() { hand_over(abnormal_end, "close_shop2"); }
