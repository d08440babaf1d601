/*
 * Feeds text byte by byte through a three-state parser: plain bytes go to the screen model in the
 * console's own attribute, ESC [ starts collecting parameters, and a final byte runs the sequence.
 * Parser state, attribute and saved cursor live in one static object, which lets a sequence go on
 * in the next write. The screen output is flushed once per write, after the last byte.
 */
#include "devices/dos_console.h"

#include <algorithm>
#include <string>
#include <vector>

#include "devices/screen.h"
#include "devices/screen_output.h"
#include "platform/process_state.h"

namespace kelvarn {

namespace {

constexpr std::uint8_t kConsoleAttr = 0x07;
constexpr std::size_t kMaxParams = 32;

enum class Parse { text, escape, sequence };

struct ConsoleState {
  Parse parse = Parse::text;
  std::string params;
  std::uint8_t attr = kConsoleAttr;
  int saved_column = 1, saved_line = 1;
};

ConsoleState& console() {
  static ConsoleState state;
  return state;
}

// ANSI colour numbers (red = 1, blue = 4) as PC colours (blue = 1, red = 4).
constexpr std::uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Starts with one zero, so an empty string gives {0} and n[0] can be read without a check. "5;"
// gives {5, 0}. Characters other than digits and ';' are skipped, and values stop at 9999, which
// keeps the int from overflowing.
std::vector<int> numbers(const std::string& params) {
  std::vector<int> out(1, 0);
  for (char c : params) {
    if (c == ';')
      out.push_back(0);
    else if (c >= '0' && c <= '9')
      out.back() = std::min(out.back() * 10 + (c - '0'), 9999);
  }
  return out;
}

// Parameters apply left to right, each to the result of the one before: from 07h, "1;31" gives 0Fh
// and then 0Ch.
void select_graphic_rendition(const std::vector<int>& n) {
  std::uint8_t& a = console().attr;
  for (int p : n) {
    if (p == 0)
      a = kConsoleAttr;
    else if (p == 1)
      a |= 0x08;
    else if (p == 2 || p == 22)
      a &= ~0x08;
    else if (p == 5)
      a |= 0x80;
    else if (p == 25)
      a &= ~0x80;
    else if (p == 7)
      a = (a & 0x88) | 0x70;
    else if (p == 8)
      a = (a & 0xF0) | ((a >> 4) & 0x07);
    else if (p >= 30 && p <= 37)
      a = (a & 0xF8) | kPcColour[p - 30];
    else if (p == 39)
      a = (a & 0xF8) | 0x07;
    else if (p >= 40 && p <= 47)
      a = (a & 0x8F) | (kPcColour[p - 40] << 4);
    else if (p == 49)
      a &= 0x8F;
  }
}

// Erases within the window only: the lines below it are the sysop's status
// display, which the caller's screen clearing must not take away.
void erase_display(int how) {
  std::uint8_t a = console().attr;
  int x = where_x(), y = where_y();
  int first = how == 0 ? y + 1 : 1, last = how == 1 ? y - 1 : window_bottom();
  if (how != 2) screen_blank(y, how == 0 ? x : 1, how == 0 ? kScreenColumns : x, a);
  for (int line = first; line <= last; ++line) screen_blank(line, 1, kScreenColumns, a);
  if (how == 2) goto_xy(1, 1);
}

void run_sequence(char final, const std::string& params) {
  std::vector<int> n = numbers(params);
  // A missing or zero count acts as 1, so ESC [ A moves up one line.
  int count = std::max(n[0], 1);
  int x = where_x(), y = where_y();
  std::uint8_t a = console().attr;
  switch (final) {
    case 'm':
      return select_graphic_rendition(n);
    case 'H':
    case 'f':
      return goto_xy(n.size() > 1 ? std::max(n[1], 1) : 1, count);
    case 'A':
      return goto_xy(x, y - count);
    case 'B':
      return goto_xy(x, y + count);
    case 'C':
      return goto_xy(x + count, y);
    case 'D':
      return goto_xy(x - count, y);
    case 's':
      console().saved_column = x;
      console().saved_line = y;
      return;
    case 'u':
      return goto_xy(console().saved_column, console().saved_line);
    case 'J':
      return erase_display(n[0]);
    case 'K':
      if (n[0] == 0) return screen_blank(y, x, kScreenColumns, a);
      if (n[0] == 1) return screen_blank(y, 1, x, a);
      return screen_blank(y, 1, kScreenColumns, a);
    default:
      return;  // not a console driver's sequence: swallowed
  }
}

void console_byte(std::uint8_t c) {
  ConsoleState& s = console();
  switch (s.parse) {
    case Parse::text:
      if (c == 27)
        s.parse = Parse::escape;
      else
        screen_put(c, s.attr);
      return;
    case Parse::escape:
      // ESC and any other character than '[' are dropped together.
      s.parse = c == '[' ? Parse::sequence : Parse::text;
      s.params.clear();
      return;
    case Parse::sequence:
      if (c >= 0x20 && c <= 0x3F) {
        if (s.params.size() < kMaxParams) s.params += static_cast<char>(c);
        return;
      }
      // Set before console_byte is called again: the broken byte is then handled as text, and an
      // ESC there starts a new sequence.
      s.parse = Parse::text;
      if (c >= 0x40 && c <= 0x7E)
        run_sequence(static_cast<char>(c), s.params);
      else
        console_byte(c);  // a broken sequence: the byte is text again
  }
}

}  // namespace

void dos_console_reset() {
  console() = ConsoleState{};
}
KELVARN_PROCESS_STATE(dos_console, dos_console_reset);

void dos_console_write(std::string_view text) {
  for (unsigned char c : text) console_byte(c);
  screen_output_flush();
}

}  // namespace kelvarn
