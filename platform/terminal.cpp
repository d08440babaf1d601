/*
 * Switches terminals to raw mode and back, waits on descriptors with poll, and moves bytes with
 * three outcomes: a positive count, 0 for nothing moved now, -1 for gone or failed. Reads and
 * writes get their outcome from transfer_result, which looks at errno right after the call.
 * fd_write_all repeats fd_write_some until the data is out, and fd_look is fd_wait for a single
 * entry. The settings that terminal_raw_begin returns are what terminal_restore needs later.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/os.h"

namespace kelvarn {

bool terminal_is_tty(int fd) {
  return fd >= 0 && os::isatty(fd) == 1;
}

bool fd_same_file(int a, int b) {
  struct stat sa, sb;
  if (a < 0 || b < 0 || os::fstat(a, &sa) != 0 || os::fstat(b, &sb) != 0) return false;
  // Character devices are compared by the device they stand for, not by directory entry, so two
  // nodes with the same device number count as one terminal.
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TerminalSaved terminal_raw_begin(int fd) {
  TerminalSaved saved;
  if (fd < 0 || os::tcgetattr(fd, &saved.settings) != 0) return saved;
  saved.valid = true;
  termios raw = saved.settings;
  raw.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  os::tcsetattr(fd, TCSANOW, &raw);
  return saved;
}

void terminal_restore(int fd, const TerminalSaved& saved) {
  if (fd >= 0 && saved.valid) os::tcsetattr(fd, TCSANOW, &saved.settings);
}

std::optional<int> modem_lines_get(int fd) {
  int lines = 0;
  if (fd < 0 || os::ioctl(fd, TIOCMGET, &lines) != 0) return std::nullopt;
  return lines;
}

bool modem_lines_set(int fd, int lines, bool on) {
  return fd >= 0 && os::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines) == 0;
}

bool fd_set_nonblocking(int fd, bool on) {
  int flags = os::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  bool was = (flags & O_NONBLOCK) != 0;
  // The flags are written only when the state has to change, and the other flags are kept.
  if (was != on) os::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
  return was;
}

void fd_wait(FdWait* waits, std::size_t count, int timeout_ms) {
  pollfd fds[8];
  std::size_t used = 0;
  for (std::size_t i = 0; i < count && used < 8; ++i) {
    waits[i].ready = FdReady{};
    if (waits[i].fd < 0) continue;
    fds[used].fd = waits[i].fd;
    fds[used].events = POLLIN | POLLRDHUP | (waits[i].want_write ? POLLOUT : 0);
    fds[used].revents = 0;
    ++used;
  }
  if (used == 0) {
    // With nothing to watch, the call still sleeps its timeout, so a loop around it keeps its pace
    // instead of spinning.
    if (timeout_ms > 0) os::poll(nullptr, 0, timeout_ms);
    return;
  }
  // poll takes a negative timeout as a wait without end, hence the clamp to 0.
  if (os::poll(fds, used, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return;
  std::size_t k = 0;
  // k counts polled entries only, so this loop must skip the same ones as the first: with
  // descriptors -1, 5 and 7, entry 1 reads slot 0 and entry 2 reads slot 1.
  for (std::size_t i = 0; i < count && k < used; ++i) {
    if (waits[i].fd < 0) continue;
    short r = fds[k++].revents;
    waits[i].ready.readable = (r & POLLIN) != 0;
    waits[i].ready.writable = (r & POLLOUT) != 0;
    waits[i].ready.hung_up = (r & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
  }
}

FdReady fd_look(int fd, bool want_write, int timeout_ms) {
  FdWait w{fd, want_write, {}};
  fd_wait(&w, 1, timeout_ms);
  return w.ready;
}

FdReady fd_wait_room(int fd, int timeout_ms) {
  FdReady ready;
  pollfd p{fd, POLLOUT, 0};
  if (fd < 0 || os::poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return ready;
  ready.writable = (p.revents & POLLOUT) != 0;
  ready.hung_up = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return ready;
}

long fd_bytes_waiting(int fd) {
  int count = 0;
  if (fd < 0 || os::ioctl(fd, FIONREAD, &count) != 0) return -1;
  return count;
}

static long transfer_result(long n) {
  if (n > 0) return n;
  if (n == 0) return -1;  // end of file: the other end closed
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

long fd_read_some(int fd, unsigned char* buf, std::size_t size) {
  // A read of no bytes returns 0, which transfer_result would take for end of file.
  if (size == 0) return 0;
  return transfer_result(os::line_read(fd, buf, size));
}

PipeSignal fd_pipe_signal(int fd) {
  struct stat st;
  // Blocking the signal works for whatever kind of descriptor this is, so it is the answer when
  // fstat cannot tell.
  if (fd < 0 || os::fstat(fd, &st) != 0) return PipeSignal::blocked;
  if (S_ISCHR(st.st_mode) || S_ISREG(st.st_mode)) return PipeSignal::never;
  return S_ISSOCK(st.st_mode) ? PipeSignal::socket : PipeSignal::blocked;
}

namespace {

// A write with SIGPIPE blocked, and taken back when this write raised it.
long write_blocking_pipe_signal(int fd, const unsigned char* buf, std::size_t size) {
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  long n = os::line_write(fd, buf, size);
  int err = errno;
  // The pending signal is collected while still blocked, as restoring the mask would otherwise
  // deliver it. If SIGPIPE was blocked before the call, it is left pending. The zero timeout keeps
  // this from waiting.
  if (n < 0 && err == EPIPE && !sigismember(&before, SIGPIPE)) {
    timespec none{};
    sigtimedwait(&pipe_signal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // The signal calls may have changed errno, and transfer_result still has to see the write's own.
  errno = err;
  return n;
}

}  // namespace

long fd_write_some(int fd, const unsigned char* buf, std::size_t size,
                   PipeSignal pipe_signal) {
  if (size == 0) return 0;
  long n = pipe_signal == PipeSignal::never ? os::line_write(fd, buf, size)
           : pipe_signal == PipeSignal::socket
               ? os::line_send(fd, buf, size, MSG_NOSIGNAL)
               : write_blocking_pipe_signal(fd, buf, size);
  // Unlike a read, a write that moves nothing is no end of file, so it must not reach
  // transfer_result.
  if (n == 0) return 0;
  return transfer_result(n);
}

bool fd_write_all(int fd, std::string_view data, PipeSignal pipe_signal) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t left = data.size();
  while (left > 0) {
    long n = fd_write_some(fd, p, left, pipe_signal);
    if (n < 0) return false;
    if (n == 0) {
      fd_look(fd, true, 100);
      continue;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace kelvarn
