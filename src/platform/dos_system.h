// The command interpreter.
//
// dos_system(line) runs INTERPRETER -c LINE and waits for it. The interpreter
// is the program that COMSPEC names when that is set and not empty, otherwise
// "sh" looked up along PATH (where DOS looks up COMMAND). The child gets
// /dev/null as standard input, output and error, so nothing it prints reaches
// the status screen or the caller's redirected output.
//
// Result: the child's exit code (a child killed by a signal gives 128 + the
// signal number, as a shell reports it), or -1 with errno set when the
// interpreter cannot be started (errno 2 when it is not found, EACCES when it
// may not be executed).
//
// Before the child starts, pending screen changes are painted and stdio
// buffers flushed, so the screen is current while the program waits and no
// buffered text is written twice. The child inherits no file handle of the
// program besides the three standard ones.
#pragma once

#include <string>
#include <string_view>

int dos_system(const std::string& line);
// The same, the child started in the host directory dir instead of the
// program's own (veskutil check tries the archivers in a scratch folder).
// errno as for a start that failed when dir cannot be entered.
int dos_system_in(const std::string& line, const std::string& dir);

// The interpreter dos_system would start: COMSPEC when set and not empty,
// otherwise "sh"; a name without a slash is looked up along PATH, one with a
// slash is taken as it is. False with errno ENOENT when nothing is found.
bool find_interpreter(std::string& path);
// The first executable regular file called name in the directories of PATH
// (an empty entry is the current directory). False with errno ENOENT.
bool find_on_path(const std::string& name, std::string& path);
// A regular file (host path) that this process may execute.
bool executable_file(const std::string& path);

// Quotes one argument for the POSIX shell so that any byte string (blanks,
// $, *, quotes, backslashes) arrives unchanged: 'text' with every ' written
// as '\''.
std::string shell_quote(std::string_view arg);

// A host file or directory named in DOS path text, as one command-line
// argument: converted and resolved as for an open (so "HUB1.rep" names an
// existing HUB1.REP), then quoted. An unmapped drive gives the quoted text
// after the separator conversion alone, so the archiver reports the name.
std::string shell_path_arg(std::string_view dos_path);
