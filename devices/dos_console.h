// The DOS standard output of the door: the caller's text as shown locally, with
// its ANSI colour sequences interpreted as a console driver would, into the same
// screen model (so the cursor the door reads stays right). A colour sequence
// changes the console's own attribute and moves no cursor. Understood: SGR (m),
// cursor position (H, f), cursor moves (A B C D), save / restore (s u), erase
// display (J; 2J homes) within the window, so the status lines below it stay,
// and erase line (K). Other sequences are swallowed. A sequence may be split
// across writes. A bell sounds and moves nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvarn {

// Interpreter idle, console attribute 07h (light grey on black).
void dos_console_reset();

void dos_console_write(std::string_view text);

}  // namespace kelvarn
