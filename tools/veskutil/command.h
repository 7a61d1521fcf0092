// veskutil: the companion tool of the gateway, one binary with subcommands.
//
// Each subcommand lives in a file of its own and registers itself with a
// static veskutil_command object, so that adding one touches nothing else.
// A subcommand returns the process exit code: 0 on success, 2 for bad use
// (with a one-line reason on standard error), 1 for a failure of the work.
#pragma once

#include <string>
#include <vector>

struct veskutil_command {
    using run_fn = int (*)(const std::vector<std::string>& args);
    const char* name;
    const char* synopsis;  // one line: "dump TYPE PATH"
    const char* help;      // the text of "veskutil NAME --help"
    run_fn run;
    veskutil_command(const char* name, const char* synopsis, const char* help, run_fn run);
};

const std::vector<const veskutil_command*>& veskutil_commands();

// Reports bad use of a subcommand on standard error and returns 2.
int usage_error(const char* command, const std::string& reason);
