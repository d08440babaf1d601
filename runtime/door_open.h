// The start of a run: the command line, PCBOARD.SYS, PCBOARD.DAT, the
// configuration line and the caller's USERS record, then the caller's line and
// the local status lines.
#pragma once

namespace kelvarn {

inline constexpr char kUsageLine[] = "Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]";

// Resets the runtime state and takes CONFIG_FILE, SYSTEM_DIR (a three-character
// one loses its last character), the mode letter, the file names and COMSPEC
// from the command line. Runs before anything else of the door.
void runtime_init(int argc, const char* const* argv);

// Opens the run. Returns whether the host's event falls within the caller's
// minutes. Ends the process on a failure (usage text and error_exit, or
// open_error), and with exit code 0 when PCBOARD.SYS names no caller.
bool door_open();

// Opens (appending) the debug trace DEBUG.OUT, DEBUGn.OUT in a network node; on
// success every displayed text is also written there.
void open_debug_trace();

}  // namespace kelvarn
