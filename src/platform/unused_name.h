// A name for a new file in a directory that no entry holds.
//
// A file the program keeps (a packet moved aside, a file for the sysop) never
// takes the place of one that is there: a number goes before its last
// extension instead, "NEWS.TXT", "NEWS-1.TXT", "NEWS-2.TXT" ..., so that the
// names still sort and open as their kind. Names are compared case-blind, as
// DOS compares them.
#pragma once

#include <string>

// name itself for n 0, else name with "-n" before its last extension (at
// its end when it has none).
std::string numbered_name(const std::string& name, int n);

// The first numbered_name(name, n) for n = 0, 1, ... that no entry of dir
// (DOS path text ending in a separator) holds in any case.
std::string unused_name(const std::string& dir, const std::string& name);
