// The sysop's status lines at the bottom of the local screen (lines 24, 25),
// below the window the door's text scrolls in. They are drawn on the local
// screen only, never sent to the caller, and never into column 80.
#pragma once

namespace kelvarn {

// Kinds of display.
inline constexpr int kStatusNormal = 0;       // caller, toggles, time
inline constexpr int kStatusHelp = 1;         // the sysop's keys
inline constexpr int kStatusConferences = 2;  // conference registration flags
inline constexpr int kStatusCaller = 3;       // phones, expiry, comments

// Reserves lines 24-25 and draws the normal display.
void status_start();
// Draws the given kind (after a carrier check) and puts the window and the
// cursor back. With the display toggle off the local screen is cleared instead.
void status_draw(int kind);
// Blanks lines 24-25 and gives the whole screen back.
void status_end();

}  // namespace kelvarn
