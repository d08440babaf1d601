#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_error.h"
#include "platform/os.h"

extern char** environ;

namespace kelvarn {

namespace {

// What exec gets, made before the fork: the child may only make
// async-signal-safe calls.
struct ExecWords {
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;

  explicit ExecWords(const ChildLaunch& child) {
    for (const auto& word : child.argv) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      bool replaced = false;
      for (const auto& [name, value] : child.environment)
        replaced = replaced || (entry.size() > name.size() && entry[name.size()] == '=' &&
                                entry.substr(0, name.size()) == name);
      if (!replaced) environment.emplace_back(entry);
    }
    // The last setting of a name wins.
    const auto& set = child.environment;
    for (auto it = set.begin(); it != set.end(); ++it) {
      const bool later = std::any_of(
          it + 1, set.end(), [&](const auto& other) { return other.first == it->first; });
      if (it->second && !later) environment.push_back(it->first + "=" + *it->second);
    }
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
};

// Runs in the child between vfork and exec, in the parent's memory: raw system
// calls only, and nothing written but its own stack and errno. Every signal
// is blocked until a handler of the parent could no longer run here.
[[noreturn]] void exec_child(const ChildLaunch& child, ExecWords& words, int report) {
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action;
    if (sigaction(sig, nullptr, &action) != 0) continue;
    if (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)
      signal(sig, SIG_DFL);
  }
  for (int sig :
       {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTOU, SIGTTIN})
    signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int step_error = 0;
  if (!child.controlling_terminal.empty()) {
    // The first terminal a session leader opens becomes its controlling one.
    const int tty = setsid() < 0 ? -1 : open(child.controlling_terminal.c_str(), O_RDWR);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) step_error = errno;
    if (tty >= 0) close(tty);
  } else if (child.own_process_group) {
    setpgid(0, 0);
  }
  if (step_error == 0 && !child.directory.empty() && chdir(child.directory.c_str()) != 0)
    step_error = ENOTDIR;
  const int into[3] = {child.stdin_fd, child.stdout_fd, child.stderr_fd};
  for (int fd = 0; fd < 3 && step_error == 0; ++fd)
    if (into[fd] >= 0 && dup2(into[fd], fd) < 0) step_error = errno;
  if (step_error == 0) {
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execvpe(words.argv[0], words.argv.data(), words.envp.data());
    step_error = errno;
  }
  int code = step_error;
  (void)!write(report, &code, sizeof code);
  _exit(127);
}

// The DOS code of a child that could not start, from its errno.
int start_error(int code) {
  const int error = code == ENOTDIR ? kDosPathNotFound : dos_error_from_errno(code);
  return error == 0 ? kDosFileNotFound : error;
}

int start_child(const ChildLaunch& launch, pid_t& pid) {
  if (launch.argv.empty()) return kDosFileNotFound;
  ExecWords words(launch);
  int report[2];  // the child's reason when it could not exec
  if (os::pipe2(report, O_CLOEXEC) != 0) return kDosOutOfMemory;
  // vfork: a copy of this process's page tables, which exec throws away at
  // once, costs a large caller milliseconds.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pid = vfork();
  if (pid == 0) exec_child(launch, words, report[1]);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  os::close(report[1]);
  if (pid < 0) {
    os::close(report[0]);
    return kDosOutOfMemory;
  }
  int code = 0;
  ssize_t got;
  do got = os::line_read(report[0], &code, sizeof code);
  while (got < 0 && errno == EINTR);
  os::close(report[0]);
  if (got != static_cast<ssize_t>(sizeof code)) return 0;
  int status;
  while (os::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
  return start_error(code);
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (ended_) return;
  kill(SIGKILL);
  wait();
}

int ChildProcess::start(const ChildLaunch& launch) {
  if (!ended_) return kDosAccessDenied;
  pid_t pid = -1;
  if (int error = start_child(launch, pid)) return error;
  pid_ = pid;
  group_ = launch.own_process_group || !launch.controlling_terminal.empty();
  ended_ = false;
  exit_code_ = 0;
  return 0;
}

void ChildProcess::take_status(int status) {
  ended_ = true;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::ended() {
  int status = 0;
  if (!ended_ && os::waitpid(pid_, &status, WNOHANG) == pid_) take_status(status);
  return ended_;
}

int ChildProcess::wait() {
  if (ended_) return exit_code_;
  int status = 0;
  pid_t waited;
  do waited = os::waitpid(pid_, &status, 0);
  while (waited < 0 && errno == EINTR);
  if (waited == pid_) {
    take_status(status);
  } else {
    ended_ = true;
    exit_code_ = 255;  // its end went unseen: no success to report
  }
  return exit_code_;
}

void ChildProcess::kill(int signal) {
  if (!ended_) os::kill(group_ ? -pid_ : pid_, signal);
}

ChildResult run_child(const ChildLaunch& child) {
  ChildResult result;
  ChildLaunch launch = child;
  int err[2] = {-1, -1};
  if (child.on_stderr) {
    if (os::pipe2(err, O_CLOEXEC) != 0) {
      result.dos_error = kDosOutOfMemory;
      return result;
    }
    launch.stderr_fd = err[1];
  }
  ChildProcess process;
  result.dos_error = process.start(launch);
  if (err[1] >= 0) os::close(err[1]);
  if (err[0] >= 0) {
    char buf[4096];
    for (ssize_t n; result.dos_error == 0;) {
      n = os::line_read(err[0], buf, sizeof buf);
      if (n > 0) {
        child.on_stderr(std::string_view(buf, static_cast<size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    os::close(err[0]);
  }
  if (result.dos_error == 0) result.exit_code = process.wait();
  return result;
}

}  // namespace kelvarn
