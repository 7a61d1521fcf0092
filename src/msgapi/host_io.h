// Positioned file I/O on host descriptors for the message-base formats.
//
// Names reach these functions already converted to host paths by the
// platform layer (resolve_path); descriptors are POSIX ones. Reads are exact:
// a short read means the data is not there (a cut file) and fails like an
// error. Writes and exclusive creates pass the platform's fault hook
// (dos_fault.h), so tests can make the Nth one fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

// Reads exactly out.size() bytes at offset ofs. False on error or end of file.
bool read_at(int fd, std::uint64_t ofs, std::span<std::uint8_t> out);
// Reads up to out.size() bytes at ofs; returns the count, or -1 on error.
long read_some_at(int fd, std::uint64_t ofs, std::span<std::uint8_t> out);
// Writes all of in at ofs. False (errno set) on failure, ENOSPC for a short
// write.
bool write_at(int fd, std::uint64_t ofs, std::span<const std::uint8_t> in);
// The size of the open file, or -1: where its end is, which moves the
// descriptor's offset there (the formats read and write at offsets only).
// No attributes are gathered, the times least of all: on a file system
// with fine-grained timestamps, a look at a file's times makes the next
// write give it a new time, and so an inode to write back, message after
// message.
long long file_size_of(int fd);

// Which file a descriptor or a host path is (the times are not asked for,
// as above). False with errno.
struct file_identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
};
bool identity_of(int fd, file_identity& id);
bool identity_of(const std::string& host_path, file_identity& id);
// Sets the file's size; false on failure.
bool set_file_size(int fd, std::uint64_t size);

// Creates a new file that must not exist (O_EXCL), for reading and writing,
// mode 0666 less the umask. Returns the descriptor or -1 with errno (EEXIST
// when the name is taken).
int create_exclusive(const std::string& host_path);

// Opens the file for reading and writing, creating it (empty) when missing;
// the descriptor or -1 with errno. Passes the fault hook as a create.
int create_or_open(const std::string& host_path);

// Gives the file at from the new name to as well (a hard link); fails with
// EEXIST when to is taken, so a complete file appears under a name in one
// step. Passes the fault hook as a rename.
bool link_new_name(const std::string& from, const std::string& to);

// Creates a file without a name in the directory (O_TMPFILE), for reading
// and writing; it vanishes when closed unless link_unnamed() names it, so a
// process stopped at any moment leaves nothing behind. Passes the fault hook
// as a create. -1 with errno; EOPNOTSUPP, EISDIR or EINVAL when the file
// system has no such files (the caller then uses a named temporary).
int create_unnamed(const std::string& host_dir);

// Gives the unnamed file fd (create_unnamed) the name to, which must be
// free (EEXIST otherwise). Passes the fault hook as a rename. False with
// errno; EXDEV, ENOENT or EPERM when the host cannot link such a file (no
// /proc), and the caller falls back to a named temporary.
bool link_unnamed(int fd, const std::string& to);

// Creates the directory and every missing parent. True when it exists as a
// directory afterwards.
bool make_dirs(const std::string& host_dir);
bool is_directory(const std::string& host_path);
bool path_exists(const std::string& host_path);
// The directory part of a host path ("" for a bare name).
std::string parent_of(const std::string& host_path);
