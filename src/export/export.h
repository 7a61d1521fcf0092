// The Export command: from the BBS's areas into the reply packet.
//
// export_replies() (the command called "export"; the word is reserved in C++)
// sends every new message of every configured, writable conference into
// TEMPDIR\<bbsid>.MSG, has COMPRESS pack it into REPDIR\<bbsid>.REP and ends
// the run through close_shop or close_shop2. It never returns.
//
// The reply message file is a sequence of 128-byte blocks:
//
//   OFFSET   SIZE     MEANING
//   0        128      the BBS ID, upper case, blank-padded
//   128      128 * n  the messages, each a header block and its text blocks,
//                     in the order in which they were exported
//
// The packet is made beside the one the mailer may still fetch and takes
// its name together with the pointers (exchange/reply_handover.h): without
// APPEND the previous packet then becomes its generation RE1; with APPEND it
// is unpacked into TEMPDIR at the start and the new messages follow the old
// ones in its reply message file.
//
// With QWKE=Y the packet also carries HEADERS.DAT (headers_dat.h), built in
// TEMPDIR beside the reply message file and, with APPEND, continued from the
// old packet's.
//
// External command lines: the EXTRACT and COMPRESS settings as the sysop
// wrote them, then the names the program adds, each converted to a host path
// and quoted for the shell. Without EXTRACT (COMPRESS) the packet is unpacked
// (packed) in-process: archive/archive_reader.h, archive/archive_writer.h.
#pragma once

#include <string>
#include <vector>

#include "exchange/reply_handover.h"

[[noreturn]] void export_replies();

// TEMPDIR + "\\" + bbsid + ".MSG" and TEMPDIR + "\\HEADERS.DAT" (DOS path
// text); the packet's names are in exchange/reply_handover.h.
std::string reply_file_name();
std::string headers_file_name();

// "EXTRACT REPDIR<bbsid>.rep TEMPDIR" (the whole old packet, so HEADERS.DAT
// too) and "COMPRESS <packet> <reply file>", the packet being the one in
// the making (handover_packet_name()), for a hub that speaks QWKE followed
// by the HEADERS.DAT work file.
std::string open_rep_command();
std::string compress_command();
// The COMPRESS line for any packet and files (DOS path text), as
// compress_command() makes it: "COMPRESS packet file...".
std::string compress_command_line(const std::string& compress, const std::string& packet,
                                  const std::vector<std::string>& files);

// Unpacks the existing reply packet into TEMPDIR: with EXTRACT, through it
// (the command interpreter's result); without, in-process, the reply message
// file and HEADERS.DAT only (0, or 1 with the reason in why). A missing
// packet simply means a new reply file.
int open_rep(std::string* why = nullptr);

// Packs the reply message file (and HEADERS.DAT) into the packet in the
// making (handover_packet_name()): with COMPRESS, the command's result;
// without, in-process as a ZIP written beside it and renamed over it,
// keeping the copied old packet's other members with APPEND: 0, or -1 with
// errno after logging why.
int compress_replies();

// Deletes every ordinary file of length 0 in TEMPDIR (left, for example, by
// a failed extraction); returns the number deleted.
int check_forzero();
