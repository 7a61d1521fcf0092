// The extraction step of the Import command: the command line that has the
// EXTRACT program unpack the packet, and the judging of its result; or,
// without EXTRACT, the packet unpacked in-process (archive/archive_reader.h)
// under the member rules vesk-unzip also follows.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_result.h"

// The EXTRACT result that says the archive is damaged (not an archive, cut
// short, failing its checks) or holds member names that are unsafe to
// unpack; the PKZIP family and Info-ZIP use 3 for a severe archive error,
// and vesk-unzip folds every such case into it.
constexpr int EXTRACT_DAMAGED = 3;
// The EXTRACT result that says there is no packet ("Can't find packet").
constexpr int EXTRACT_NO_PACKET = 9;

// The members the import asks for, in the order of the EXTRACT command
// line: "messages.dat", "netflags.dat", with headers (a hub that speaks
// QWKE) "headers.dat", "*.ptr", "door.id", "control.dat". DOOR.ID and
// CONTROL.DAT are the hub's own files, which the import keeps
// (exchange/hub_files.h); a packet without them is as good.
std::vector<std::string> packet_members(bool headers);

// "EXTRACT packet TEMPDIR messages.dat netflags.dat *.ptr door.id
// control.dat": the EXTRACT setting as the sysop wrote it, the packet and
// TEMPDIR as quoted host paths, the member names of packet_members() quoted
// as written (so "*.ptr" reaches the archiver, not the shell's expansion).
std::string extract_command_line(const std::string& extract, const std::string& packet, const std::string& tempdir,
                                 bool headers = false);

// The report for the result of the extraction command: -1 (the command did
// not start; err is the system error number), 9 (no packet), 50 (disk
// full) and EXTRACT_DAMAGED stop the import; every other result, 0 or not,
// gives "".
std::string extract_failure_text(int result, int err, const std::string& packet);

// Runs an EXTRACT command line that unpacks into tempdir and appends to
// unpacked the host names of the entries it added there, so that the
// shutdown removes exactly those, whatever they are called. Returns what
// dos_system() returns, errno included.
int run_extract(const std::string& line, const std::string& tempdir, std::vector<std::string>& unpacked);

// Unpacks the members of archive (DOS path text) matching patterns into
// tempdir (DOS path text) in-process, and appends to unpacked the host names
// it wrote there. required: a member without which the archive is refused
// ("" for none), as archive_extract() has it.
archive_result builtin_extract(const std::string& archive, const std::string& tempdir,
                               const std::vector<std::string>& patterns, const std::string& required,
                               std::vector<std::string>& unpacked);

// The report for the built-in unpacking of the hub's packet, as
// extract_failure_text() gives it for the external one: "Can't find
// packet:", "Error uncompressing packet:... Disk full?", and for a damaged or
// refused archive "Damaged packet:PACKET. " with the reason ("Member NAME:
// why"). "" for ok.
std::string builtin_failure_text(const archive_result& r, const std::string& packet);
