// The caller's keys taken from a file the sysop names (Alt-I): while it is
// active, the key wait reads the file's characters until its end.
#pragma once

namespace kelvarn {

// Stops the input from a file when it is active; otherwise asks the sysop, on
// the local screen and keyboard only, for a file name (up to 48 characters)
// and starts taking input from it. A file that cannot be opened leaves the
// input from a file off, without a message.
void input_from_file();

}  // namespace kelvarn
