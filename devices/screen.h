// The local screen: a model of the PC's 80x25 text screen with one attribute per
// character, a scrolling window of lines 1 to window_bottom (the sysop status
// lines stay below it) and the cursor. Columns and lines count from 1.
//
// screen_write is the program's standard output: every message for the local
// console is written there at the cursor with text_attr. Control bytes: bell
// sounds (cursor stays), backspace moves left (nothing erased, not past column
// 1), tab goes to the next multiple of 8 (at most column 80), line feed moves down
// or scrolls the window at window_bottom, carriage return goes to column 1. Every
// other byte is shown as its PC code-page glyph.
//
// What the model shows reaches the sysop through the screen output (see
// screen_output.h); the model itself is always kept, so the cursor the door reads
// is right whether or not anyone sees it. Text written after the cursor was
// placed on line 24 or 25 (the sysop status lines) stays out of the plain log
// until the cursor is placed elsewhere; text that flows there is logged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarn {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenLines = 25;

inline constexpr std::uint8_t kAttrNormal = 0x0F;
inline constexpr std::uint8_t kAttrReverse = 0x70;
inline constexpr std::uint8_t kAttrBlink = 0xF0;

// Blank screen in attribute 07h, cursor at 1,1, window to line 25, text_attr 0Fh.
void screen_reset();

void goto_xy(int column, int line);  // values outside the screen are clamped
int where_x();
int where_y();
void clear_screen();  // blanks with text_attr, cursor to 1,1
void clear_to_eol();  // blanks cursor..column 80 with text_attr; cursor stays
void full_window();
void set_window_bottom(int line);  // 1..25
int window_bottom();
void attr_normal();
void attr_reverse();
void attr_blink();
void set_text_attr(std::uint8_t attr);
std::uint8_t text_attr();

void screen_write(std::string_view text);

// One character cell written at the cursor with `attr`, then the cursor moves on
// as for screen_write; for the ANSI console, which writes with its own attribute.
void screen_put(std::uint8_t c, std::uint8_t attr);
// Scrolls lines 1..window_bottom up by one, blanking the bottom one with `attr`.
void screen_scroll_window(std::uint8_t attr);
// Blanks columns from..to (inclusive) of a line with `attr`.
void screen_blank(int line, int from_column, int to_column, std::uint8_t attr);

// What the model holds, for drawing and for tests.
std::uint8_t screen_char_at(int column, int line);
std::uint8_t screen_attr_at(int column, int line);
std::string screen_line_text(int line);  // the 80 characters of a line

}  // namespace kelvarn
