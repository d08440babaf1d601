#include "platform/background_work.h"

#include <system_error>
#include <utility>

#include "platform/fault.h"

namespace kelvarn {

BackgroundWork::BackgroundWork(std::function<void()> work) : work_(std::move(work)) {
  fault_background_started();
  try {
    thread_ = std::thread([this] {
      fault_background_thread();
      work_();
      fault_background_ended();
    });
  } catch (const std::system_error&) {
    fault_background_ended();
    work_();
  }
}

BackgroundWork::~BackgroundWork() {
  wait();
}

void BackgroundWork::wait() {
  // A fatal end on the work's own thread leaves through the process's exit,
  // which destroys this: that thread cannot wait for itself.
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

}  // namespace kelvarn
