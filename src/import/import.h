// The Import command: from the hub's QWK packet into the BBS's areas.
//
// import() unpacks QWKDIR + bbsid + ".QWK" into TEMPDIR with the EXTRACT
// program (or in-process, when no EXTRACT is set), reads MESSAGES.DAT block by block, writes every accepted message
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

// The duplicate tables, set up by the driver at start-up. crcrecs_save()
// writes the CRC files whose tables changed and lets go of them (both
// shutdowns, before the counts are logged, so that a file that cannot be
// written is reported in the run's log); crcrecs_free() releases them.
bool crcrecs_alloc();
bool crcrecs_save();  // false: a CRC file could not be written (reported)
void crcrecs_free();
