// The wait for a shared network file that another door process holds open.
#pragma once

#include <string_view>

namespace kelvarn {

// False when `name` can be opened for reading and writing without sharing
// (it is closed again at once). While another open handle refuses that, shows
// "...File Locked...Retrying....", waits 5 seconds and answers true; callers
// repeat until it answers false. Only that refusal counts as locked: a missing
// file, or one the door may not open, answers false at once, and the caller's
// own open fails and names it.
bool file_locked(std::string_view name);

// One turn of every wait for another door's turn: the carrier checked, then
// "...File Locked...Retrying...." and a pause of 5 seconds. A missing carrier
// ends the run first, unless the answer packet has already been sent: then
// the node's mail is still to be imported, so the wait goes on.
void locked_file_pause();

}  // namespace kelvarn
