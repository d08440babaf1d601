// Caller identification: the calling node never says who it is; its BBS code is
// the name of the packet it uploads, code.OUT. Every later phase names its files
// after this code.
#pragma once

#include <string_view>

#include "netfiles/exchange_run.h"

namespace kelvarn {

// Whether `code` can serve as the base name of the caller's files: 1 to 8 DOS
// file-name characters, so no drive, directory, extension or wildcard can enter
// a path or a command line built from it.
bool valid_caller_code(std::string_view code);

// Takes the caller code from the first *.OUT in the work directory.
// Ends the run when there is none, when its name is no usable code, or when the
// code is the hub's own (the caller's files are then erased).
void identify_caller();

// Ends the run when BBS.NET is missing, or when verification is on and
// the caller has no record in it (the caller's files are then erased).
void verify_caller();

}  // namespace kelvarn
