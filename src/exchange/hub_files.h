// The hub's own files, kept per hub beside its pointer file.
//
// A hub's packet says in DOOR.ID how the hub takes a reply packet (its
// control name, whether names may keep their case) and in CONTROL.DAT what
// the hub calls the node and which conferences the node can reach. The export
// and the configuration check need that when no packet is at hand, so each
// import keeps the last copy of both:
//
//   POINTERDIR + bbsid + ".DID"   the last DOOR.ID the hub sent, as it came
//                                 (at most DOOR_ID_MAX_BYTES of it)
//   POINTERDIR + bbsid + ".CTL"   the last CONTROL.DAT, likewise (at most
//                                 CONTROL_DAT_MAX_BYTES)
//
// A file of the packet replaces the kept one in one step: its bytes are
// written to a temporary in POINTERDIR (".DI$", ".CT$", whose last character
// is no digit, as with the pointer file) and renamed over the kept name, so a
// reader finds the old copy or the new one. A packet without one of the files
// leaves that kept file as it is. These are hints, never worth mail: a file
// that cannot be read or kept is reported and the run goes on, and the old
// copy stays. A kept file the sysop deletes is simply missing until the
// next packet.
//
// Loaders read a kept file (or any file) and parse it; a missing file gives
// the record's defaults with `present` false, a file that cannot be read
// likewise, as nothing can be known from it.
//
// REQUIRES: cfg.pointerdir and run.bbsid set (the configuration was read);
// keep_hub_files() runs under the hub's run lock (run_lock.h), as the import
// does.
#pragma once

#include <string>

#include "exchange/control_dat.h"
#include "exchange/door_id.h"

// POINTERDIR + bbsid + ".DID" and ".CTL".
std::string kept_door_id_name();
std::string kept_control_dat_name();

// The import, with the packet unpacked into TEMPDIR: copies its DOOR.ID and
// CONTROL.DAT (found case-blind) to the kept names, and logs what the readers
// found odd in them (a refused control name, a list shorter than its count).
void keep_hub_files();

// The kept files of the configured hub, parsed.
door_id load_door_id();
control_dat load_control_dat();

// The same for a file named by path (DOS path text).
door_id read_door_id_file(const std::string& path);
control_dat read_control_dat_file(const std::string& path);
