// DOS path text to host path.
//
// The program keeps DOS path text everywhere it builds names ("%s\\%s.MSG",
// a backslash appended to a directory, generation names). Text becomes a
// host path only here, when a file is opened, created, renamed, deleted,
// searched or put into an external command line:
//
//   - every backslash becomes "/";
//   - a leading drive "X:" (either case) is replaced by the directory that the
//     environment variable VESK_DRIVES maps to it ("C=/srv/bbs/c;D=/mnt/bbs");
//     "X:\rest" and "X:rest" both resolve under the mapped directory;
//   - an unmapped drive makes the conversion fail (ENOENT), as a missing path;
//   - a plain POSIX path passes unchanged.
//
// DOS names ignore case. resolve_path() uses each component as written when it
// exists, and otherwise searches its directory for an entry whose name matches
// with ASCII case folded. A component that matches nothing is kept as given,
// so a new file gets the case it was given, and creating a name that exists
// in another case reaches the existing entry.
#pragma once

#include <string>
#include <string_view>

// Converts DOS path text to host path text (separators and drive only; no
// file system access). Returns false with errno = ENOENT for an unmapped drive.
bool dos_to_host(std::string_view dos, std::string& host);

// dos_to_host() followed by the case-blind resolution of every component
// against the file system. Returns false with errno = ENOENT for an unmapped
// drive; a missing component is not an error here (the caller's open fails).
bool resolve_path(std::string_view dos, std::string& host);

// Equality of two names with ASCII letters folded; other bytes compare raw.
bool same_name_nocase(std::string_view a, std::string_view b);

// The text with its ASCII letters in capitals, as DOS writes names and the
// QWK formats write names and IDs; other bytes stay as they are.
std::string ascii_upper(std::string_view text);
