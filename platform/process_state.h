// The door's process-wide state as one list. The door keeps a few objects for
// the whole process: the run's records, the devices, the clock, the drives, the
// hooks one layer installs into a lower one. Each module registers its reset
// beside the state, with one line at namespace scope in its .cpp:
//
//   KELVARN_PROCESS_STATE(clock, reset_clock);
//
// reset_process_state() then puts every object back as it is when the program
// starts, before main: every test fixture, fuzz target and benchmark starts
// from it, and so could several runs in one process. Hooks are cleared too;
// whoever needs one installs it after the reset, as the door does at its start.
//
// Registrations run during static initialisation, in the link's order of files,
// so a reset may not depend on another: it puts back its own state. One that
// builds on other modules' (reads the clock, wires a hook into a lower layer)
// registers with KELVARN_PROCESS_STATE_LATE and runs after all the others.
//
// Errors: none. A reset cannot fail.
#pragma once

#include <vector>

namespace kelvarn {

using ProcessStateReset = void (*)();

// Adds a state to the list; answers true, so that it can initialise a static.
bool register_process_state(const char* name, ProcessStateReset reset, bool late);

// The registered names, in registration order.
std::vector<const char*> process_state_names();

// Runs every registered reset, in registration order, the late ones last.
void reset_process_state();

}  // namespace kelvarn

#define KELVARN_PROCESS_STATE(name, reset)                          \
  [[maybe_unused]] static const bool kelvarn_process_state_##name = \
      ::kelvarn::register_process_state(#name, reset, false)
#define KELVARN_PROCESS_STATE_LATE(name, reset)                     \
  [[maybe_unused]] static const bool kelvarn_process_state_##name = \
      ::kelvarn::register_process_state(#name, reset, true)
