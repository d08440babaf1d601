// The sysop's status lines at the bottom of the local screen (lines 24, 25).
#pragma once

namespace kelvarn {

inline constexpr int kStatusNormal = 0;

// Reserves lines 24-25 and draws the normal display.
void status_start();
void status_draw(int kind);
// Blanks lines 24-25 and gives the whole screen back.
void status_end();

}  // namespace kelvarn
