// The rest of a packet: the messages an import should have stored and could
// not, and the record that lets the next import store exactly those.
//
// A message whose area cannot be opened or created, that its area does not
// take ("Error writing message"), or whose CRC file another run holds past
// the wait, is not stored. The import goes on with the other conferences,
// so that the rest of the packet is stored; the later messages of a
// conference that failed are not tried (they would fail the same way, or
// wait as long) and count as not stored too. The first of each conference
// is reported with the conference and the system's reason; at the end the
// log says how many of each conference are missing, instead of the counts,
// and the run ends with EXIT_NOT_STORED: the packet must stay.
//
// So that importing the packet again stores what is missing and nothing
// else, also in areas without a duplicate check, the import leaves the
// numbers of those messages in POINTERDIR + bbsid + ".RST", with what
// identifies the packet. A damaged packet leaves it also when nothing is
// missing, naming no message then: what lies before the damage is stored,
// what lies after it cannot be read, so that packet imported again (a
// damaged .QW? is not moved aside, and a batch file may keep a .QWK) stores
// nothing twice, and meets its damage again. An import that finds a record
// of its very packet takes only the messages it lists and passes over the
// others; one that finds the record of another packet says so (those
// messages were never stored) and goes on with the whole packet, unless
// later packets of the run may be that one. An import that ends with
// nothing missing removes the record. Without the record (it could not be
// written, or was removed) a new import takes the whole packet: areas with
// a duplicate check drop what is in them already, others store it again.
//
// The file, all numbers little-endian:
//
//   OFFSET   SIZE  MEANING
//   0        4     "VRST"
//   4        2     format version, 1
//   6        2     entry size, 4
//   8        8     the size of the packet's MESSAGES.DAT
//   16       4     the CRC-32 of its bytes
//   20       4     n, the number of entries
//   24 + 4i  4     entry i: a message's place in the packet, from 1 (the
//                  header blocks counted as the import counts them, votes
//                  too), ascending
//
// A file that is not whole and of this form names no packet. It is written
// under the name with "$" as its last character, then renamed. Like the
// pointer file it belongs to one hub and is used only under its run lock.
//
// Ownership: the run-wide state lives in this module for one import;
// read_packet_rest() starts it afresh.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The record's name: POINTERDIR + bbsid + ".RST".
std::string packet_rest_name();

// Whether packets of the hub wait after the one about to be read, in this
// run (false unless said).
void packet_rest_for_later(bool more);

// At the start of the block loop, MESSAGES.DAT being size bytes: forgets
// what an earlier import in this process noted, and reads the record. A
// record of this packet makes the import take only the messages it lists
// (logged); one of another packet is reported (one that names no message,
// a damaged packet's, is passed over without a word), unless packets wait
// after this one: it is then left for them as it is (a packet before the
// one it names, such as a .QWK the batch file has not put away, is
// imported whole and neither removes it nor reports it, unless its own
// rest must take its place).
void read_packet_rest(std::int64_t size);

// Whether the import takes message number (its header's place in the
// packet): every one, unless the import stores the rest of an earlier run.
bool rest_wanted(std::int64_t number);

// Whether a message of conf (a conference number) already failed in this
// run: its later messages are not tried.
bool conference_not_stored(std::uint16_t conf);

// Message number of the packet was not stored, for why (the system's
// reason: "Permission denied"). REQUIRES: area.cur_conf is its conference
// (with area.area_name its area), or NO_CONFERENCE when no area takes it,
// area.hub_conf then naming the hub's conference. The first message of each
// conference is reported ("Conference 1 (Local) not stored: Permission
// denied"), on the message line, in the log and on the error stream; the
// run's exit code becomes EXIT_NOT_STORED unless it carries another failure.
void message_not_stored(std::int64_t number, const std::string& why);

// At the end of the packet: writes the record of what is still missing, or
// removes it when nothing is; a packet not read_to_end (damaged) keeps a
// record of its own all the same, unless nothing of it is missing and the
// record is left for a later packet of the run. A failure is reported.
void save_packet_rest(bool read_to_end);

// For the shutdown: whether every message the import should have stored is
// stored, and, when not, the log lines that say what is missing (in place
// of the counts of a complete run).
bool packet_stored_whole();
void log_packet_rest();

// Record codec (see the table above), for the record and its tests.
constexpr std::size_t PACKET_REST_HEADER_SIZE = 24;
struct packet_identity {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const packet_identity&) const = default;
};
std::vector<std::uint8_t> encode_packet_rest(const packet_identity& id, const std::vector<std::uint32_t>& numbers);
// false when the bytes are no whole record.
bool decode_packet_rest(std::span<const std::uint8_t> bytes, packet_identity& id, std::vector<std::uint32_t>& numbers);
