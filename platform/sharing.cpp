/*
 * Takes whole-file flock locks without waiting: a held descriptor keeps a shared one, and the
 * probe's exclusive request collides with it.
 */
#include "platform/sharing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/os.h"

namespace kelvarn {

int share_hold(int fd) {
  if (os::flock(fd, LOCK_SH | LOCK_NB) == 0) return 0;
  // A file system without flock support cannot share-check; the open stands.
  return errno == EWOULDBLOCK ? kDosSharingViolation : 0;
}

int share_probe(std::string_view dos_name) {
  HostName host = host_name(dos_name);
  if (host.error != 0) return host.error;
  int fd = os::open(host.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return dos_error_for_path(errno, host.path);
  int result = 0;
  // Only EWOULDBLOCK means that another handle is open; other flock failures leave the result at
  // 0. Devices are not lock-checked.
  if (!host.device && os::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    result = kDosSharingViolation;
  os::close(fd);
  return result;
}

}  // namespace kelvarn
