// The door's own console on the host: the screen model becomes the local output
// of the whole program (platform local sink), it is drawn on standard output
// when that is a terminal or logged there as plain text otherwise, and standard
// input becomes the keyboard when it is a terminal. A standard descriptor that is
// the caller's line (a door started with the caller on its standard input and
// output) is left to the line: no keyboard there, and the plain log goes to
// standard error instead, or nowhere when that is the line too.
#pragma once

namespace kelvarn {

void local_console_start();
// Terminal settings put back, colours reset, cursor below the screen. Safe to call
// more than once and from the fatal path.
void local_console_stop();

// Around a child program that uses the terminal (the sysop shell): the keyboard
// leaves raw mode, and afterwards the whole screen is drawn again.
void local_console_suspend();
void local_console_resume();

}  // namespace kelvarn
