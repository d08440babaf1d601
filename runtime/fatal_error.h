// The fatal path: a run that cannot go on leaves an entry in $door.err, prepares
// $DOOR.BAT when the BBS expects it, and ends with exit code 99.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarn {

// The runtime's version line, written into every $door.err header.
inline constexpr char kRuntimeVersionLine[] = "Kelvarn door runtime 4.6 (Linux)";
inline constexpr char kRuntimeVersion[] = "4.6";  // as the sysop's help line shows it

[[noreturn]] void fatal_error(std::string_view message);

// Two bells and an end of line locally, then fatal_error("Error: " + message).
[[noreturn]] void error_exit(std::string_view message);

// error_exit("Can't open: " + the file last used by the DOS file services).
[[noreturn]] void open_error();

// Puts the exit handler in place: an exception that escapes, or a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), ends the run through fatal_error
// with "Runtime error: N PC=XXXX:XXXX". The handler takes itself out before it
// calls fatal_error, so a fault inside the fatal path does not come back here.
// Also installs fatal_error into the platform's fatal seam.
void install_exit_handler();

// "Runtime error: " + code + " PC=" + the location as two groups of four
// upper-case hexadecimal digits.
std::string runtime_error_text(int code, std::uint32_t location);

}  // namespace kelvarn
