// The Import command: from the hub's QWK packet into the BBS's areas.
//
// import() unpacks QWKDIR + bbsid + ".QWK" into TEMPDIR with the EXTRACT
// program, reads MESSAGES.DAT block by block, writes every accepted message
// into its area and ends the run through close_shop (or close_shop2 after a
// failure). It never returns.
#pragma once

[[noreturn]] void import();

// Everything of import() after the unpacking, on the files already in
// TEMPDIR: the net status, the pointers and the block loop, ending the run
// the same way. It stands alone so that the block loop can be driven on a
// MESSAGES.DAT that no archiver made.
[[noreturn]] void import_unpacked();

// Prepares net_all and netstatus from the files unpacked into TEMPDIR and
// puts run.bbsid in upper case. Also called by the Export command.
void get_bbsid();

// The duplicate table (36,000 bytes, room for 3000 entries), allocated
// zero-filled by the driver at start-up and released at shutdown.
bool crcrecs_alloc();
void crcrecs_free();
