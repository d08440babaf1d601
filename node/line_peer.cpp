#include "node/line_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/child_process.h"
#include "platform/os.h"
#include "platform/terminal.h"

namespace kelvarn {

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
          .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Writes what the descriptor takes now; drops the written part from `pending`.
// False when the descriptor is gone.
bool flush_some(int fd, std::string& pending) {
  ssize_t n = os::line_write(fd, pending.data(), pending.size());
  if (n > 0) pending.erase(0, static_cast<size_t>(n));
  return n >= 0 || errno == EAGAIN || errno == EINTR;
}

}  // namespace

LinePeer::LinePeer(int line_fd, LinePrograms programs)
    : fd_(line_fd), programs_(std::move(programs)) {
  fd_set_nonblocking(fd_, true);
}

bool LinePeer::read_some(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (os::poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[4096];
  ssize_t n = os::line_read(fd_, buf, sizeof buf);
  if (n > 0) {
    hung_up_ = false;
    text_.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  // EIO or POLLHUP: no slave is open, the door has hung up (or not opened it yet).
  hung_up_ = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return false;
}

size_t LinePeer::find_header(size_t from) const {
  for (size_t i = text_.find("*\x18", from); i != std::string::npos;
       i = text_.find("*\x18", i + 1)) {
    if (i + 2 < text_.size()) {
      char type = text_[i + 2];
      if (type == 'A' || type == 'B' || type == 'C') {
        while (i > 0 && text_[i - 1] == '*') --i;
        return i;
      }
    }
  }
  return std::string::npos;
}

bool LinePeer::wait_for_text(const std::string& wanted, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (text_.find(wanted) == std::string::npos) {
    if (remaining_ms(deadline) == 0) return false;
    read_some(remaining_ms(deadline));
  }
  return true;
}

void LinePeer::drain(int quiet_ms, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (remaining_ms(deadline) > 0 && read_some(quiet_ms)) {
  }
}

void LinePeer::write_text(const std::string& bytes) {
  std::string pending = bytes;
  while (!pending.empty()) {
    pollfd p{fd_, POLLOUT, 0};
    if (os::poll(&p, 1, 5000) <= 0 || !flush_some(fd_, pending)) return;
  }
}

std::string LinePeer::take_text() {
  std::string taken;
  taken.swap(text_);
  scanned_ = 0;
  return taken;
}

bool LinePeer::send_files(const std::vector<std::string>& paths, int timeout_ms) {
  std::vector<std::string> argv{programs_.sz, "-q"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  return transfer(argv, "", timeout_ms);
}

bool LinePeer::receive_files(const std::string& dir, int timeout_ms) {
  return transfer({programs_.rz, "-q", "-y", "-u"}, dir, timeout_ms);
}

bool LinePeer::transfer(const std::vector<std::string>& argv, const std::string& dir,
                        int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  transfer_log_.clear();
  size_t header;
  while ((header = find_header(scanned_)) == std::string::npos) {
    scanned_ = text_.size() > 2 ? text_.size() - 2 : 0;
    if (remaining_ms(deadline) == 0) {
      transfer_log_ = "no ZMODEM header from the door";
      return false;
    }
    read_some(remaining_ms(deadline));
  }
  // sz greets the receiving program with "rz\r" before its first header; that
  // belongs to the transfer, not to the text on the line.
  static constexpr std::string_view kGreeting = "rz\r";
  if (header >= kGreeting.size() &&
      std::string_view(text_).substr(header - kGreeting.size(), kGreeting.size()) ==
          kGreeting) {
    header -= kGreeting.size();
  }
  std::string to_child = text_.substr(header);
  text_.resize(header);
  scanned_ = header;

  int in[2], out[2], err[2];
  if (os::pipe2(in, O_CLOEXEC) != 0) return false;
  if (os::pipe2(out, O_CLOEXEC) != 0) {
    for (int fd : in) os::close(fd);
    return false;
  }
  if (os::pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) os::close(fd);
    return false;
  }
  signal(SIGPIPE, SIG_IGN);
  ChildSpec spec;
  spec.argv = argv;
  spec.directory = dir;
  spec.stdin_fd = in[0];
  spec.stdout_fd = out[1];
  spec.stderr_fd = err[1];
  ChildProcess child;
  const int start_error = child.start(spec);
  os::close(in[0]);
  os::close(out[1]);
  os::close(err[1]);
  int child_in = in[1], child_out = out[0], child_err = err[0];
  if (start_error != 0) {
    for (int fd : {child_in, child_out, child_err}) os::close(fd);
    transfer_log_ = "cannot run " + argv[0];
    return false;
  }
  for (int fd : {child_in, child_out, child_err}) fd_set_nonblocking(fd, true);

  std::string to_master;
  // The door's lrzsz flushes its terminal as it ends, which can throw away its
  // closing "OO"; a receiver that has said ZFIN and hears nothing more is given
  // the "OO" here, as a line that lost it would eventually let it finish.
  std::string sent_tail;
  bool fin_sent = false;
  // A sender's "OO" after ZFIN ends its session: what the door writes next is
  // line text (its prompt, say), and lrzsz must not read it before it exits.
  bool session_over = false;
  auto quiet_since = Clock::now();
  bool exited = false;
  while (child_out >= 0 || child_err >= 0 || !to_master.empty()) {
    if (remaining_ms(deadline) == 0) break;
    pollfd p[4] = {
        {fd_, static_cast<short>(POLLIN | (to_master.empty() ? 0 : POLLOUT)), 0},
        {child_in, POLLOUT, 0},
        {child_out, POLLIN, 0},
        {child_err, POLLIN, 0}};
    if (to_child.empty() || child_in < 0) p[1].fd = -1;
    if (os::poll(p, 4, 50) < 0 && errno != EINTR) break;
    char buf[8192];
    if (p[0].revents & POLLIN) {
      ssize_t n = os::line_read(fd_, buf, sizeof buf);
      if (n > 0) {
        to_child.append(buf, static_cast<size_t>(n));
        quiet_since = Clock::now();
      }
    }
    if (fin_sent && Clock::now() - quiet_since > std::chrono::milliseconds(1000)) {
      to_child += "OO";
      quiet_since = Clock::now();
    }
    if (p[0].revents & (POLLHUP | POLLERR) && !(p[0].revents & POLLIN)) {
      // The door hung up: let lrzsz see the end of its input and give up.
      hung_up_ = true;
      to_master.clear();
      if (child_in >= 0) os::close(child_in), child_in = -1;
    }
    if (!to_master.empty() && (p[0].revents & POLLOUT)) flush_some(fd_, to_master);
    if (child_in >= 0 && !to_child.empty() && !exited && !session_over) {
      if (!flush_some(child_in, to_child)) os::close(child_in), child_in = -1;
    }
    if (child_out >= 0 && (p[2].revents & (POLLIN | POLLHUP))) {
      ssize_t n = os::line_read(child_out, buf, sizeof buf);
      if (n > 0) {
        to_master.append(buf, static_cast<size_t>(n));
        sent_tail.append(buf, static_cast<size_t>(n));
        const size_t fin = sent_tail.find(
            "\x18"
            "B08");
        if (fin != std::string::npos) fin_sent = true;
        if (fin_sent && sent_tail.find("OO", fin == std::string::npos ? 0 : fin) !=
                            std::string::npos) {
          session_over = true;
        }
        if (sent_tail.size() > 8) sent_tail.erase(0, sent_tail.size() - 8);
        quiet_since = Clock::now();
      }
      if (n == 0) os::close(child_out), child_out = -1;
    }
    if (child_err >= 0 && (p[3].revents & (POLLIN | POLLHUP))) {
      ssize_t n = os::line_read(child_err, buf, sizeof buf);
      if (n > 0) transfer_log_.append(buf, static_cast<size_t>(n));
      if (n == 0) os::close(child_err), child_err = -1;
    }
    if (!exited && child.ended()) exited = true;
  }
  for (int fd : {child_in, child_out, child_err})
    if (fd >= 0) os::close(fd);
  if (!exited) {
    // lrzsz closes its output just before it ends; only a deadline kills it.
    bool late = remaining_ms(deadline) == 0;
    if (late) child.kill(SIGKILL);
    child.wait();
    if (late) {
      transfer_log_ += "\n[timed out]";
      return false;
    }
  }
  // What the door wrote after the transfer (and lrzsz never read) is line text.
  text_ += to_child;
  return child.exit_code() == 0;
}

}  // namespace kelvarn
