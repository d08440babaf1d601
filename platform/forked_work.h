// Work done by a copy of the process (a fork without exec) while the process
// goes on. The copy starts with the process's memory as it was at the fork and
// uses it as it likes; it hands back one string of bytes and ends. It keeps
// nothing of the process's own: every descriptor but the one it answers on is
// closed (standard input and outputs lead nowhere), signals are at their
// defaults, and it dies with the process. A rule of the fault seam never fires
// in the copy. It runs at the process's own priority: the process often ends
// up waiting for its answer.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace kelvarn {

class ForkedWork {
 public:
  // Starts `work` in a copy; started() says whether one could be made.
  explicit ForkedWork(const std::function<std::string()>& work);
  // A copy still at work is killed.
  ~ForkedWork();
  ForkedWork(const ForkedWork&) = delete;
  ForkedWork& operator=(const ForkedWork&) = delete;

  bool started() const { return pid_ > 0; }

  // Waits for the copy to end: what its work gave, or nothing when it did not
  // end by giving it (killed, or no copy at all). Once only.
  std::optional<std::string> result();

 private:
  void reap();

  pid_t pid_ = -1;
  int answer_fd_ = -1;
};

}  // namespace kelvarn
