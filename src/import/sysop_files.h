// Files that come with a packet: what a hub puts into a node's packet beside
// the packet's own files (files its sysop queued for the node, attachments)
// is for this BBS's sysop.
//
// The packet's own files are MESSAGES.DAT, CONTROL.DAT, DOOR.ID,
// HEADERS.DAT, VOTING.DAT, NETFLAGS.DAT, TOREADER.EXT, NEWFILES.DAT, the
// *.NDX indexes, the *.PTR pointer file the import reads, the BLT-*
// bulletins, and the welcome, news and goodbye files that the packet's
// CONTROL.DAT names; each name compared with the member's whole stored name,
// without regard to case. Every other plain file of the packet is a file for
// the sysop:
//   - with FILESDIR set, it is saved there under its own name made safe
//     (safe_file_name), never over a file that is there: a number is added
//     ("NEWS-1.TXT"); a file the same to the byte as one saved under its
//     name before (the same packet imported again) is not saved twice. Each
//     gets a log line.
//   - without FILESDIR, it is named in the log and stays in the packet.
// The packet is listed by the built-in reader (archive/archive_reader.h),
// whose member rules it passes or nothing is taken from it; the files are
// unpacked by it too, or, with EXTRACT set, by that command asked for them by
// name, into a directory of their own in TEMPDIR first. A name an archiver
// could take for an option or a pattern ("-d", "*") is not asked for, nor
// the second of two members whose file names (without their folders) are
// one. None of this can fail the import: a file that cannot be saved is
// reported and stays in the packet.
#pragma once

#include <string>
#include <string_view>

#include "exchange/control_dat.h"

// Whether the member (its whole stored name) is one of the packet's own
// files, by the list above.
bool packet_own_file(std::string_view member, const control_dat& control);

// The name a file for the sysop is saved under: the member's last
// component, every byte but letters, digits, '.', '-' and '_' made '_', no
// leading '.' or '-', at most 64 characters (the extension kept), "FILE" for
// nothing left; a DOS device name gets a '_' in front.
std::string safe_file_name(std::string_view member);

// After the packet (DOS path text) is unpacked into TEMPDIR: the files for
// the sysop saved into FILESDIR, or named in the log (see above).
void take_sysop_files(const std::string& packet);
