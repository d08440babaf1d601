/*
 * Text passes through display, which polls the local keyboard, splits what would run over the edge
 * low on the local screen, and hands the pieces to send_everywhere. The flags in the door state
 * decide which destinations get them. The colour helpers put a sequence before the text only when
 * it differs from the last one, which is remembered in the same state.
 */
#include "runtime/display.h"

#include "devices/dos_console.h"
#include "devices/keyboard.h"
#include "devices/screen.h"
#include "devices/serial_link.h"
#include "runtime/caller_log.h"
#include "runtime/console_hooks.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"

namespace kelvarn {

namespace {

constexpr std::size_t kDisplayLimit = 255;
constexpr std::size_t kTypeAheadLimit = 255;
constexpr std::size_t kNewlineQueueLimit = 2400;

// A key typed on the local keyboard while output runs: an extended key goes to
// the sysop console, Ctrl-K cancels the caller's output, others are kept for
// the next key read (a key beyond the type-ahead's 255 is dropped).
void take_local_key() {
  if (!key_ready()) return;
  std::uint8_t key = read_key();
  DoorState& s = door_state();
  if (key == 0) {
    // An extended key arrives as 0 followed by its scan code; both must be read here, or the scan
    // code would be taken for an ordinary key next time.
    console_sysop_key(read_key());
  } else if (key == 11) {
    com_cancel_output();
  } else if (key != kKeyGone && s.type_ahead.size() < kTypeAheadLimit) {
    s.type_ahead.push_back(char(key));
  }
}

void show_locally(std::string_view text, int x, int y) {
  DoorState& s = door_state();
  // With the status lines shown, the cursor is brought back to row 23 before the newline, so that
  // output stays above them.
  if (y > 23 && s.status_line_shown) {
    goto_xy(x, 23);
    screen_write("\n");
  }
  if (text[0] == '\n') {
    screen_write("\n");
    return;
  }
  // Only the local bell is silenced; the caller's line has already been sent the full text.
  if (text[0] == 7 && s.pcboard.caller_alarm_flag()[0] == ' ') text.remove_prefix(1);
  dos_console_write(text);
}

void send_everywhere(std::string_view text, int x, int y) {
  DoorState& s = door_state();
  if (!s.local_login) com_send(text);
  if (s.debug_trace) text_write(s.debug_file, text);
  if (s.printer_echo) print_copy(text);
  if (s.pcboard.display_flag()[0] == '-' && com_settings().local_display)
    show_locally(text, x, y);
}

}  // namespace

void display(std::string_view text) {
  text = text.substr(0, kDisplayLimit);
  take_local_key();
  while (!text.empty()) {
    int x = where_x();
    int y = where_y();
    // Near the bottom of the local screen, one screen line at a time, so that
    // the lines below the window are never written over.
    if (y > 20 && text.size() > 1 && text.size() + std::size_t(x) > 80) {
      // At x = 71 a text of 30 goes out as 9 characters, then 1, then the other 20. The first
      // piece ends at exactly 80 and a single character is never split, so the recursion stops.
      // The position is read again on each pass because the pieces move the cursor.
      std::size_t n = std::size_t(80 - x);
      display(text.substr(0, n));
      display_char(text[n]);
      text.remove_prefix(n + 1);
      continue;
    }
    send_everywhere(text, x, y);
    return;
  }
}

void display_char(char c) {
  display(std::string_view(&c, 1));
}

void newline() {
  // Waiting before the line end bounds the output queued ahead of the caller, so a fast writer
  // cannot run far ahead of a slow line.
  com_wait_output_below(kNewlineQueueLimit);
  display_char('\r');
  display_char('\n');
  ++door_state().line_count;
  carrier_check();
}

void display_line(std::string_view text) {
  display(text);
  newline();
}

void bell() {
  display_char(7);
}

void display_spaces(int n) {
  // A negative count must not reach the conversion to size_t, where it would become huge.
  if (n > 0) display(std::string(std::size_t(n > 255 ? 255 : n), ' '));
}

void erase_line(int n) {
  if (door_state().graphics) {
    display("\r\x1b[K");
  } else {
    display_char('\r');
    display_spaces(n);
    display_char('\r');
  }
  default_colour();
}

void clear_caller_screen() {
  display("\x1b[2J");
}

// Asking for a code also records it as sent, so the result must be displayed; if it is dropped,
// the next request for that colour returns "". The entry must be a valid index of the colour
// table.
std::string colour_code(int entry) {
  DoorState& s = door_state();
  std::string code;
  if (s.graphics) code = "\x1b[" + s.colours[std::size_t(entry)] + "m";
  if (code == s.last_colour) return "";
  // A code longer than 8 characters never equals its shortened copy and is sent each time: ESC
  // "[1;31m" has 7 and is suppressed when repeated, ESC "[1;31;44m" has 10 and is not.
  s.last_colour = code.substr(0, 8);
  return code;
}

void display_red(std::string_view text) {
  display(colour_code(kColourRed) + std::string(text));
}
void display_green(std::string_view text) {
  display(colour_code(kColourGreen) + std::string(text));
}
void display_yellow(std::string_view text) {
  display(colour_code(kColourYellow) + std::string(text));
}
void display_magenta(std::string_view text) {
  display(colour_code(kColourMagenta) + std::string(text));
}
void display_white(std::string_view text) {
  display(colour_code(kColourWhite) + std::string(text));
}
void default_colour() {
  display(colour_code(kColourDefault));
}

}  // namespace kelvarn
