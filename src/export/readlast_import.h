// Export of one conference's area into the reply message file.
//
// readlast_import sends every message of the open area whose UMSGID lies
// above the conference's export pointer, in rising order, at most
// run.export_max per conference and run, leaving out private messages unless
// the conference is listed in PRIVATE. Each message becomes a header block
// and its cleaned-up text (reply_header.h, reply_text.h) appended to the
// reply message file; after each one the pointer names the message just
// sent, so a run that stops at the limit is continued by the next.
//
// For a hub that speaks QWKE (cfg.qwke) a reply also carries the kludge
// lines of the fields its header block cannot hold (qwke_kludges.h) and a
// HEADERS.DAT section (headers_dat.h); otherwise every byte is as without.
//
// The whole text of every message is sent, however long: the work buffers
// (run.readbuf, run.writebuf) grow to the largest message and are never
// shrunk or cleared in full; only the bytes a message uses are written.
#pragma once

#include "export/reply_header.h"

// REQUIRES: area.mh open and locked (getconf returned 1), area.cur_conf and
// area.hub_conf set, run.readbuf and run.writebuf allocated, handle the
// reply message file open for writing, headers the HEADERS.DAT work file
// (headers_dat.h) or -1 for a hub that gets none. On return the area is
// unlocked and closed (area.mh is null). A message that cannot be opened or
// read ends this conference for the run; the pointer stays before it. A
// reply file or HEADERS.DAT that cannot be written ends the run through
// close_shop2 (pointers not saved, so nothing is lost). names says how the
// header blocks write the names (reply_header.h).
void readlast_import(int handle, int headers, name_case names);
