/*
 * Shows the screen model on a terminal by sending the cells that differ from a remembered copy of
 * what the terminal displays, or logs text as UTF-8. Calls share one state: text, bells and
 * scrolls gather in a pending buffer, and a flush adds the changed cells and writes it out. The
 * output calls do nothing until a mode is set. A scroll has to be announced before the model
 * moves, because waiting changes are first drawn at their old lines.
 */
#include "devices/screen_output.h"

#include <algorithm>
#include <string>

#include "devices/screen.h"
#include "platform/process_state.h"
#include "platform/terminal.h"

namespace kelvarn {

namespace {

constexpr std::uint8_t kBlankAttr = 0x07;

struct OutputState {
  ScreenOutput mode = ScreenOutput::none;
  int fd = -1;
  std::string pending;  // plain text or bells not yet written
  // What the terminal shows; a stale line is drawn whole at the next flush.
  std::uint8_t shown_chars[kScreenLines][kScreenColumns] = {};
  std::uint8_t shown_attrs[kScreenLines][kScreenColumns] = {};
  bool stale[kScreenLines] = {};
  int cursor_column = 0, cursor_line = 0;  // where the terminal's cursor is; 0: unknown
};

OutputState& output() {
  static OutputState state;
  return state;
}
KELVARN_PROCESS_STATE(screen_output, [] { output() = OutputState{}; });

// PC colour numbers (blue = 1, red = 4) in ANSI order (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The leading 0 clears what the previous attribute left on, such as blink. For 0x1E the foreground
// is 14, bright, so 90 + 3, and the background is 1, so 40 + 4: ESC[0;93;44m. With bit 7 set as
// well (0x9E), ;5 makes it blink.
void append_sgr(std::string& out, std::uint8_t attr) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  out += "\x1b[0;";
  out += std::to_string((fg & 8 ? 90 : 30) + kAnsiColour[fg & 7]);
  out += ';';
  out += std::to_string(40 + kAnsiColour[bg]);
  if (attr & 0x80) out += ";5";
  out += 'm';
}

void append_goto(std::string& out, int column, int line) {
  out += "\x1b[" + std::to_string(line) + ';' + std::to_string(column) + 'H';
}

// The cells that changed since the last drawing, then the cursor.
void draw_changes(std::string& out) {
  OutputState& o = output();
  // No attribute equals -1 and no cell is at 0, so the first cell drawn gets both a cursor move
  // and its colours.
  int attr = -1, at_col = 0, at_line = 0;
  for (int line = 1; line <= kScreenLines; ++line) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      std::uint8_t c = screen_char_at(col, line), a = screen_attr_at(col, line);
      std::uint8_t& sc = o.shown_chars[line - 1][col - 1];
      std::uint8_t& sa = o.shown_attrs[line - 1][col - 1];
      if (!o.stale[line - 1] && sc == c && sa == a) continue;
      // A glyph moves the terminal's cursor one column on, so neighbouring changed cells need no
      // move. After the last column the next line gets its own move instead of relying on
      // wrap-around.
      if (line != at_line || col != at_col) append_goto(out, col, line);
      if (a != attr) append_sgr(out, a);
      out += cp437_glyph(c);
      sc = c;
      sa = a;
      attr = a;
      at_line = line;
      at_col = col + 1;
    }
  }
  std::fill(std::begin(o.stale), std::end(o.stale), false);
  // Drawing moved the cursor, so it is put back even if the model's position is unchanged. With
  // nothing drawn and the cursor in place, nothing is appended.
  if (attr != -1 || o.cursor_column != where_x() || o.cursor_line != where_y()) {
    o.cursor_column = where_x();
    o.cursor_line = where_y();
    append_goto(out, o.cursor_column, o.cursor_line);
  }
}

