// vesk's command line, read apart from running it.
//
// parse_command_line() looks at the arguments only: it opens no file, draws
// nothing and writes nothing, so that a command line that cannot be run is
// refused before anything is touched (no screen, no log line, no TEMPDIR).
// The run driver (driver/run.h) acts on what it returns.
//
// The command lines a batch file has always used read as they did:
//   I|import NAME, E|export NAME [LIMIT], S|set NAME CONFERENCE COUNT
// with the command word in any case. No arguments at all, or a command word
// without NAME, still gives the old usage text. What is new: --help, -h and
// "help" give the help, --version the version; every other word or option
// the command does not take, a LIMIT or COUNT that is not a number, and a
// CONFERENCE that is neither a number nor a word starting with "a" are
// refused with one line saying which.
#pragma once

#include <cstdint>
#include <string>

enum class vesk_request {
    usage,    // the old seven-line usage text, exit code 1
    help,     // help_text(), exit code 0
    version,  // version_text(), exit code 0
    refused,  // the refusal line, exit code 1
    import_,
    export_,
    set,
};

struct command_line {
    vesk_request request = vesk_request::usage;
    std::string name;                // NAME: the configuration file without ".cfg"
    std::int32_t export_max = 9999;  // Export's LIMIT, 9999 when not given
    std::string conference;          // Set's CONFERENCE, a number or a word starting with "a"
    std::string count;               // Set's COUNT, a number
    std::string refusal;             // for refused: what is wrong, without "vesk: "
};

// REQUIRES: argv[0] to argv[argc - 1] are strings (argv[0] the program).
command_line parse_command_line(int argc, const char* const* argv);

// A LIMIT or COUNT: blanks around it, a sign, decimal digits and nothing
// else. A value beyond 32 bits stops at the range's end, as the limit always
// did. False for anything else.
bool read_count(const std::string& text, std::int32_t& value);

// The texts the requests print, each ending in a line end. The usage text
// is the seven lines it always was, byte for byte.
extern const char* const usage_text;
std::string help_text();
std::string version_text();
