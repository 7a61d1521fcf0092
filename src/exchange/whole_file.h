// Files of the exchange written whole or not at all.
//
// The pointer file, its anchors, the import record, the pending pointers,
// the control queue, the hub's kept DOOR.ID and CONTROL.DAT and the packet's
// rest (import/packet_rest.h) are each replaced by writing a temporary
// beside it in full, flushed to the disk, and renaming the temporary over
// the name in one step: a run stopped at any point leaves the old file or
// the new one under the name, never a part. The temporary's name ends in
// '$', which no generation name does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The whole file into out; false (out empty) when it cannot be opened.
bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& out);

// Writes bytes as the file temp (made anew), flushed to the disk. 0, or the
// errno of the failure; the temporary is gone then.
int write_temp_file(const std::string& temp, std::span<const std::uint8_t> bytes);

// write_temp_file(), then the temporary renamed to name. 0 or the errno;
// name is as it was on a failure.
int replace_file(const std::string& name, const std::string& temp, std::span<const std::uint8_t> bytes);
