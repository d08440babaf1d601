/*
 * Gives libzip an archive through one callback, archive_file, which carries out each command on
 * the ArchiveFile that zip_open_host makes. Reads come from the archive as it is. A write session
 * runs from BEGIN_WRITE through WRITE and SEEK_WRITE into a replacement file, until COMMIT_WRITE
 * puts that in place or ROLLBACK_WRITE drops it. Failures stay in the state's error, which libzip
 * fetches with the ERROR command. The state lives until FREE deletes it.
 */
#include "exchange/zip_archive_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "exchange/zip_library.h"
#include "platform/file_replacement.h"
#include "platform/os.h"

namespace kelvarn {

namespace {

// libzip writes in steps of 8 KiB; the archive goes to the file in steps of
// this size (the syscalls, not the bytes, were most of the cost of a copy).
constexpr std::size_t kWriteStep = std::size_t{1} << 18;

struct ArchiveFile {
  std::string path;
  bool writable = false;
  int fd = -1;  // the archive as it is, open for reading
  zip_uint64_t read_size = 0;
  zip_uint64_t read_at = 0;
  std::unique_ptr<FileReplacement> out;  // the archive being written
  std::vector<std::uint8_t> unwritten;   // at the end of what out has, to come
  // The furthest write_at has reached: at size 1000, seeking back to 100 and writing 50 bytes
  // gives write_at 150 and leaves the size at 1000.
  zip_uint64_t write_size = 0;
  zip_uint64_t write_at = 0;  // where libzip writes, the unwritten bytes counted
  zip_error_t error{};
  int* io_error = nullptr;

  // Reads errno, so it has to follow the failed call with nothing between that could change it.
  zip_int64_t fail(int code) {
    zip_library().error_set(&error, code, errno);
    if (io_error) *io_error = errno;
    return -1;
  }

  // The bytes held back go to the file, before a seek or the commit.
  bool flush() {
    const bool ok = unwritten.empty() || out->write(unwritten.data(), unwritten.size());
    unwritten.clear();
    return ok;
  }

