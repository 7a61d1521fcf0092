// veskutil: dispatches to the registered subcommands.
#include <cstdio>
#include <cstring>

#include "command.h"
#include "platform/program_version.h"

namespace {

// A local static is created on first use, so the list exists whenever a veskutil_command
// constructor runs during start-up; the order in which different files build their static objects
// is not fixed.
std::vector<const veskutil_command*>& registry() {
    static std::vector<const veskutil_command*> commands;
    return commands;
}

void print_help() {
    std::printf("usage: veskutil COMMAND [ARGS...]\n       veskutil --version\n\ncommands:\n");
    // Commands are listed in the order of their registration, which depends on that order of
    // construction.
    for (const auto* c : veskutil_commands()) std::printf("  %s\n", c->synopsis);
    std::printf("  help [COMMAND]\n\n\"veskutil COMMAND --help\" describes one command.\n");
}

}  // namespace

veskutil_command::veskutil_command(const char* n, const char* s, const char* h, run_fn r)
    : name(n), synopsis(s), help(h), run(r) {
    // Keeps the address, so a veskutil_command must last until the program ends, as a static one
    // does.
    registry().push_back(this);
}

const std::vector<const veskutil_command*>& veskutil_commands() { return registry(); }

int usage_error(const char* command, const std::string& reason) {
    std::fprintf(stderr, "veskutil %s: %s (see \"veskutil %s --help\")\n", command, reason.c_str(), command);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "veskutil: no command given (see \"veskutil help\")\n");
        return 2;
    }
    std::string name = argv[1];
    if (name == "--version") {
        std::printf("veskutil (%s) %s\n", program_name, program_version);
        return 0;
    }
    if (name == "help" || name == "--help" || name == "-h") {
        if (argc >= 3) {
            for (const auto* c : veskutil_commands())
                if (std::strcmp(argv[2], c->name) == 0) {
                    std::printf("usage: veskutil %s\n\n%s", c->synopsis, c->help);
                    return 0;
                }
            std::fprintf(stderr, "veskutil: unknown command \"%s\" (see \"veskutil help\")\n", argv[2]);
            return 2;
        }
        print_help();
        return 0;
    }
    for (const auto* c : veskutil_commands()) {
        if (name != c->name) continue;
        // Leaves out the program's name and the subcommand: for "veskutil control HUB list", args
        // is HUB and list.
        std::vector<std::string> args(argv + 2, argv + argc);
        // A --help anywhere among the arguments wins over the work, so run functions need not
        // handle it.
        for (const auto& a : args)
            if (a == "--help" || a == "-h") {
                std::printf("usage: veskutil %s\n\n%s", c->synopsis, c->help);
                return 0;
            }
        return c->run(args);
    }
    std::fprintf(stderr, "veskutil: unknown command \"%s\" (see \"veskutil help\")\n", name.c_str());
    return 2;
}
