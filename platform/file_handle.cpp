#include "platform/file_handle.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/os.h"
#include "platform/sharing.h"

namespace kelvarn {

namespace {

// Opens the host file behind a DOS name and takes the sharing lock. A device
// opened for writing appends, so that printed copies accumulate.
int open_host(std::string_view dos_name, int flags, bool truncate) {
  HostName host = host_name(dos_name);
  if (host.error != 0) return -host.error;
  if (host.device && (flags & O_ACCMODE) != O_RDONLY) flags |= O_APPEND | O_CREAT;
  int fd = os::open(host.path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return -dos_error_for_path(errno, host.path);
  struct stat st;
  if (os::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    os::close(fd);
    return -kDosAccessDenied;
  }
  if (!host.device) {
    if (int error = share_hold(fd)) {
      os::close(fd);
      return -error;
    }
    // A create makes the name a file of its own. A file with other names too
    // (a packet the hold keeps under a second name) loses this name, so that
    // emptying it never reaches the others; where the name cannot go, the
    // create fails rather than empty them.
    if (truncate && S_ISREG(st.st_mode) && st.st_nlink > 1) {
      os::close(fd);
      if (os::unlink(host.path.c_str()) != 0)
        return -dos_error_for_path(errno, host.path);
      return open_host(dos_name, flags | O_EXCL, truncate);
    }
    // Truncate only once the lock is held: a refused create leaves the file
    // alone. An empty file (one just made, mostly) only takes the time a
    // truncation gives: truncating it would have ext4 write it out at its
    // close, and a work file written out costs several times as much to delete.
    if (truncate && S_ISREG(st.st_mode) && st.st_size == 0) {
      const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
      os::futimens(fd, times);  // a time that cannot be set is no reason to fail
    } else if (truncate && S_ISREG(st.st_mode) && os::ftruncate(fd, 0) != 0) {
      int error = dos_error_from_errno(errno);
      os::close(fd);
      return -error;
    }
  }
  return fd;
}

}  // namespace

int file_open(std::string_view dos_name, int access) {
  static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if (access < kAccessRead || access > kAccessReadWrite) return -kDosInvalidFunction;
  return open_host(dos_name, kFlags[access], false);
}

int file_create(std::string_view dos_name) {
  return open_host(dos_name, O_RDWR | O_CREAT, true);
}

int file_open_or_create(std::string_view dos_name) {
  return open_host(dos_name, O_RDWR | O_CREAT, false);
}

long file_read(int handle, void* dest, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = os::read(handle, static_cast<char*>(dest) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done > 0) break;
      return -dos_error_from_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

long file_write(int handle, const void* src, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = os::write(handle, static_cast<const char*>(src) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done > 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return -dos_error_from_errno(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

int64_t file_seek(int handle, int64_t offset, int method) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (method < kSeekStart || method > kSeekEnd) return -kDosInvalidFunction;
  off_t position = os::lseek(handle, static_cast<off_t>(offset), kWhence[method]);
  if (position < 0) return -dos_error_from_errno(errno);
  return position;
}

int file_truncate(int handle, int64_t size) {
  if (os::ftruncate(handle, static_cast<off_t>(size)) != 0)
    return -dos_error_from_errno(errno);
  return 0;
}

int file_close(int handle) {
  if (os::close(handle) != 0 && errno != EINTR) return -dos_error_from_errno(errno);
  return 0;
}

int file_delete(std::string_view dos_name) {
  HostName host = host_name(dos_name);
  if (host.error != 0) return -host.error;
  // Only files: never a directory or a device node.
  struct stat st;
  if (host.device || (os::lstat(host.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
                      !S_ISLNK(st.st_mode)))
    return -kDosAccessDenied;
  if (os::unlink(host.path.c_str()) != 0) return -dos_error_for_path(errno, host.path);
  return 0;
}

int file_link(std::string_view from, std::string_view to) {
  const HostName source = host_name(from);
  const HostName target = host_name(to);
  if (source.error != 0) return -source.error;
  if (target.error != 0) return -target.error;
  struct stat st;
  if (source.device || target.device || os::lstat(source.path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || st.st_nlink != 1)
    return -kDosAccessDenied;
  if (os::link(source.path.c_str(), target.path.c_str()) == 0) return 0;
  return -dos_error_for_path(errno, target.path);
}

int file_rename(std::string_view from, std::string_view to) {
  return host_rename(host_name(from), host_name(to));
}

int host_rename(const HostName& source, const HostName& target) {
  if (source.error != 0) return -source.error;
  if (target.error != 0) return -target.error;
  if (source.device || target.device) return -kDosAccessDenied;
  if (os::rename(source.path.c_str(), target.path.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  int err = errno;
  if (err == EINVAL) {
    // The file system cannot refuse a replace itself.
    struct stat st;
    if (os::lstat(target.path.c_str(), &st) == 0) return -kDosAccessDenied;
    if (os::rename(source.path.c_str(), target.path.c_str(), 0) == 0) return 0;
    err = errno;
  }
  if (err == EEXIST) return -kDosAccessDenied;
  if (err == ENOENT) {
    // Missing source is 2 (or 3); a missing target directory is 3.
    struct stat st;
    if (os::lstat(source.path.c_str(), &st) != 0)
      return -dos_error_for_path(err, source.path);
    return -kDosPathNotFound;
  }
  return -dos_error_from_errno(err);
}

int directory_make(std::string_view dos_name) {
  HostName host = host_name(dos_name);
  if (host.error != 0) return -host.error;
  if (host.device) return -kDosAccessDenied;
  if (os::mkdir(host.path.c_str(), 0777) != 0) {
    return errno == EEXIST ? -kDosAccessDenied : -dos_error_for_path(errno, host.path);
  }
  return 0;
}

int directory_remove(std::string_view dos_name) {
  HostName host = host_name(dos_name);
  if (host.error != 0) return -host.error;
  if (host.device) return -kDosAccessDenied;
  if (os::rmdir(host.path.c_str()) != 0) {
    return errno == ENOTEMPTY || errno == EEXIST ? -kDosAccessDenied
                                                 : -dos_error_for_path(errno, host.path);
  }
  return 0;
}

}  // namespace kelvarn
