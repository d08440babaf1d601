#include "platform/forked_work.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault.h"
#include "platform/os.h"

namespace kelvarn {

namespace {

// The copy's own set-up, with raw calls: it is no longer the process the
// system table and its fault seam stand for.
int become_copy(int answer_fd, pid_t parent) {
  disarm_faults();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &plain, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) _exit(1);
  // Above the standard descriptors, which are given over below.
  if (answer_fd <= 2) answer_fd = ::fcntl(answer_fd, F_DUPFD_CLOEXEC, 3);
  if (answer_fd < 0) _exit(1);
  // The caller's line, locks and files stay the process's alone: a copy holding
  // them would keep a hang-up from the caller or a lock from other doors.
  if (answer_fd > 3) ::close_range(3, static_cast<unsigned>(answer_fd - 1), 0);
  ::close_range(static_cast<unsigned>(answer_fd + 1), ~0u, 0);
  // Nor the local screen: what the copy would say there is not the run's.
  const int nothing = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) {
    if (nothing >= 0 && nothing != fd) ::dup2(nothing, fd);
  }
  if (nothing > 2) ::close(nothing);
  return answer_fd;
}

void answer_all(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(1);
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

ForkedWork::ForkedWork(const std::function<std::string()>& work) {
  int fds[2];
  if (os::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t parent = ::getpid();
  pid_ = os::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    const int answer_fd = become_copy(fds[1], parent);
    std::string bytes;
    try {
      bytes = work();
    } catch (...) {
      _exit(1);
    }
    answer_all(answer_fd, bytes);
    _exit(0);
  }
  os::close(fds[1]);
  if (pid_ < 0) {
    os::close(fds[0]);
    return;
  }
  answer_fd_ = fds[0];
}

ForkedWork::~ForkedWork() {
  if (pid_ > 0) os::kill(pid_, SIGKILL);
  reap();
}

std::optional<std::string> ForkedWork::result() {
  if (pid_ <= 0) return std::nullopt;
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = os::line_read(answer_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  pid_t got;
  do got = os::waitpid(pid_, &status, 0);
  while (got < 0 && errno == EINTR);
  pid_ = -1;
  reap();
  if (got < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return bytes;
}

void ForkedWork::reap() {
  if (pid_ > 0) {
    int status;
    while (os::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (answer_fd_ >= 0) os::close(answer_fd_);
  answer_fd_ = -1;
}

}  // namespace kelvarn
