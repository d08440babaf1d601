/*
 * Holds the forked children at a pipe until the parent closes it, then counts those that exit with
 * 0.
 */
#include "tests/common/process_crowd.h"

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace kelvarn::testing {

int run_in_processes(int count, const std::function<void(int)>& body) {
  int start[2];
  if (pipe(start) != 0) return 0;
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      // Each child must drop its own copy of the write end, or its read would never see the end of
      // the pipe.
      close(start[1]);
      char go;
      // The parent closing its end starts everyone at once.
      (void)!read(start[0], &go, 1);
      body(i);
      // Skips the exit handlers and stream flushes inherited from the parent.
      _exit(0);
    }
    if (child > 0) children.push_back(child);
  }
  close(start[0]);
  close(start[1]);
  int succeeded = 0;
  for (const pid_t child : children) {
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0)
      ++succeeded;
  }
  return succeeded;
}

}  // namespace kelvarn::testing
