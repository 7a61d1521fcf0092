// The nine generations of a file: its previous versions kept beside it
// under its name with the last character replaced by a digit, 1 the newest,
// 9 the oldest. The pointer file and the reply packet keep theirs so.
//
// ren_rep() makes room and keeps the file's present contents as generation
// 1 while the file itself keeps its name; the caller then renames the new
// version over it, so that a run stopped at any point leaves the file under
// its name, old or new, never none. Each step is a rename (or a link or a
// copy) of its own; a step whose file is missing is passed over.
#pragma once

#include <string>

// path with its last character replaced by the digit.
std::string generation_name(const std::string& path, char digit);

// Generation 9 deleted, 8 .. 1 moved one up, then path's contents kept as
// generation 1: a second name of the file, or a copy where the file system
// has no links. false with errno when generation 1 could not be made (path
// missing, or no room for the copy); the generations stay moved.
// REQUIRES: path ends in the character the generations replace.
[[nodiscard]] bool ren_rep(const std::string& path);

// Takes back a ren_rep whose new version never took path's name: generation
// 1 goes, 2 .. 9 move one down; the oldest, which ren_rep deleted, stays
// gone.
void undo_ren_rep(const std::string& path);

// Copies the file's bytes to a new file to (replaced when it exists), made
// whole on the disk before it returns. false with errno; no copy is left.
[[nodiscard]] bool copy_file(const std::string& from, const std::string& to);
