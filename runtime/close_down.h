// The end of an opened run: the caller's USERS record and PCBOARD.SYS written
// back for the BBS, a disconnected caller signed off, the line handed back.
#pragma once

namespace kelvarn {

// Ends the process with exit code 0. With `show_banner` the caller sees the
// runtime's banner and "Returning to system.  Please wait...".
[[noreturn]] void door_close(bool show_banner);

// Signs off a caller the runtime has disconnected: minutes charged, farewell,
// the caller-log entry ending " Off Abnormally" (" Off Automatically" for the
// mode letter 'g') and the hand-over of an event that is due (EVENT.SYS moved
// to EVENT.BAT). Used by door_close only.
void sign_off();

}  // namespace kelvarn
