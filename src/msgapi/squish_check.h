// A full consistency check of a Squish base, for tools and tests.
//
// Reads the whole base (unlike the API, which reads only what a call needs)
// and checks everything the BBS and tossers rely on: the header passes the
// reader's checks; the frames tile the file from the header to end_frame;
// the message chain runs from begin_frame to last_frame with links agreeing
// in both directions and holds exactly the frames the index names, in index
// order; the free chain likewise holds every free frame; each index record's
// UMSGID rises, matches its XMSG's umsgid (with MSGUID set) and stays below
// the header's uid; each hash is that of the stored "to" and read bit.
#pragma once

#include <string>

// True when the base at the DOS path (without extension) is consistent;
// otherwise problem says what is wrong first.
bool squish_check_base(const std::string& path, std::string& problem);
