/*
 * Copies files block by block and moves them by renaming, with the copy as the way out when a
 * rename fails. copy_file reports success only if its last read and write agree, and move_file
 * relies on that before it deletes the source.
 */
#include "support/file_copy.h"

#include <sys/stat.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_handle.h"
#include "platform/local_sink.h"
#include "platform/os.h"
#include "support/dos_file.h"
#include "support/memory_block.h"

namespace kelvarn {

namespace {

constexpr size_t kCopyBlock = 61440;

// Creating the destination would empty the source itself.
bool same_file(std::string_view a, std::string_view b) {
  HostName ha = host_name(a);
  HostName hb = host_name(b);
  struct stat sa, sb;
  // Compares device and inode, so two spellings or links of one file match. A destination that
  // does not exist fails stat and counts as different.
  return ha.error == 0 && hb.error == 0 && os::stat(ha.path.c_str(), &sa) == 0 &&
         os::stat(hb.path.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Rewrites the first byte in place so that the file takes the current date
// and time. Errors are of no consequence; an empty file is left untouched.
void touch(std::string_view name) {
  int handle = file_open(name, kAccessReadWrite);
  if (handle < 0) return;
  unsigned char first;
  // The seek back is needed because the read moved past the byte.
  if (file_read(handle, &first, 1) == 1 && file_seek(handle, 0, kSeekStart) == 0)
    file_write(handle, &first, 1);
  file_close(handle);
}

}  // namespace

bool copy_file(std::string_view source, std::string_view destination) {
  if (same_file(source, destination)) return false;
  // Opened before the destination is created, so a missing source leaves an existing destination
  // untouched.
  int in = dos_open(source, kAccessRead);
  if (in == -1) return false;
  int out = dos_create(destination);
  if (out == -1) {
    dos_close(in);
    return false;
  }
  MemoryBlock block;
  dos_getmem(block, kCopyBlock);
  long read = 0;
  long written = 0;
  do {
    read = dos_read_block(in, block.data(), kCopyBlock);
    if (read < 0) break;  // never write bytes that were not read
    // A full block means there may be more. A file of exactly 61440 bytes takes a second round
    // that reads and writes 0 bytes, which also counts as complete.
    written = dos_write_block(out, block.data(), static_cast<size_t>(read));
  } while (written == static_cast<long>(kCopyBlock));
  dos_freemem(block);
  dos_close(in);
  dos_close(out);
  if (read >= 0 && written == read) return true;
  dos_delete(destination);
  // A failed read has already written its DOS error line.
  if (read >= 0)
    local_write(
        "\x07"
        "DISK FULL!  Copying to " +
        std::string(destination) + "\r\n");
  return false;
}

bool move_file(std::string_view source, std::string_view destination) {
  if (file_rename(source, destination) == 0) {
    touch(destination);
    return true;
  }
  if (!copy_file(source, destination)) return false;
  dos_delete(source);
  return true;
}

bool move_file(const HostName& source, const HostName& destination) {
  const int renamed = host_rename(source, destination);
  if (renamed == 0) {
    touch(destination.path);
    return true;
  }
  // Only a move across devices goes on to the other overload, which tries the rename again and
  // then copies.
  return renamed == -kDosNotSameDevice && move_file(source.path, destination.path);
}

}  // namespace kelvarn
