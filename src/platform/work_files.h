// The work files a run leaves in TEMPDIR, and their removal.
//
// Import unpacks the QWK packet's files into TEMPDIR and export builds the
// reply message file there (and, for a hub that speaks QWKE, HEADERS.DAT and
// TODOOR.EXT).
// Both shutdowns delete exactly those names; start-up empties a TEMPDIR left
// behind by an earlier run of the six kinds of file before it makes the
// directory anew. Names are DOS path text and case-blind,
// so "messages.dat" also removes MESSAGES.DAT. Failures are ignored: a file
// that is absent needs no deleting, and anything else left makes the
// directory's removal or re-creation fail, which the caller sees.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// Deletes every ordinary file in tempdir matching "*.dat", "*.ndx", "*.msg",
// "*.ptr", "door.id" and "todoor.ext", pattern by pattern in that order.
void empty_temp_dir(const std::string& tempdir);
// Whether empty_temp_dir deletes an entry of TEMPDIR of this name: an
// ordinary file (not a directory, no leading ".") that a pattern matches.
bool emptied_work_file(const std::string& name, bool is_dir);

// Deletes tempdir + "\\" + name for each name, in the order given.
void delete_work_files(const std::string& tempdir, std::initializer_list<std::string> names);

// Removes each entry of tempdir named by its host name (what the EXTRACT
// program added, whatever it is called: a name with a backslash cannot be
// written as DOS path text), a directory with its contents, never following
// a link. Failures are ignored as above.
void remove_unpacked(const std::string& tempdir, const std::vector<std::string>& host_names);
