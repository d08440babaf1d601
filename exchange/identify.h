// Caller identification: the calling node never says who it is; its BBS code is
// the name of the packet it uploads, code.OUT. Every later phase names its files
// after this code.
#pragma once

#include <string>
#include <string_view>

namespace kelvarn {

// Run state of the identification: the caller code, set once per run.
struct CallerState {
  std::string code;  // up to 8 DOS file-name characters, as the directory search gives it
};

CallerState& caller_state();
void reset_caller_state();

// The calling node's BBS code ("" before identify_caller has run).
inline const std::string& caller_code() {
  return caller_state().code;
}

// Whether `code` can serve as the base name of the caller's files: 1 to 8 DOS
// file-name characters, so no drive, directory, extension or wildcard can enter
// a path or a command line built from it.
bool valid_caller_code(std::string_view code);

// Phase 5: takes the caller code from the first *.OUT in the work directory.
// Ends the run when there is none, when its name is no usable code, or when the
// code is the hub's own (the caller's files are then erased).
void identify_caller();

// Phase 6: ends the run when BBS.NET is missing, or when verification is on and
// the caller has no record in it (the caller's files are then erased).
void verify_caller();

}  // namespace kelvarn
