#include "tests/common/door_process.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace kelvarn::testing {

namespace {

std::string door_program() {
  return std::string(KELVARN_BUILD_DIR) + "/kelvarn";
}

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Appends what is waiting on fd; false once the fd is at its end (or, for the
// pty master, has no slave open at the moment, which is not an error here).
bool drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A new pseudo-terminal: its master, and the name of its slave.
int new_pty(std::string& slave_name) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slave_name = ptsname(master);
  return master;
}

}  // namespace

std::string faketime_library() {
  glob_t found{};
  std::string path;
  if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0 ||
      glob("/usr/lib/faketime/libfaketime.so.1", 0, nullptr, &found) == 0) {
    path = found.gl_pathv[0];
  }
  globfree(&found);
  return path;
}

DoorProcess::DoorProcess(const TempHub& hub, const DoorOptions& options) {
  std::string slave_name;
  if (options.line) {
    master_ = new_pty(slave_name);
    // The line starts raw, as a modem line would, so what the door sends
    // arrives byte for byte even before the door takes the line over.
    int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    close(slave);
    set_nonblocking(master_);
  }
  std::string keyboard_name;
  if (options.keyboard) {
    keyboard_ = new_pty(keyboard_name);
  }
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }

  ChildLaunch launch;
  const std::string preload = options.clock.empty() ? "" : faketime_library();
  if (!options.clock.empty() && preload.empty()) {
    throw std::runtime_error("libfaketime not found");
  }
  launch.argv.push_back(door_program());
  launch.argv.insert(launch.argv.end(), options.args.begin(), options.args.end());
  launch.directory = hub.path("PCB");
  const int in = keyboard_name.empty()
                     ? open("/dev/null", O_RDONLY | O_CLOEXEC)
                     : open(keyboard_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  launch.stdin_fd = in;
  launch.stdout_fd = out[1];
  launch.stderr_fd = err[1];
  launch.environment = {
      {"KELVARN_DRIVES", hub.drives()},
      {"TZ", "UTC"},
      {"KELVARN_COM2", std::nullopt},
      {"ZEVDEBUG", std::nullopt},
      {"KELVARN_COM1", options.line ? std::optional(slave_name) : std::nullopt}};
  if (options.own_session && options.line) {
    launch.controlling_terminal = slave_name;
  } else {
    launch.own_process_group = true;
  }
  if (!options.clock.empty()) {
    launch.environment.push_back({"LD_PRELOAD", preload});
    launch.environment.push_back({"FAKETIME", "@" + options.clock});
  }
  for (const auto& [name, value] : options.env)
    launch.environment.push_back({name, value});
  const int error = door_.start(launch);
  close(in);
  close(out[1]);
  close(err[1]);
  stdout_ = out[0];
  stderr_ = err[0];
  if (error != 0)
    throw std::runtime_error("cannot start the door: DOS error " + std::to_string(error));
  set_nonblocking(stdout_);
  set_nonblocking(stderr_);
}

DoorProcess::~DoorProcess() {
  door_.kill(SIGKILL);
  door_.wait();
  for (int fd : {master_, keyboard_, stdout_, stderr_}) {
    if (fd >= 0) close(fd);
  }
}

void DoorProcess::pump(int timeout_ms) {
  pollfd fds[3] = {{master_, POLLIN, 0}, {stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
  poll(fds, 3, timeout_ms);
  // A pty master without an open slave polls as hung up at once; sleep
  // instead of spinning until the door opens the line or data arrives.
  bool data = false;
  for (const auto& fd : fds) data = data || (fd.revents & POLLIN) != 0;
  if (!data) usleep(static_cast<useconds_t>(timeout_ms) * 1000);
  if (master_ >= 0) drain(master_, caller_);
  if (stdout_ >= 0 && !drain(stdout_, console_)) {
    close(stdout_);
    stdout_ = -1;
  }
  if (stderr_ >= 0 && !drain(stderr_, errors_)) {
    close(stderr_);
    stderr_ = -1;
  }
}

bool DoorProcess::wait_for_caller_text(std::string_view text, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  while (caller_.find(text) == std::string::npos) {
    if (now_ms() > deadline) return false;
    pump(20);
  }
  return true;
}

void DoorProcess::send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else {
      pump(20);
    }
  }
}

void DoorProcess::signal(int sig) {
  if (!door_.ended()) kill(door_.pid(), sig);
}

void DoorProcess::type_locally(std::string_view bytes) {
  if (keyboard_ >= 0 && write(keyboard_, bytes.data(), bytes.size()) < 0) {
    throw std::runtime_error("the local keyboard is closed");
  }
}

void DoorProcess::hang_up() {
  if (master_ < 0) return;
  drain(master_, caller_);
  close(master_);
  master_ = -1;
}

int DoorProcess::wait(int timeout_ms, std::string_view hang_up_on) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (door_.ended()) break;
    if (now_ms() > deadline) {
      door_.kill(SIGKILL);
      door_.wait();
      return -1;
    }
    pump(20);
    if (!hang_up_on.empty() && caller_.find(hang_up_on) != std::string::npos) hang_up();
  }
  // Collect what is still in the pipes; a child program left behind by the
  // door could keep them open, so the wait is bounded.
  for (int i = 0; i < 50 && (stdout_ >= 0 || stderr_ >= 0); ++i) pump(20);
  if (master_ >= 0) drain(master_, caller_);
  return door_.exit_code();
}

DoorResult run_door(const TempHub& hub, const DoorOptions& options,
                    std::string_view hang_up_on) {
  DoorProcess door(hub, options);
  int code = door.wait(60000, hang_up_on);
  return {code, door.caller_received(), door.local_console()};
}

}  // namespace kelvarn::testing
