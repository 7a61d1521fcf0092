// The extraction step of the Import command: the command line that has the
// EXTRACT program unpack the packet, and the judging of its result.
#pragma once

#include <string>

// "EXTRACT packet TEMPDIR messages.dat netflags.dat *.ptr": the EXTRACT
// setting as the sysop wrote it, the packet and TEMPDIR as quoted host
// paths, the member names quoted as written (so "*.ptr" reaches the
// archiver, not the shell's expansion).
std::string extract_command_line(const std::string& extract, const std::string& packet, const std::string& tempdir);

// The report for the result of the extraction command: -1 (the command did
// not start; err is the system error number), 9 (no packet) and 50 (disk
// full) stop the import; every other result, 0 or not, gives "".
std::string extract_failure_text(int result, int err, const std::string& packet);
