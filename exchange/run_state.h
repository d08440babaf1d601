// The process-wide state of one exchange, across every module it touches.
#pragma once

namespace kelvarn {

// Puts every module's run state back as it is at start-up: the settings and
// the caller, the registry, the node's user list, cut-off and origin block,
// the conference table, the base lock, the clock, the runtime, the roster, the
// transfers, the file services and the serial link. For tests and for running
// several exchanges in one process.
void reset_run_state();

}  // namespace kelvarn
