// Work on a thread of its own beside the main line: a packet unpacked while
// another is sent. The work may call the system table (os.h), but nothing the
// main line uses meanwhile (the screen, the caller log, the run's records).
// The fault seam counts its calls in an order of their own (fault.h), so a
// sweep over the Nth call stays exact.
#pragma once

#include <functional>
#include <thread>

namespace kelvarn {

class BackgroundWork {
 public:
  // Starts `work`; when no thread can be had, runs it here and now.
  explicit BackgroundWork(std::function<void()> work);
  // Waits for the work to end.
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // Returns once the work has ended.
  void wait();

 private:
  std::function<void()> work_;
  std::thread thread_;
};

}  // namespace kelvarn
