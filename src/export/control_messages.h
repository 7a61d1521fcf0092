// The control messages of a reply packet: the commands the sysop queued for
// the hub (exchange/control_queue.h), each one message after the BBS's own
// replies.
//
// A message is To the hub's control name, From SYSOPNAME, its subject the
// command ("ADD", "DROP", "RESET", "RESET 50"), in the hub conference it
// acts on, dated now, public, without the net tag (it has no tag line); its
// text is the command once more, one line.
// It is written straight into the reply message file: it never touches a
// BBS area, so it can neither be imported back nor be sent twice by a
// pointer. For a hub that speaks QWKE the commands also go as lines of
// TEMPDIR\TODOOR.EXT (appended to, so that with APPEND the lines of the
// packet still waiting stay); they get no HEADERS.DAT section, whose
// readers want one for every message with a Message-ID, which a command
// has none of. Each message is logged.
#pragma once

#include <cstdint>
#include <string>

#include "exchange/control_queue.h"
#include "export/reply_header.h"

// TEMPDIR + "\\TODOOR.EXT".
std::string todoor_file_name();

struct control_batch {
    std::size_t written = 0;     // messages in the reply message file
    std::uint32_t through = 0;   // the highest queue number among them, 0 for none
    bool failed = false;         // the reply message file or TODOOR.EXT could not be written (errno)
};

// Appends a message for every command of q to the reply message file open
// on handle, in the queue's order; with todoor also its line of TODOOR.EXT.
// Stops at the first that cannot be written.
control_batch write_control_messages(int handle, const control_queue& q, const std::string& control_name,
                                     bool todoor, name_case names);

// The export's step after the BBS's own replies: every command waiting in
// the hub's queue, To the control name of the hub's last DOOR.ID (SBBS when
// none came), TODOOR.EXT lines with QWKE, and the last one noted
// (note_control_sent) for the pointers that go with the packet. Commands
// that a packet delivered by a stopped run holds (read_lasts noted them) are
// not sent again. A queue that is damaged or cannot be read is reported and
// sends nothing; it stays.
control_batch send_control_messages(int handle, name_case names);