// Clears the terminal to blanks in the model's start attribute and notes that.
void clear_terminal() {
  OutputState& o = output();
  // The colours come before the erase because many terminals fill erased cells with the current
  // background.
  append_sgr(o.pending, kBlankAttr);
  o.pending += "\x1b[2J";
  for (auto& row : o.shown_chars) std::fill(std::begin(row), std::end(row), ' ');
  for (auto& row : o.shown_attrs) std::fill(std::begin(row), std::end(row), kBlankAttr);
  std::fill(std::begin(o.stale), std::end(o.stale), false);
  o.cursor_column = o.cursor_line = 0;
}

}  // namespace

void screen_output_set(ScreenOutput mode, int fd) {
  OutputState& o = output();
  o.mode = mode;
  o.fd = fd;
  // Whatever was queued for the former mode is dropped, so it cannot reach the new descriptor.
  o.pending.clear();
  if (mode == ScreenOutput::terminal) {
    clear_terminal();
    screen_output_flush();
  }
}

ScreenOutput screen_output_mode() {
  return output().mode;
}

void screen_output_redraw() {
  if (output().mode != ScreenOutput::terminal) return;
  clear_terminal();
  screen_output_flush();
}

void screen_output_scroll(int bottom) {
  OutputState& o = output();
  if (o.mode != ScreenOutput::terminal) return;
  // What the window shows now goes up with it, by the terminal's own scrolling
  // of the same lines; only the line scrolled in is drawn afresh.
  draw_changes(o.pending);
  if (bottom >= 2) {
    o.pending += "\x1b[1;" + std::to_string(bottom) + "r";
    append_goto(o.pending, 1, bottom);
    o.pending += "\n\x1b[r";  // resetting the region homes the cursor
    o.cursor_column = o.cursor_line = 0;
    // Top down, so that each row is read before it is overwritten.
    for (int line = 1; line < bottom; ++line) {
      std::copy(std::begin(o.shown_chars[line]), std::end(o.shown_chars[line]),
                o.shown_chars[line - 1]);
      std::copy(std::begin(o.shown_attrs[line]), std::end(o.shown_attrs[line]),
                o.shown_attrs[line - 1]);
    }
  }
  o.stale[bottom - 1] = true;
}

void screen_output_text(std::uint8_t c) {
  OutputState& o = output();
  if (o.mode != ScreenOutput::plain) return;
  // LF and tab keep their meaning in the log; as glyphs they would come out as ◙ and ○.
  if (c == 10)
    o.pending += '\n';
  else if (c == 9)
    o.pending += '\t';
  else if (c != 8 && c != 13)
    o.pending += cp437_glyph(c);
}

void screen_output_bell() {
  if (output().mode == ScreenOutput::terminal) output().pending += '\a';
}

void screen_output_flush() {
  OutputState& o = output();
  if (o.mode == ScreenOutput::none || o.fd < 0) return;
  if (o.mode == ScreenOutput::terminal) draw_changes(o.pending);
  if (!o.pending.empty()) fd_write_all(o.fd, o.pending);
  o.pending.clear();
}

void screen_output_finish() {
  OutputState& o = output();
  if (o.mode != ScreenOutput::terminal || o.fd < 0) return;
  std::string out;
  append_goto(out, 1, kScreenLines);
  out += "\x1b[0m\r\n";
  fd_write_all(o.fd, out);
}

// The views point into static storage, so they stay valid after the call. 65 gives kPrintable[33],
// an A, and 128 gives kHigh[1], Ç.
std::string_view cp437_glyph(std::uint8_t c) {
  static const char* const kLow[32] = {
      " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
      "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  static const char* const kHigh[129] = {
      "⌂", "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
      "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á",
      "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒",
      "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬",
      "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙",
      "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ",
      "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡",
      "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};
  static constexpr char kPrintable[] =
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~";
  if (c < 32) return kLow[c];
  if (c >= 127) return kHigh[c - 127];
  return std::string_view(&kPrintable[c - 32], 1);
}

}  // namespace kelvarn
