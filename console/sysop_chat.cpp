/*
 * Runs a key loop that echoes both parties' keys through chat_key, which wraps by the cursor
 * column and the key before. The credit rate is switched for the chat and restored at its end, and
 * chat_active spans the whole of it.
 */
#include "console/sysop_chat.h"

#include <cstdint>

#include "devices/screen.h"
#include "platform/local_sink.h"
#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "runtime/display.h"
#include "runtime/display_file.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"
#include "runtime/time_limits.h"

namespace kelvarn {

namespace {

constexpr char kChatRate = '7';
constexpr int kWrapAfterBlank = 68;  // a word begun past this column moves down
constexpr int kRightEdge = 79;       // nothing is typed from this column on

// Only the start of a word is wrapped early: after a blank, a letter at column 70 opens a new
// line, while a word begun at 68 runs on to column 78 and breaks at 79. Backspace stops at column
// 1 and never returns to the line above.
void chat_key(std::uint8_t key, std::uint8_t previous) {
  int column = where_x();
  switch (key) {
    case 8:
    case 127:
      if (column > 1) display("\x08 \x08");
      break;
    case 10:
    case 26:
    case 27:
    case kKeyNone:
      break;
    case ' ':
      if (column < kRightEdge)
        display_char(' ');
      else
        newline();
      break;
    case 13:
      newline();
      break;
    default:
      // A word that would run past the edge starts on the next line.
      if ((previous == ' ' && column > kWrapAfterBlank) || column >= kRightEdge)
        newline();
      display_char(char(key));
      break;
  }
}

}  // namespace

void sysop_chat() {
  DoorState& s = door_state();
  if (s.chat_active) return;
  s.chat_active = true;
  const char rate_before = s.credit_rate;
  newline();
  newline();
  local_write("Press (ESC) to exit chat mode.  ");
  log_line("Sysop CHAT active at " + time_text(), true);
  display_file("ZEVCHAT", 0);
  std::uint8_t previous = 0;
  for (;;) {
    // Selected again for each key, so a rate changed during the last key does not stay for the
    // rest of the chat.
    select_credit_rate(kChatRate);
    std::uint8_t key = get_key();
    bool from_sysop = s.key_from_sysop;
    if (key == kKeyGone) break;
    display(colour_code(from_sysop ? kColourGreen : kColourWhite));
    if (key == 27 && from_sysop) break;
    chat_key(key, previous);
    previous = key;
  }
  newline();
  log_line("Sysop CHAT ended at " + time_text(), true);
  display(colour_code(kColourPlain));
  select_credit_rate(rate_before);
  s.chat_active = false;
}

}  // namespace kelvarn
