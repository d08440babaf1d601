#pragma once
// A request that the run end now, in order: SIGTERM or SIGINT from the system,
// or a wait that the door gives up. The request is only noted where it comes
// in; the run ends at the next stop point (every turn of every idle wait, and
// between the phases), through the handler the door installs, so that nothing
// is left half-written. SIGHUP ends nothing: a lost line is the carrier check's.

#include <functional>

namespace kelvarn {

// SIGTERM and SIGINT request a stop; SIGHUP is ignored.
void install_stop_signals();

// Notes a request; `signal` is 0 for one of the door's own.
void request_stop(int signal = 0);
bool stop_requested();

// Ends the run; given the signal of the request (0 for the door's own). It
// should not return; the stop points run it once.
using StopHandler = std::function<void(int signal)>;
void set_stop_handler(StopHandler handler);

// Runs the handler when a stop is pending and a handler is in place.
void stop_point();

void reset_stop_request();

}  // namespace kelvarn
