/*
 * Merges the local keyboard, queued type-ahead, an input file and the caller's line into one
 * stream of key codes. get_key takes type-ahead first, then the file, and only then waits, polling
 * the keyboard ahead of the line. get_key_timed polls key_waiting and hands over to get_key. The
 * shared dropped flag ties it together: carrier_check or the idle time-out sets it, and the wait
 * then answers kKeyGone.
 */
#include "runtime/keys.h"

#include "devices/dos_console.h"
#include "devices/keyboard.h"
#include "devices/serial_link.h"
#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "runtime/console_hooks.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/time_limits.h"
#include "support/time_slice.h"

namespace kelvarn {

namespace {

constexpr std::int32_t kElapsedLimit = 9999;

// Key from the sysop's input file, when one is in use and not at its end.
bool key_from_file(std::uint8_t& key) {
  DoorState& s = door_state();
  if (!s.input_from_file) return false;
  if (text_at_end(s.input_file)) {
    text_close(s.input_file);
    s.input_from_file = false;
    return false;
  }
  key = std::uint8_t(text_read_char(s.input_file));
  return true;
}

// In mode P the serial service echoed the byte on the local screen itself.
void erase_service_echo(std::uint8_t key) {
  // A printing key is stepped back over and blanked; a backspace only moved the cursor left, so
  // one blank puts it back.
  if (key >= 32)
    dos_console_write("\b \b");
  else if (key == 8)
    dos_console_write(" ");
}

// The seconds of waiting at which the status line is redrawn and, after the
// first minute, a bell reminds an idle caller.
bool reminder_second(std::int32_t elapsed) {
  std::int32_t s = elapsed % 60;
  return s == 2 || s == 30 || s == 55 || s == 58;
}

std::uint8_t wait_for_key() {
  DoorState& s = door_state();
  com_drain();
  com_settings().pause_char = 255;  // Ctrl-S is an ordinary key now
  std::int32_t start = seconds_of_day();
  std::int32_t last = 0;
  for (;;) {
    time_limit_check();
    if (s.dropped) return kKeyGone;
    if (key_ready()) {
      s.key_from_sysop = true;
      std::uint8_t key = read_key();
      // A zero announces a two-part key: the second read goes to the sysop's console, and the
      // caller of get_key sees no key.
      if (key == 0) {
        console_sysop_key(read_key());
        return kKeyNone;
      }
      // A local 227 must not pass for a lost caller.
      return key == kKeyGone ? kKeyNone : key;
    }
    if (!s.local_login) {
      if (!com_carrier()) {
        carrier_check();
        // The carrier may have returned during carrier_check's grace time, so it is looked at
        // again.
        if (!com_carrier()) return kKeyGone;
      }
      if (com_char_ready()) {
        std::uint8_t key = com_get_char();
        if (key != kCarrierLost) {
          if (!com_settings().local_display) erase_service_echo(key);
          return key;
        }
      }
    }
    std::int32_t elapsed = seconds_of_day() - start;
    // Past midnight the difference turns negative, for example 5 - 86390; counting starts again
    // from the present second.
    if (elapsed < 0 || elapsed > kElapsedLimit) {
      elapsed = 0;
      start = seconds_of_day();
    }
    // The branches below run at most once in each new second; the rest of the time goes to other
    // processes.
    if (elapsed == last) {
      give_up_slice();
    } else if (s.board.keyboard_timeout > 0 && elapsed / 60 >= s.board.keyboard_timeout) {
      newline();
      log_line("Keyboard Time Expired!", true);
      s.dropped = true;
      return kKeyGone;
    } else if (reminder_second(elapsed)) {
      console_status_normal();
      // Half a minute of idling switches the credit rate to '0' until get_key restores the saved
      // one. In chat the count also restarts here, which holds off the time-out.
      if (elapsed >= 30) {
        select_credit_rate('0');
        if (s.chat_active) start = seconds_of_day();
      }
      if (elapsed > 60) bell();
    }
    last = elapsed;
  }
}

}  // namespace

bool key_waiting() {
  if (door_state().local_login) return key_ready();
  // A missing carrier counts as a waiting key, so that pollers go on to get_key and learn that the
  // caller is gone.
  return key_ready() || com_char_ready() || !com_carrier();
}

std::uint8_t get_key() {
  DoorState& s = door_state();
  char rate = s.credit_rate;
  std::uint8_t key;
  // Type-ahead was typed locally; the input file stands for the caller.
  s.key_from_sysop = !s.type_ahead.empty();
  if (!s.type_ahead.empty()) {
    key = std::uint8_t(s.type_ahead[0]);
    s.type_ahead.erase(0, 1);
  } else if (!key_from_file(key)) {
    key = wait_for_key();
  }
  select_credit_rate(rate);
  return key;
}

std::uint8_t get_key_timed(int ms) {
  std::int32_t start = millis_of_day();
  std::int32_t deadline = start + ms;
  for (;;) {
    if (key_waiting()) return get_key();
    std::int32_t now = millis_of_day();
    if (now > deadline || now < start) return kKeyNone;
    give_up_slice();
  }
}

void carrier_check() {
  DoorState& s = door_state();
  // Turns away nested calls while the delay and the log message run.
  if (s.in_carrier_check) return;
  if (s.local_login || s.dropped || s.signed_off || com_carrier()) return;
  s.in_carrier_check = true;
  delay_ms(2000);
  if (!com_carrier()) {
    if (s.mode_letter == '-' || s.mode_letter == 'N') {
      newline();
      log_line("Carrier Lost ...", true);
    }
    s.dropped = true;
  }
  s.in_carrier_check = false;
}

void go_off_hook() {
  DoorState& s = door_state();
  if (s.local_login) return;
  // DTR goes up before anything is sent and drops only 2 seconds after the command has drained.
  // The pauses add up to 5 seconds.
  newline();
  dos_console_write("Going Off-Hook ...");
  newline();
  delay_ms(500);
  com_raise_dtr();
  delay_ms(1000);
  com_send("\r");
  com_drain();
  delay_ms(1000);
  com_send(s.board.off_hook_command + "\r");
  com_drain();
  delay_ms(2000);
  com_lower_dtr();
  delay_ms(500);
}

}  // namespace kelvarn
