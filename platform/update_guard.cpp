#include "platform/update_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/os.h"

namespace kelvarn {

UpdateGuard::UpdateGuard(std::string_view dos_name) {
  const HostName host = host_name(dos_name);
  if (host.error != 0 || host.device) return;
  // No sharing lock on this descriptor: it must not make the file look held.
  const int fd = os::open(host.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int result;
  do {
    result = os::fcntl_lock(fd, F_OFD_SETLKW, &lock);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // A file system without record locks cannot guard; the step goes on as before.
    os::close(fd);
    return;
  }
  fd_ = fd;
}

UpdateGuard::~UpdateGuard() {
  if (fd_ >= 0) os::close(fd_);
}

}  // namespace kelvarn
