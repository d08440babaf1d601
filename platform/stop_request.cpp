#include "platform/stop_request.h"

#include <signal.h>

#include <utility>

#include "platform/process_state.h"

namespace kelvarn {

namespace {

// Written by the signal handler: nothing but a lock-free atomic word.
volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t requested = 0;

struct StopState {
  StopHandler handler;
  bool stopping = false;  // the handler runs; its own waits are no stop points
};

StopState& state() {
  static StopState s;
  return s;
}

void on_stop_signal(int sig) {
  pending_signal = sig;
  requested = 1;
}

}  // namespace

void install_stop_signals() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGHUP, &ignore, nullptr);

  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on; the request is seen at the next stop point.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void request_stop(int signal) {
  pending_signal = signal;
  requested = 1;
}

bool stop_requested() {
  return requested != 0;
}

void set_stop_handler(StopHandler handler) {
  state().handler = std::move(handler);
}

void stop_point() {
  StopState& s = state();
  if (!requested || !s.handler || s.stopping) return;
  s.stopping = true;
  s.handler(pending_signal);
  s.stopping = false;
}

void reset_stop_request() {
  pending_signal = 0;
  requested = 0;
  state() = StopState{};
}
KELVARN_PROCESS_STATE(stop_request, reset_stop_request);

}  // namespace kelvarn
