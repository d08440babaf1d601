#pragma once
// Outside programs, started directly (vfork and exec, never through a shell):
// the one runner of the door, the tools and their tests. The child gets no
// descriptor other than the three standard ones, and default signal
// dispositions with nothing blocked.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvarn {

struct ChildLaunch {
  std::vector<std::string> argv;  // argv[0] is looked up along PATH
  std::string directory;          // host directory to run in; "" keeps ours
  int stdin_fd = -1;              // -1: our own
  int stdout_fd = -1;             // -1: our own
  int stderr_fd = -1;             // -1: our own (or on_stderr's pipe)
  // Variables set (or, without a value, removed) for the program on top of our
  // environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // In a process group of its own (so that kill() reaches its children too).
  bool own_process_group = false;
  // A terminal's name: the program leads a session of its own with that
  // terminal as its controlling one (and so a process group of its own).
  std::string controlling_terminal;
  // run_child only: receives what the program writes on its standard error.
  std::function<void(std::string_view text)> on_stderr;
};

// A started program, waited for by the time it is destroyed (killed first if
// it still runs).
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program: 0, or the DOS code why not (2 program or 3 directory
  // missing, 8 out of processes or descriptors).
  int start(const ChildLaunch& launch);

  // Whether it has ended, without waiting.
  bool ended();
  // Waits for its end: its exit code, 128 + N when signal N ended it, 255 when
  // its end went unseen.
  int wait();
  // Sends the signal (to its group when it has one of its own).
  void kill(int signal);

  int exit_code() const { return exit_code_; }
  pid_t pid() const { return pid_; }

 private:
  void take_status(int status);

  pid_t pid_ = -1;
  bool group_ = false;
  bool ended_ = true;
  int exit_code_ = 0;
};

struct ChildResult {
  int dos_error = 0;  // not started: the DOS code why (2 program or 3 directory missing)
  int exit_code = 0;  // its exit code; 128 + N when signal N ended it
};

// Runs the program to its end.
ChildResult run_child(const ChildLaunch& child);

}  // namespace kelvarn
