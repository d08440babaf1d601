/*
 * Holds one replaceable probe for the process and calls it before a shared file is opened, over
 * and over while it answers true.
 */
#include "netfiles/shared_file_wait.h"

#include <utility>

#include "platform/process_state.h"

namespace kelvarn {

namespace {

struct SharedFileWaitState {
  SharedFileProbe probe;
};

SharedFileWaitState& wait_state() {
  static SharedFileWaitState state;
  return state;
}

}  // namespace

void wait_for_shared_file(std::string_view name) {
  // Calling an empty std::function would throw, so this test must come first.
  if (!wait_state().probe) return;
  while (wait_state().probe(name)) {
  }
}

void set_shared_file_probe(SharedFileProbe probe) {
  wait_state().probe = std::move(probe);
}

void reset_shared_file_wait() {
  wait_state() = SharedFileWaitState{};
}
KELVARN_PROCESS_STATE(shared_file_wait, reset_shared_file_wait);

}  // namespace kelvarn
