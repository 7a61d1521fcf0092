// Writing a ZIP archive in-process (libarchive): the reply packet.
//
// The archive is written whole under a temporary name beside its own, put on
// the disk, and only then renamed over the archive's name, so that a mailer
// or a stopped run sees the old archive or the whole new one, never a part.
// Members are deflated (every hub takes that) and named as given, without
// directories.
//
// With an old archive to keep (APPEND), the new one holds its members first,
// in their order and each byte for byte as it unpacks, except those named
// (in any case) like one of the files given: each file takes the place of
// the old member of its name. The other files follow. The old archive passes
// the member rules of member_rules.h first.
//
// Paths are host paths. The temporary's creation, every write and the
// rename pass the platform's fault hook (dos_fault.h), so tests can stop the
// writing at each step; a failure removes the temporary and leaves the
// archive's name as it was.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_result.h"

struct zip_file {
    std::string name;       // the member's name in the archive
    std::string host_path;  // the file that holds its bytes
};

// Writes target (through temp, removed first when a stopped run left it)
// from files, keeping keep_from's members when keep_from is not "" (it may
// be target itself). write_failed with errno when a file cannot be read or
// the archive cannot be written; damaged when keep_from is refused.
archive_result zip_write(const std::string& target, const std::string& temp, const std::vector<zip_file>& files,
                         const std::string& keep_from = "");
