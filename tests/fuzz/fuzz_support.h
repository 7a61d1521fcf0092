// What the fuzz targets share: cutting one input into the several files a
// reader takes, a private directory for the files made from it, and the
// message-base library opened for them.
//
// An input of several parts is laid out as
//
//   OFFSET  SIZE  MEANING
//   0       4     length L of the first part, little-endian (cut to what follows)
//   4       L     the first part
//   4 + L   4     length of the second part, and so on
//   ...           the last part: every byte left, without a length
//
// so that every input, however short, gives every part (missing ones empty).
// make_seeds.py writes seeds in the same layout.
//
// Every input must close what it opened: a target makes a descriptor_guard
// first thing, and an input that leaves a descriptor open ends the process
// as a finding. At the process's end the guard's count is reported on
// standard error as
//
//   fuzz descriptors: R inputs, F open before the first, L before the last
//
// which `make fuzz` (run_fuzz.sh) checks: L must be F.
//
// Ownership: the parts are views into the caller's input and live as long as
// it. The sandbox directory is made once per process and removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"

using fuzz_bytes = std::span<const std::uint8_t>;

// Cuts the input into exactly count parts (count >= 1), as laid out above.
std::vector<fuzz_bytes> split_parts(const std::uint8_t* data, std::size_t size, std::size_t count);

// The first byte of the input as option bits (0 for an empty input), and the
// rest after it.
std::uint8_t take_options(const std::uint8_t*& data, std::size_t& size);

// Damages a file the program wrote, so that a fuzzed input lands on its
// fields wherever they lie: edits are 3 bytes each, an offset (2 bytes,
// little-endian) and a byte laid over the file's byte there by exclusive or
// (an offset past the end changes nothing). With cut, the first edit's
// offset is instead the length the file is cut to (or grown to, with
// zeros). A trailing edit of fewer than 3 bytes is no edit.
void damage(std::vector<std::uint8_t>& bytes, fuzz_bytes edits, bool cut);

// A fresh directory under TMPDIR (or /tmp) for this process, an absolute
// host path without a trailing separator, made on first use and removed with
// everything in it when the process ends normally.
const std::string& sandbox_dir();

// sandbox_dir() + "/" + rel.
std::string sandbox_path(const std::string& rel);

// Removes everything inside dir (dir itself stays, or is made when missing).
void empty_dir(const std::string& dir);

// The whole file at path (DOS path text, as the program names it), empty
// when it cannot be read.
std::vector<std::uint8_t> read_whole_file(const std::string& path);

// Writes the bytes as the whole file (parents made when missing); false when
// the file cannot be written.
bool write_file(const std::string& path, fuzz_bytes bytes);

// Ends the process when v is longer than room or holds a control byte
// (below 0x20, or 0x7F): a value that a header, the log or the screen may
// show.
void abort_unless_clean(const std::string& v, std::size_t room);

// Ends the process with "fuzz fault: " and what on standard error: a fault
// the sanitizers cannot see (a wrong result, a broken rule of the program).
// The sandbox directory goes first.
[[noreturn]] void fuzz_fault(const std::string& what);

// The descriptors the process has open, in rising order.
std::vector<int> open_descriptors();

// " FD (what it is)" for each, for a report.
std::string descriptor_names(const std::vector<int>& fds);

// Made at the start of an input; at its end (destruction) every descriptor
// open then must have been open at the start, else fuzz_fault.
class descriptor_guard {
public:
    descriptor_guard();
    ~descriptor_guard();
    descriptor_guard(const descriptor_guard&) = delete;
    descriptor_guard& operator=(const descriptor_guard&) = delete;

    // Those open now that were not open at the start.
    std::vector<int> opened_since() const;

private:
    std::vector<int> before_;
};

// Opens the message-base library with def_zone as the default zone; a
// library that cannot be opened ends the process (no input could be run).
void open_api_or_abort(word def_zone = 1);

// The message-base library for one input: opened at the start, closed at
// the end, which also closes the descriptors it keeps of Squish bases
// closed (msgapi/squish_parked.h). Declared after the input's
// descriptor_guard, it ends first, so that the guard finds them closed.
class api_for_input {
public:
    api_for_input() { open_api_or_abort(); }
    ~api_for_input() { MsgCloseApi(); }
    api_for_input(const api_for_input&) = delete;
    api_for_input& operator=(const api_for_input&) = delete;
};
