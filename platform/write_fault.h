#pragma once
// A fault seam for crash tests: when armed, the process kills itself with
// SIGKILL just before its Nth file write (counted from 1 over every write of
// the file services), so a test can see what a door that died at that point
// leaves on disk. Armed from KELVARN_KILL_AT_WRITE at start-up, or by a test.

namespace kelvarn {

// Reads KELVARN_KILL_AT_WRITE once: a number N >= 1 arms the seam at write N;
// anything else leaves it disarmed.
void arm_write_fault_from_environment();

// Arms the seam at the Nth write from now; 0 disarms it.
void arm_write_fault(long nth_write);

// Called by every file write before it happens.
void count_file_write();

}  // namespace kelvarn
