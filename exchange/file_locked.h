// The wait for a shared network file that another door process holds open.
#pragma once

#include <string_view>

namespace kelvarn {

// False when `name` can be opened for reading and writing without sharing
// (it is closed again at once). Otherwise shows "...File Locked...Retrying....",
// waits 5 seconds and answers true; callers repeat until it answers false.
// A missing carrier ends the run first, unless the answer packet has already
// been sent: then the node's mail is still to be imported, so the wait goes on.
bool file_locked(std::string_view name);

}  // namespace kelvarn
