// The Import command: from the hub's QWK packet into the BBS's areas.
//
// import() takes every packet of the hub that waits in QWKDIR (QWKDIR +
// bbsid + ".QWK", ".QW0" ... ".QW9", oldest first: waiting_packets.h), one
// after the other: unpacks it into TEMPDIR with the EXTRACT program (or
// in-process, when no EXTRACT is set), reads MESSAGES.DAT block by block and
// writes every accepted message into its area. After each packet but the
// last its CRC files are written, the pointers saved, its counts logged and
// TEMPDIR emptied of its files, as at the end of a run; a packet that is
// damaged or not stored whole stops the run there, the later ones waiting.
// The last ends the run through close_shop (or close_shop2 after a
// failure). It never returns.
#pragma once

[[noreturn]] void import();

// Everything of import() after the unpacking, on the files already in
// TEMPDIR: the net status, the pointers and the block loop, ending the run
// the same way. It stands alone so that the block loop can be driven on a
// MESSAGES.DAT that no archiver made.
[[noreturn]] void import_unpacked();
// The same for one packet of several, without ending the run: the packet's
// files closed and its rest record saved at its end. false when the packet
// is damaged (reported, run.exit_code set): the import stops there.
bool import_packet_unpacked();

// For the shutdown of an import, once the pointers are saved and the counts
// logged: done says whether the packet in hand was read to its end and
// stored whole, run_ok whether the run also kept its work (the pointers, the
// CRC files). A packet done is never to be imported again, which would
// store it twice in the areas without a duplicate check: with several
// packets waiting, a .QW? packet then moves aside (waiting_packets.h) and a
// .QWK one is named in the log as imported whole; a single packet is named
// so only when the run itself failed, so that the script puts it away all
// the same. A .QW? packet that cannot be moved is reported and makes the
// exit code EXIT_NOT_SAVED.
void imported_packet_done(bool done, bool run_ok);

// Prepares net_all and netstatus from the files unpacked into TEMPDIR and
// puts run.bbsid in upper case. Also called by the Export command.
void get_bbsid();

// The duplicate tables, set up by the driver at start-up. crcrecs_save()
// writes the CRC files whose tables changed and lets go of them (both
// shutdowns, before the counts are logged, so that a file that cannot be
// written is reported in the run's log); crcrecs_free() releases them.
bool crcrecs_alloc();
bool crcrecs_save();  // false: a CRC file of this run could not be written (reported)
void crcrecs_free();
