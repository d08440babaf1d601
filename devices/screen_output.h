// Where the local screen is seen. On a terminal the model is drawn (PC glyphs as
// UTF-8, attributes as ANSI colours, only changed cells each time). Otherwise
// every text shown locally is written as plain text: a readable log of the local
// console, with escape sequences and cursor control left out (LF ends a line; CR,
// BS and the bell are dropped; other bytes as their glyphs in UTF-8).
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvarn {

enum class ScreenOutput { none, terminal, plain };

// Chooses the output and the descriptor it writes to. `terminal` clears the
// terminal and draws the whole model.
void screen_output_set(ScreenOutput mode, int fd);
ScreenOutput screen_output_mode();

// Redraws everything on a terminal (after a child program used it).
void screen_output_redraw();

// Called by the screen model and the DOS console: a character that was written
// as text (for the plain log), a bell, and the end of one write (the terminal
// draws the changes).
void screen_output_text(std::uint8_t c);
void screen_output_bell();
void screen_output_flush();
// Lines 1..bottom of the model are about to scroll up by one.
void screen_output_scroll(int bottom);

// On a terminal: colours reset and the cursor placed below the model, so the
// shell prompt that follows starts on a clean line.
void screen_output_finish();

// The UTF-8 text for a PC code-page 437 glyph.
std::string_view cp437_glyph(std::uint8_t c);

}  // namespace kelvarn
