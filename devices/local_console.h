// The door's own console on the host: the screen model becomes the local output
// of the whole program (platform local sink), it is drawn on standard output
// when that is a terminal or logged there as plain text otherwise, and standard
// input becomes the keyboard when it is a terminal.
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
