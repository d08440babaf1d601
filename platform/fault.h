#pragma once
// The fault seam of the system-call table (os.h), for crash and error tests:
// at the Nth call of a named entry it kills the process (SIGKILL, just before
// the call, as a door killed there would die) or fails the call with a chosen
// errno without making it.
//
// The setting, KELVARN_FAULT, is a comma-separated list of rules
//     names:N:action     the Nth call only
//     names:N+:action    the Nth call and every one after it
// names: one entry of os.h or several joined by "+" (counted together, e.g.
// write+rename+unlink); N >= 1, counted from when the rule is armed; action:
// "kill", or an errno name (EIO, ENOSPC, EACCES, ...). Example:
//     KELVARN_FAULT=open:3:EIO,write:1+:ENOSPC
// KELVARN_KILL_AT_WRITE=N, the short form, adds the rule write:N:kill (a value
// that is no number >= 1 adds nothing).

#include <string>
#include <string_view>

namespace kelvarn {

// Arms the rules of KELVARN_FAULT and KELVARN_KILL_AT_WRITE, once at start-up.
// A malformed KELVARN_FAULT ends the program with exit code 2 and the reason
// on standard error, so a test never runs unarmed by mistake.
void arm_faults_from_environment();

// Replaces the armed rules with those of `setting` (the syntax above); ""
// disarms. False, with nothing armed and the reason in *error, on a malformed
// setting.
bool arm_faults(std::string_view setting, std::string* error = nullptr);

// Whether a rule has fired (failed a call, or chosen one to kill at) since
// the rules were armed: a test sweeping N stops at the first N that does not.
bool fault_fired();

// Whether any rule is armed.
bool faults_armed();

// Disarms every rule (the reset of this module's state).
void disarm_faults();

// Asked by entry `index` of os.h before its call: 0 to go on, else the errno
// the call fails with. Kills the process itself when a kill rule fires.
int fault_before_call(int index);

// Work on a thread beside the main line (background_work.h) would have its
// calls counted in whatever order the threads happen to run. While such work
// runs and a rule is armed, a counted call of any other thread first waits
// for it to end: its calls are then counted in their own order, after those
// its starter made before starting it and before those it makes after, the
// same in every run. Unarmed, nothing waits.
void fault_background_started();  // by the starter, before the thread starts
void fault_background_thread();   // first thing on the work's own thread
void fault_background_ended();    // last thing there

}  // namespace kelvarn
