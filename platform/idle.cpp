/*
 * Waits one turn through the installed waiter, or by nanosleep when there is none.
 */
#include "platform/idle.h"

#include <time.h>

#include <utility>

#include "platform/process_state.h"

namespace kelvarn {

namespace {

struct IdleState {
  std::function<void()> waiter;
};

IdleState& state() {
  static IdleState s;
  return s;
}

}  // namespace

void idle_wait() {
  if (state().waiter) {
    state().waiter();
    return;
  }
  // 10 ms becomes 10,000,000 ns, within tv_nsec's limit of one second; a signal may end it sooner.
  struct timespec slice = {0, kIdleSliceMs * 1000000L};
  nanosleep(&slice, nullptr);
}

void set_idle_waiter(std::function<void()> waiter) {
  state().waiter = std::move(waiter);
}

void reset_idle_waiter() {
  state().waiter = nullptr;
}
KELVARN_PROCESS_STATE(idle_waiter, reset_idle_waiter);

}  // namespace kelvarn
