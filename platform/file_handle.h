#pragma once
// File handles on DOS names. Every handle holds a shared advisory lock on the
// whole file while it is open (DOS deny-none sharing, see sharing.h); handles
// are not inherited by child programs. Results: a value >= 0 on success, else
// the DOS error code negated. Single attempts: the retries are the callers'.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_path.h"

namespace kelvarn {

constexpr int kAccessRead = 0;
constexpr int kAccessWrite = 1;
constexpr int kAccessReadWrite = 2;

constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

// Opens an existing file (not a directory). Fails with 32 while another
// process holds the compatibility-mode probe's exclusive lock.
int file_open(std::string_view dos_name, int access);

// Creates the file for reading and writing, or truncates an existing one. An
// existing file that has other names (hard links) keeps its bytes under them:
// this name is made a new file, and the create fails where it cannot be.
int file_create(std::string_view dos_name);

// Opens the file for reading and writing, creating it empty when it does not
// exist; an existing file is never truncated (several doors may create one at
// the same moment).
int file_open_or_create(std::string_view dos_name);

// Bytes read (0 at the end of the file).
long file_read(int handle, void* dest, size_t count);

// Bytes written. A full disk is no error: the count comes out short.
long file_write(int handle, const void* src, size_t count);

// The new position from the start of the file.
int64_t file_seek(int handle, int64_t offset, int method);

// Cuts the file (or lengthens it with zero bytes) to `size` bytes: 0 or the
// DOS error negated.
int file_truncate(int handle, int64_t size);

int file_close(int handle);

int file_delete(std::string_view dos_name);

// DOS rename: fails with 5 when the destination exists, 17 across file systems.
int file_rename(std::string_view from, std::string_view to);
// The same on names already looked up (directory_names.h), for many in a row.
int host_rename(const HostName& from, const HostName& to);

// A second name `to` for `from`, a regular file that has no other: 0, or the
// DOS error negated (5 for anything but such a file, 17 across file systems,
// the error of the link else). Both names then stand for one file: it suits
// only a file that nothing writes in place under either name.
int file_link(std::string_view from, std::string_view to);

// DOS mkdir and rmdir: 0 or the DOS error negated. Making a directory that
// exists fails with 5, so that it can claim a name among several processes;
// removing one that is not empty fails with 5 too.
int directory_make(std::string_view dos_name);
int directory_remove(std::string_view dos_name);

}  // namespace kelvarn
