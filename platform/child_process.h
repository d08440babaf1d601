#pragma once
// Outside programs, started directly (fork and exec, never through a shell)
// and waited for.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn {

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is looked up along PATH
  std::string directory;          // host directory to run in; "" keeps the door's
  int stdin_fd = -1;              // -1: the door's own
  int stdout_fd = -1;             // -1: the door's own
  // Receives what the program writes on its standard error; empty: the door's own.
  std::function<void(std::string_view text)> on_stderr;
};

struct ChildResult {
  int dos_error = 0;  // not started: the DOS code why (2 program or 3 directory missing)
  int exit_code = 0;  // its exit code; 128 + N when signal N ended it
};

// Runs the program to its end. The child gets no descriptor of the door's
// other than the three standard ones, and default signal dispositions.
ChildResult run_child(const ChildSpec& child);

}  // namespace kelvarn
