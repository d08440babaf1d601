#include "platform/run_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/os.h"

namespace kelvarn {

RunClaim::~RunClaim() {
  release();
}

void RunClaim::release() {
  if (fd_ >= 0) os::close(fd_);
  fd_ = -1;
}

int RunClaim::take_directory(std::string_view dos_dir) {
  if (fd_ >= 0) return 0;
  std::string name(dos_dir);
  // "C:\NET\WORK\" names the directory itself.
  while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  const HostName host = host_name(name);
  if (host.error != 0) return host.error;
  const int fd = os::open(host.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return dos_error_for_path(errno, host.path);
  if (os::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    os::close(fd);
    // A file system without flock cannot keep doors apart; the run goes on.
    if (err != EWOULDBLOCK) return 0;
    return kDosSharingViolation;
  }
  // Removed between the open and the lock (by the one who held it then): a
  // directory made again under the name is another one.
  struct stat st;
  if (os::fstat(fd, &st) == 0 && st.st_nlink == 0) {
    os::close(fd);
    return kDosPathNotFound;
  }
  fd_ = fd;
  return 0;
}

int RunClaim::take_key(std::string_view dos_file, std::int64_t key) {
  if (fd_ >= 0) return 0;
  const HostName host = host_name(dos_file);
  if (host.error != 0) return host.error;
  const int fd = os::open(host.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return dos_error_for_path(errno, host.path);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = key;
  lock.l_len = 1;
  int result;
  do {
    result = os::fcntl_lock(fd, F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int err = errno;
    os::close(fd);
    if (err != EAGAIN && err != EACCES) return 0;  // no record locks here: no guard
    return kDosSharingViolation;
  }
  fd_ = fd;
  return 0;
}

}  // namespace kelvarn
