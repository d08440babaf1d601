/*
 * Keeps the text screen as static arrays of characters and attributes, with a cursor that wraps
 * and scrolls by itself. screen_write passes each byte through screen_put, which updates cells and
 * cursor, and flushes once at the end. Moving the cursor or calling screen_put or screen_blank
 * directly does not flush, so such a change waits for a later flush.
 */
#include "devices/screen.h"

#include <algorithm>

#include "devices/screen_output.h"
#include "platform/process_state.h"

namespace kelvarn {

namespace {

constexpr std::uint8_t kBlankAttr = 0x07;

struct ScreenState {
  std::uint8_t chars[kScreenLines][kScreenColumns];
  std::uint8_t attrs[kScreenLines][kScreenColumns];
  int column = 1, line = 1;
  int window_bottom = kScreenLines;
  std::uint8_t text_attr = kAttrNormal;
  // The cursor was placed on the status lines: what is written there is the
  // sysop's status display, kept out of the plain log.
  bool in_status_lines = false;

  ScreenState() {
    for (auto& row : chars) std::fill(std::begin(row), std::end(row), ' ');
    for (auto& row : attrs) std::fill(std::begin(row), std::end(row), kBlankAttr);
  }
};

ScreenState& screen() {
  static ScreenState state;
  return state;
}

// The line feed of the window: down one line, or the window scrolls at its
// bottom. Below the window (the status lines) the cursor stops at line 25.
void line_feed(std::uint8_t attr) {
  ScreenState& s = screen();
  if (s.line == s.window_bottom)
    screen_scroll_window(attr);
  else if (s.line < kScreenLines)
    ++s.line;
}

}  // namespace

void screen_reset() {
  screen() = ScreenState{};
}
KELVARN_PROCESS_STATE(screen, screen_reset);

void goto_xy(int column, int line) {
  screen().column = std::clamp(column, 1, kScreenColumns);
  screen().line = std::clamp(line, 1, kScreenLines);
  screen().in_status_lines = screen().line > kScreenLines - 2;
}

int where_x() {
  return screen().column;
}
int where_y() {
  return screen().line;
}

// Blanks all 25 lines, the status lines included, whatever the window bottom is; the window stays
// as set.
void clear_screen() {
  for (int line = 1; line <= kScreenLines; ++line)
    screen_blank(line, 1, kScreenColumns, screen().text_attr);
  goto_xy(1, 1);
  screen_output_flush();
}

void clear_to_eol() {
  screen_blank(screen().line, screen().column, kScreenColumns, screen().text_attr);
  screen_output_flush();
}

void full_window() {
  screen().window_bottom = kScreenLines;
}
// The cursor is not moved, so it can be left below the new bottom, where a line feed no longer
// scrolls.
void set_window_bottom(int line) {
  screen().window_bottom = std::clamp(line, 1, kScreenLines);
}
int window_bottom() {
  return screen().window_bottom;
}

void attr_normal() {
  screen().text_attr = kAttrNormal;
}
void attr_reverse() {
  screen().text_attr = kAttrReverse;
}
void attr_blink() {
  screen().text_attr = kAttrBlink;
}
void set_text_attr(std::uint8_t attr) {
  screen().text_attr = attr;
}
std::uint8_t text_attr() {
  return screen().text_attr;
}

void screen_write(std::string_view text) {
  for (unsigned char c : text) screen_put(c, screen().text_attr);
  screen_output_flush();
}

void screen_put(std::uint8_t c, std::uint8_t attr) {
  ScreenState& s = screen();
  // Returns before screen_output_text and the cell code, so a bell takes up no cell.
  if (c == 7) return screen_output_bell();
  if (!s.in_status_lines) screen_output_text(c);
  switch (c) {
    case 8:
      if (s.column > 1) --s.column;
      break;
    // Adding 8 and clearing the low three bits lands past the current column: 7 gives 8, 8 gives
    // 16, and 80 gives 88, which is cut to 80.
    case 9:
      // Stops on 8, 16, ... 80; the last stop is the last column.
      s.column = std::min((s.column + 8) & ~7, kScreenColumns);
      break;
    case 10:
      line_feed(attr);
      break;
    case 13:
      s.column = 1;
      break;
    default:
      s.chars[s.line - 1][s.column - 1] = c;
      s.attrs[s.line - 1][s.column - 1] = attr;
      if (s.column < kScreenColumns) {
        ++s.column;
      } else {
        // Wraps as soon as column 80 is filled, so a character in the window's bottom right corner
        // scrolls the window at once.
        s.column = 1;
        line_feed(attr);
      }
  }
}

void screen_scroll_window(std::uint8_t attr) {
  ScreenState& s = screen();
  screen_output_scroll(s.window_bottom);
  // Goes from the top down, each row copied into the one above, so no row is overwritten before it
  // has been moved. With the window bottom at 1 nothing is copied and the single line is just
  // blanked.
  for (int line = 1; line < s.window_bottom; ++line) {
    std::copy(std::begin(s.chars[line]), std::end(s.chars[line]), s.chars[line - 1]);
    std::copy(std::begin(s.attrs[line]), std::end(s.attrs[line]), s.attrs[line - 1]);
  }
  screen_blank(s.window_bottom, 1, kScreenColumns, attr);
}

void screen_blank(int line, int from_column, int to_column, std::uint8_t attr) {
  // A line off the screen is ignored and columns are clipped; a range such as 81 to 80 blanks
  // nothing.
  if (line < 1 || line > kScreenLines) return;
  from_column = std::max(from_column, 1);
  to_column = std::min(to_column, kScreenColumns);
  for (int col = from_column; col <= to_column; ++col) {
    screen().chars[line - 1][col - 1] = ' ';
    screen().attrs[line - 1][col - 1] = attr;
  }
}

std::uint8_t screen_char_at(int column, int line) {
  return screen().chars[line - 1][column - 1];
}

std::uint8_t screen_attr_at(int column, int line) {
  return screen().attrs[line - 1][column - 1];
}

std::string screen_line_text(int line) {
  const std::uint8_t* row = screen().chars[line - 1];
  return std::string(row, row + kScreenColumns);
}

}  // namespace kelvarn
