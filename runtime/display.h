// Output to the caller: one text goes to the caller's line, the local screen,
// the debug trace and the printer. Before each text the local keyboard is
// looked at, so the sysop's keys work while output runs.
#pragma once

#include <string>
#include <string_view>

namespace kelvarn {

// Colour table entries.
enum Colour : int {
  kColourDefault = 0,
  kColourRed = 1,
  kColourGreen = 2,
  kColourYellow = 3,
  kColourBlue = 4,
  kColourMagenta = 5,
  kColourCyan = 6,
  kColourWhite = 7,
  kColourPlain = 8,
};

void display(std::string_view text);  // at most 255 characters
void display_char(char c);
// Waits for room in the caller's output, then CR LF; counts the line and
// checks the carrier.
void newline();
void display_line(std::string_view text);
void bell();
void display_spaces(int n);
// Blanks the current line of n characters, then the default colour.
void erase_line(int n);
// ESC "[2J", also for a caller without graphics.
void clear_caller_screen();

// ESC "[" entry "m" for a caller with graphics, or "" without; also "" when
// it is the sequence sent last (nothing needs sending).
std::string colour_code(int entry);
void display_red(std::string_view text);
void display_green(std::string_view text);
void display_yellow(std::string_view text);
void display_magenta(std::string_view text);
void display_white(std::string_view text);
void default_colour();

}  // namespace kelvarn
