// Temporary files that a COMPRESS killed half way left in REPDIR.
//
// Info-ZIP zip builds the new archive in a file beside it, named "zi" and six
// letters or digits, and renames that to the archive's name only when it is
// done. An export killed meanwhile leaves the file behind, one more with every
// such kill, each as large as the packet had grown. The next export of the
// hub removes those it can tell are its own:
//   - the name is "zi" and six letters or digits;
//   - a plain file (not a link, not a directory) of the user the program
//     runs as;
//   - it begins with a ZIP member header naming the hub's reply message file
//     (BBSID.MSG, in any case): the first thing zip writes for this hub's
//     reply packet, also when it adds to an existing one (APPEND).
// One run of a hub at a time, so such a file is no longer being written.
// Anything else of that name stays: another hub's packet being built in a
// shared REPDIR at this very moment, a file zip had only begun (empty), a
// file of another user.
#pragma once

#include <string>

// Removes the leftovers in repdir (DOS path text, as REPDIR is) whose first
// member is member; returns how many went.
int remove_compress_leftovers(const std::string& repdir, const std::string& member);