  // Small writes gather in the buffer: 32 of 8 KiB fill it exactly (262144 bytes), and the 33rd
  // flushes them before it is stored. A write of kWriteStep or more goes straight to the file.
  // Nothing is held back at that point, since any held byte would have pushed the sum over the
  // step and been flushed, so the bytes keep their order.
  zip_int64_t write(const void* data, zip_uint64_t length) {
    if (unwritten.size() + length > kWriteStep && !flush()) return fail(ZIP_ER_WRITE);
    if (length >= kWriteStep) {
      if (!out->write(data, length)) return fail(ZIP_ER_WRITE);
    } else {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      unwritten.insert(unwritten.end(), bytes, bytes + length);
    }
    write_at += length;
    if (write_at > write_size) write_size = write_at;
    return static_cast<zip_int64_t>(length);
  }
};

// Moves `fd` as a ZIP_SOURCE_SEEK(_WRITE) asks; the new offset is in `at`.
zip_int64_t seek(ArchiveFile& file, int fd, zip_uint64_t size, zip_uint64_t& at,
                 void* data, zip_uint64_t length) {
  const zip_int64_t to =
      zip_library().source_seek_compute_offset(at, size, data, length, &file.error);
  // libzip has already put its reason into file.error; fail() would overwrite it with an unrelated
  // errno.
  if (to < 0) return -1;
  if (os::lseek(fd, static_cast<off_t>(to), SEEK_SET) < 0) return file.fail(ZIP_ER_SEEK);
  at = static_cast<zip_uint64_t>(to);
  return 0;
}

zip_int64_t archive_file(void* state, void* data, zip_uint64_t length,
                         zip_source_cmd_t command) {
  auto& file = *static_cast<ArchiveFile*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: {
      file.fd = os::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st;
      if (file.fd < 0 || os::fstat(file.fd, &st) != 0) return file.fail(ZIP_ER_OPEN);
      file.read_size = static_cast<zip_uint64_t>(st.st_size);
      file.read_at = 0;
      return 0;
    }
    case ZIP_SOURCE_READ: {
      ssize_t n;
      do n = os::read(file.fd, data, length);
      while (n < 0 && errno == EINTR);
      if (n < 0) return file.fail(ZIP_ER_READ);
      file.read_at += static_cast<zip_uint64_t>(n);
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      if (file.fd >= 0) os::close(file.fd);
      file.fd = -1;
      return 0;
    case ZIP_SOURCE_SEEK:
      return seek(file, file.fd, file.read_size, file.read_at, data, length);
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(file.read_at);
    case ZIP_SOURCE_STAT: {
      // A missing archive is ZIP_ER_READ with ENOENT: libzip then makes a new one.
      struct stat st;
      if (os::stat(file.path.c_str(), &st) != 0) return file.fail(ZIP_ER_READ);
      auto* out = static_cast<zip_stat_t*>(data);
      zip_library().stat_init(out);
      out->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      out->size = static_cast<zip_uint64_t>(st.st_size);
      out->mtime = st.st_mtime;
      return sizeof(*out);
    }
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;  // an empty file is no archive
    case ZIP_SOURCE_BEGIN_WRITE:
      file.out = std::make_unique<FileReplacement>(file.path);
      file.unwritten.clear();
      file.unwritten.reserve(kWriteStep);
      file.write_size = file.write_at = 0;
      return file.out->ok() ? 0 : file.fail(ZIP_ER_TMPOPEN);
    case ZIP_SOURCE_WRITE:
      return file.write(data, length);
    case ZIP_SOURCE_SEEK_WRITE:
      // The held bytes belong at the offset before the move, so they must be written before lseek
      // shifts the descriptor.
      if (!file.flush()) return file.fail(ZIP_ER_WRITE);
      return seek(file, file.out->fd(), file.write_size, file.write_at, data, length);
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(file.write_at);
    case ZIP_SOURCE_COMMIT_WRITE: {
      const bool ok = file.flush() && file.out->commit();
      // Dropping the replacement may change errno, so the value left by the failed step is kept
      // for fail().
      const int why = errno;
      file.out.reset();
      // Swapping with an empty vector releases the 256 KiB, which clear() would keep reserved.
      std::vector<std::uint8_t>().swap(file.unwritten);
      errno = why;
      return ok ? 0 : file.fail(ZIP_ER_WRITE);
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
      file.out.reset();
      std::vector<std::uint8_t>().swap(file.unwritten);
      return 0;
    case ZIP_SOURCE_REMOVE:
      // An archive that is already gone counts as removed.
      if (os::unlink(file.path.c_str()) != 0 && errno != ENOENT)
        return file.fail(ZIP_ER_REMOVE);
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_library().error_to_data(&file.error, data, length);
    case ZIP_SOURCE_FREE:
      // The descriptor is still open here if no CLOSE came after the OPEN, for example when fstat
      // failed.
      if (file.fd >= 0) os::close(file.fd);
      zip_library().error_fini(&file.error);
      delete &file;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return (file.writable ? ZIP_SOURCE_SUPPORTS_WRITABLE
                            : ZIP_SOURCE_SUPPORTS_SEEKABLE) |
             zip_library().source_make_command_bitmap(ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
      zip_library().error_set(&file.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

zip_t* zip_open_host(const std::string& host_path, int flags, zip_error_t* error,
                     int* io_error) {
  zip_library().error_init(error);
  auto* file = new ArchiveFile;
  file->path = host_path;
  file->io_error = io_error;
  file->writable = (flags & ZIP_RDONLY) == 0;
  zip_library().error_init(&file->error);
  zip_source_t* source = zip_library().source_function_create(archive_file, file, error);
  // Without a source no FREE command will ever come, so the state is released by hand.
  if (source == nullptr) {
    zip_library().error_fini(&file->error);
    delete file;
    return nullptr;
  }
  zip_t* zip = zip_library().open_from_source(source, flags, error);
  // A failed open leaves the source with the caller. Freeing it sends FREE to archive_file, which
  // deletes the state, so deleting `file` here as well would free it twice.
  if (zip == nullptr) zip_library().source_free(source);
  return zip;
}

}  // namespace kelvarn
