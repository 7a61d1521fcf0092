// DOS file services on a POSIX host.
//
// Handles are small integers, as under DOS: each is the host file descriptor
// itself (so record locks may be taken on it), not inherited by child
// programs. Every name passes through resolve_path() (dos_path.h), so callers
// use DOS path text and case-blind names throughout. Results follow the C
// run-time of DOS: -1 with errno set on failure; dos_strerror(errno) gives
// the DOS run-time's text.
//
// Text mode (DOS_TEXT): reading drops every carriage return and stops at the
// first Ctrl-Z (0x1A); writing stores each line feed as CR LF. Untranslated
// mode passes bytes unchanged. Shared access is the DOS default here: no lock
// is taken by an open (the message-base library does its own locking).
//
// Tests can make a chosen write, rename or create fail (dos_fault.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : unsigned {
    DOS_RDONLY = 0x0000,
    DOS_WRONLY = 0x0001,
    DOS_RDWR   = 0x0002,
    DOS_CREAT  = 0x0100,  // create when missing (mode 0666 less the umask)
    DOS_TRUNC  = 0x0200,  // cut to length 0 when it exists
    DOS_EXCL   = 0x0400,  // with DOS_CREAT: fail when the name exists (in any case)
    DOS_APPEND = 0x0800,  // every write goes to the end of the file
    DOS_TEXT   = 0x4000,  // text translation (see above); default is untranslated
};

// Opens a file. REQUIRES: exactly one of DOS_RDONLY, DOS_WRONLY, DOS_RDWR.
// Returns a handle (>= 0) or -1 with errno. A directory is not a file: opening
// one fails with EACCES. The caller owns the handle until dos_close().
int dos_open(const std::string& path, unsigned flags);
int dos_close(int handle);

// Reads up to n bytes; returns the count (0 at end of file) or -1.
long dos_read(int handle, void* buffer, std::size_t n);
// Writes n bytes (text mode: the count of caller bytes written); -1 on failure
// (a short write on a full disk is reported as -1 with errno ENOSPC).
long dos_write(int handle, const void* buffer, std::size_t n);
// Writes n bytes at offset of a file opened untranslated, leaving the file
// position alone; n or -1 as dos_write.
long dos_write_at(int handle, const void* buffer, std::size_t n, long offset);
// lseek semantics (SEEK_SET, SEEK_CUR, SEEK_END); returns the new position or -1.
long dos_seek(int handle, long offset, int whence);
// Size of the open file, or -1.
long dos_filelength(int handle);
// Cuts or extends the open file to size bytes (DOS chsize); 0 or -1.
int dos_chsize(int handle, long size);
// Flushes the file's data to the disk (used where a later step depends on it).
int dos_commit(int handle);

// Name operations, all case-blind. 0 or -1 with errno.
int dos_unlink(const std::string& path);
// dos_rename resolves both names; a destination that exists (in any case) is
// replaced in one step, as the host renames.
int dos_rename(const std::string& from, const std::string& to);
// Gives an existing file a second name (a hard link); to must not exist. So
// a copy of a file can be kept under another name while the file keeps its
// own at every moment. Fails with EPERM or EXDEV on a file system without
// links; callers then fall back to dos_rename. Counts as a rename for the
// fault hook.
int dos_link(const std::string& existing, const std::string& to);
// Making a directory that exists fails with EACCES ("Permission denied"), as
// under DOS; so does removing a directory that is not empty.
int dos_mkdir(const std::string& path);
int dos_rmdir(const std::string& path);
// Size of the named file, or -1 with errno.
long dos_file_size(const std::string& path);
bool dos_exists(const std::string& path);

// What tells a file's version apart without reading it: a caller that keeps
// something derived from a file's bytes takes it again when any field
// differs (a rewrite in place changes the size or the change time, a
// replacement the inode).
struct dos_file_stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    long long size = -1;
    long long mtime_sec = 0;
    long mtime_nsec = 0;
    long long ctime_sec = 0;
    long ctime_nsec = 0;
    bool is_dir = false;

    bool operator==(const dos_file_stamp&) const = default;
};
// The stamp of the named file or directory (case-blind); false with errno.
bool dos_stat(const std::string& path, dos_file_stamp& out);
// The stamp of an open file; false with errno ENOENT once its last name is
// gone (deleted, or replaced by a rename), so that a caller keeping a file
// open from one step to the next learns that it must open the name again.
bool dos_handle_stamp(int handle, dos_file_stamp& out);

// One entry found by a directory search.
struct dos_find_entry {
    std::string name;   // the name as stored on the host
    long size = 0;
    bool is_dir = false;
};

// Searches by a DOS pattern: search is a directory and a pattern, "TEMP\\*.*" or
// "D:\\MSG\\*.MSG" or a plain name such as "door.id". With ordinary_only, only
// regular files are returned (no directories, no names starting with "."), as
// a DOS search for normal attributes does ("." and ".." are never returned).
// The directory part is resolved case-blind; entries come in name order.
// Returns false with errno when the directory cannot be read; an empty result
// is not an error.
bool dos_find(const std::string& search, bool ordinary_only, std::vector<dos_find_entry>& out);

// DOS wildcard matching of one name: case-blind, "*" and "?" within the base
// name and within the extension, "*.*" matching every name (also one without
// a dot). As under DOS, a pattern without a dot matches only names without
// an extension (the extension is what follows the last dot), and "?" at the
// end of a field also matches nothing ("FOO?????" matches "FOO").
bool dos_match(const std::string& pattern, const std::string& name);

// The DOS run-time's error text for errno e ("No such file or directory",
// "Permission denied", "Too many open files", ...); outside its list the
// host's text ("No space left on device", "Input/output error"), and
// "Unknown error" for a code the host does not know either.
const char* dos_strerror(int e);
