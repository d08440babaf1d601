#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/os.h"

namespace kelvarn {

namespace {

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const ChildSpec& child, char* const* argv, int err_write,
                             int report) {
  for (int sig :
       {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTOU, SIGTTIN})
    signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int step_error = 0;
  if (!child.directory.empty() && chdir(child.directory.c_str()) != 0)
    step_error = ENOTDIR;
  if (step_error == 0 && child.stdin_fd >= 0 && dup2(child.stdin_fd, 0) < 0)
    step_error = errno;
  if (step_error == 0 && child.stdout_fd >= 0 && dup2(child.stdout_fd, 1) < 0)
    step_error = errno;
  if (step_error == 0 && err_write >= 0 && dup2(err_write, 2) < 0) step_error = errno;
  if (step_error == 0) {
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execvp(argv[0], argv);
    step_error = errno;
  }
  int code = step_error;
  (void)!write(report, &code, sizeof code);
  _exit(127);
}

}  // namespace

ChildResult run_child(const ChildSpec& child) {
  ChildResult result;
  if (child.argv.empty()) {
    result.dos_error = kDosFileNotFound;
    return result;
  }
  std::vector<char*> argv;
  for (const auto& word : child.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  int report[2];  // the child's reason when it could not exec
  int err[2] = {-1, -1};
  if (os::pipe2(report, O_CLOEXEC) != 0) {
    result.dos_error = kDosOutOfMemory;
    return result;
  }
  if (child.on_stderr && os::pipe2(err, O_CLOEXEC) != 0) {
    os::close(report[0]), os::close(report[1]);
    result.dos_error = kDosOutOfMemory;
    return result;
  }
  pid_t pid = os::fork();
  if (pid == 0) exec_child(child, argv.data(), err[1], report[1]);
  os::close(report[1]);
  if (err[1] >= 0) os::close(err[1]);
  if (pid < 0) {
    os::close(report[0]);
    if (err[0] >= 0) os::close(err[0]);
    result.dos_error = kDosOutOfMemory;
    return result;
  }
  if (err[0] >= 0) {
    char buf[4096];
    for (;;) {
      ssize_t n = os::line_read(err[0], buf, sizeof buf);
      if (n > 0) {
        child.on_stderr(std::string_view(buf, static_cast<size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    os::close(err[0]);
  }
  int code = 0;
  ssize_t got;
  do got = os::line_read(report[0], &code, sizeof code);
  while (got < 0 && errno == EINTR);
  os::close(report[0]);
  int status = 0;
  pid_t waited;
  do waited = os::waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof code)) {
    result.dos_error = code == ENOTDIR ? kDosPathNotFound : dos_error_from_errno(code);
    if (result.dos_error == 0) result.dos_error = kDosFileNotFound;
    return result;
  }
  if (waited < 0) {
    result.exit_code = 255;  // its end went unseen: no success to report
  } else {
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace kelvarn
