// The hub's packets that wait in QWKDIR, in the order an import takes them.
//
// A mailer saves the packet it fetches as <BBSID>.QWK; one fetched while an
// older packet still waits goes to <BBSID>.QW0 ... <BBSID>.QW9 instead. Each
// name counts in any case (on a host that tells cases apart, HUB1.QWK and
// hub1.qwk are two packets and both are taken). An empty file is no packet
// (a transfer broken off, or one going on now): it is passed over and named
// apart, and stays as it is. The packets are taken oldest first by their
// modification time, the name (in capitals, then as stored) deciding a tie,
// so that mail arrives in the order the hub sent it.
//
// Once imported whole, a packet named .QWK stays where it is, as it always
// has, for the batch file to move away; a .QW? packet is moved aside by the
// import itself to `<name>.done` (a number added when that name is taken:
// `HUB1.QW0-1.done`), so that a batch file that knows only the .QWK never
// has it imported twice, and the mailer has the name free again. A lone
// .QWK (with no other packet) is imported as it always was.
#pragma once

#include <string>
#include <vector>

struct waiting_packet {
    std::string name;       // the file's name as stored ("HUB1.QW0")
    std::string path;       // QWKDIR + name (DOS path text)
    long long mtime_sec = 0;
    long mtime_nsec = 0;
    bool qwk = false;       // the .QWK name, which the import never moves
};

struct waiting_list {
    std::vector<waiting_packet> packets;  // oldest first
    std::vector<std::string> empty;       // names of empty files passed over
};

// The packets of bbsid in qwkdir (ending in a separator), see above. A
// directory that cannot be read gives none.
waiting_list waiting_packets(const std::string& qwkdir, const std::string& bbsid);

// Whether name (as stored) is one of the packet names of bbsid, in any
// case; is_qwk_name: the .QWK one.
bool is_packet_name(const std::string& name, const std::string& bbsid);
bool is_qwk_name(const std::string& name, const std::string& bbsid);

// The first name of "<name>.done", "<name>-1.done", "<name>-2.done" ... that
// no entry of the directory holds (unused_name.h); dir ends in a separator.
std::string done_name(const std::string& dir, const std::string& name);
