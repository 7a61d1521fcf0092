// The message list of a *.MSG directory, kept across opens.
//
// A message's number is the decimal number its file name starts with; the
// directory's "*.msg" files are taken in either case of the extension (new
// files are written "N.msg"). Names giving 0 are ignored. Nothing inside the
// files is read here: a file too short to hold a header is found out when the
// message is opened.
//
// Scanning is the one cost of a *.MSG area that grows with its size, so an
// area is scanned only when first asked about its messages (its open only
// finds the directory readable), and the list is kept for the rest of the
// process, keyed by the directory's host path, and taken again while the
// directory's identity and modification time are unchanged and the number
// after the highest is still free (another writer appending is caught even
// within one clock tick).
// Callers that create or delete a message report it (sdm_list_added,
// sdm_list_removed), which updates the shared list and refreshes the kept
// modification time.
//
// Ownership: the list is shared (std::shared_ptr) between the cache and every
// open area of the directory; it lives while any of them holds it. Not for
// use from several threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msgapi/msgapi.h"

struct sdm_list {
    std::vector<dword> numbers;                       // ascending, no duplicates
    std::unordered_map<dword, std::string> odd_names; // when not "N.msg"
    // The number after the highest as the last sdm_scan found it free in
    // both cases (0: not looked at since the list changed).
    dword checked_free = 0;
};

// The list for the directory (host path), from the cache or a fresh scan.
// Null with errno when the directory cannot be read. The kept list is taken
// while the directory's state is unchanged and, with look_at_next, no file
// has the number after the highest (a writer in the same clock tick leaves
// the state as it was); without it the caller checks that number itself.
std::shared_ptr<sdm_list> sdm_scan(const std::string& host_dir, bool look_at_next = true);

// sdm_scan for a directory this process has read before (its kept list, or
// a new scan when it changed); null without a look at it otherwise.
std::shared_ptr<sdm_list> sdm_scan_known(const std::string& host_dir);

// Whether sdm_scan could read the directory now: it is one and opens for
// reading. False with errno as sdm_scan gives it. Nothing is read.
bool sdm_readable(const std::string& host_dir);

// The host name of message n's file in the directory.
std::string sdm_file_name(const sdm_list& list, dword n);

// Whether n is in the list.
bool sdm_has(const sdm_list& list, dword n);

// Updates the list (and the cache's view of the directory) after this
// process created file n as "N.msg" or removed message n.
void sdm_list_added(const std::string& host_dir, sdm_list& list, dword n);
// Counts n in the list before its file exists (a create whose file follows
// with its first write): the directory has not changed.
void sdm_list_reserved(sdm_list& list, dword n);
void sdm_list_removed(const std::string& host_dir, sdm_list& list, dword n);
// The directory changed by this process without a change of its messages
// (a temporary name removed): the cache's view of it is refreshed.
void sdm_list_refresh(const std::string& host_dir, const sdm_list& list);

// The number a directory entry stands for, 0 when it is not a message file
// (also for the numbers from MSGNUM_NEXT up, which name no message).
dword sdm_number_of(std::string_view name);
