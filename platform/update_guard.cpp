#include "platform/update_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos_path.h"
#include "platform/idle.h"
#include "platform/os.h"
#include "platform/process_state.h"
#include "platform/run_claim.h"

namespace kelvarn {

namespace {

constexpr int kQuietTries = 50;  // idle slices, about half a second

struct GuardWaitState {
  std::function<void()> pause;
};

GuardWaitState& wait_state() {
  static GuardWaitState state;
  return state;
}

void pause_while_held() {
  if (wait_state().pause) {
    wait_state().pause();
  } else {
    idle_wait();
  }
}

}  // namespace

void set_update_guard_pause(std::function<void()> pause) {
  wait_state().pause = std::move(pause);
}

void reset_update_guard_pause() {
  wait_state() = GuardWaitState{};
}
KELVARN_PROCESS_STATE(update_guard_pause, reset_update_guard_pause);

UpdateGuard::UpdateGuard(std::string_view dos_name) {
  const HostName host = host_name(dos_name);
  if (host.error != 0 || host.device) return;
  // No sharing lock on this descriptor: it must not make the file look held.
  const int fd = os::open(host.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = kFirstClaimKey;  // the file's bytes; run claims lie past them
  int result;
  for (int tries = 1;; ++tries) {
    result = os::fcntl_lock(fd, F_OFD_SETLK, &lock);
    if (result == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) break;
    // Steps under the guard are short: only a longer hold is a wait to show.
    if (tries < kQuietTries) {
      idle_wait();
    } else {
      pause_while_held();
    }
  }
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
