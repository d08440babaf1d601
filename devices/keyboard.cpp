#include "devices/keyboard.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>

#include "devices/screen_output.h"
#include "platform/process_state.h"
#include "platform/terminal.h"

namespace kelvarn {

namespace {

constexpr std::size_t kMaxQueued = 256;
// A terminal sends a key's sequence in one piece; an Esc alone is followed by
// nothing within this time.
constexpr int kSequenceGapMs = 30;
constexpr std::size_t kLongestSequence = 16;

struct KeyboardState {
  int fd = -1;
  bool suspended = false;
  TerminalSaved saved;
  std::deque<std::pair<std::uint8_t, std::uint8_t>> keys;  // code, scan code
  std::string partial;  // bytes of an escape sequence not yet complete
  std::uint8_t pending_scan = 0;
  bool scan_pending = false;
};

KeyboardState& keyboard() {
  static KeyboardState state;
  return state;
}

void push_key(std::uint8_t code, std::uint8_t scan) {
  if (keyboard().keys.size() < kMaxQueued) keyboard().keys.emplace_back(code, scan);
}

// Alt-letter scan codes by key position, a to z.
constexpr std::uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                         36, 37, 38, 50, 49, 24, 25, 16, 19,
                                         31, 20, 22, 47, 17, 45, 21, 44};

std::uint8_t function_key(int n, bool shift) {  // n = 1..10
  return static_cast<std::uint8_t>((shift ? 83 : 58) + n);
}

// Scan code of ESC [ number ~ (0 when unknown).
std::uint8_t tilde_key(int number, bool shift) {
  switch (number) {
    case 1:
    case 7:
      return 71;
    case 2:
      return 82;
    case 3:
      return 83;
    case 4:
    case 8:
      return 79;
    case 5:
      return 73;
    case 6:
      return 81;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(number - 10, shift);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(number - 11, shift);
    // The Shift-F1..F10 of the Linux console and rxvt.
    case 23:
    case 24:
    case 25:
    case 26:
      return function_key(number - 22, true);
    case 28:
    case 29:
      return function_key(number - 23, true);
    case 31:
    case 32:
    case 33:
    case 34:
      return function_key(number - 24, true);
    default:
      return 0;
  }
}

// Scan code of ESC [ letter or ESC O letter (0 when unknown).
std::uint8_t letter_key(char final, bool shift) {
  switch (final) {
    case 'A':
      return 72;
    case 'B':
      return 80;
    case 'C':
      return 77;
    case 'D':
      return 75;
    case 'H':
      return 71;
    case 'F':
      return 79;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final - 'P' + 1, shift);
    default:
      return 0;
  }
}

// The length of the UTF-8 sequence that `lead` starts; 0 for a byte that
// starts none.
std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A character typed on a UTF-8 terminal becomes the code-page 437 key that
// shows it (the caller's side and the message bases are in that code page);
// one without an equivalent, and a byte that is no UTF-8, gives no key.
std::size_t decode_utf8(std::string_view in, bool more_can_come) {
  const std::size_t length = utf8_length(static_cast<std::uint8_t>(in[0]));
  if (length == 0) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (i == in.size()) return more_can_come ? 0 : in.size();
    if ((static_cast<std::uint8_t>(in[i]) & 0xC0) != 0x80) return i;
  }
  const std::string_view character = in.substr(0, length);
  for (int c = 128; c < 256; ++c) {
    if (cp437_glyph(static_cast<std::uint8_t>(c)) == character) {
      push_key(static_cast<std::uint8_t>(c), 0);
      break;
    }
  }
  return length;
}

// Decodes one key at the start of `in`; the result is the number of bytes it
// used, 0 when the bytes so far are the start of a sequence that may go on
// (only while more can come).
std::size_t decode_one(std::string_view in, bool more_can_come) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(in[i]); };
  if (byte(0) >= 0x80) return decode_utf8(in, more_can_come);
  if (byte(0) != 27) {
    push_key(byte(0) == 127 ? 8 : byte(0), 0);  // Backspace as the PC sends it
    return 1;
  }
  if (in.size() == 1) {
    if (more_can_come) return 0;
    push_key(27, 0);
    return 1;
  }
  std::uint8_t second = byte(1);
  if (second != '[' && second != 'O') {
    std::uint8_t lower = second | 0x20;
    if (lower >= 'a' && lower <= 'z') {
      push_key(0, kAltLetter[lower - 'a']);
      return 2;
    }
    if (second >= '1' && second <= '9') {
      push_key(0, static_cast<std::uint8_t>(120 + second - '1'));
      return 2;
    }
    if (second == '0') {
      push_key(0, 129);
      return 2;
    }
    push_key(27, 0);
    return 1;
  }
  // ESC [ [ A..E: F1-F5 of the Linux console.
  if (second == '[' && in.size() >= 3 && byte(2) == '[') {
    if (in.size() < 4) return more_can_come ? 0 : in.size();
    if (byte(3) >= 'A' && byte(3) <= 'E')
      push_key(0, function_key(byte(3) - 'A' + 1, false));
    return 4;
  }
  std::size_t end = 2;
  while (end < in.size() && byte(end) >= 0x20 && byte(end) <= 0x3F) ++end;
  if (end == in.size()) {
    if (more_can_come) return 0;
    // Cut off: ESC O alone is Alt-O; anything else is dropped.
    if (in.size() == 2 && second == 'O') push_key(0, kAltLetter['o' - 'a']);
    return in.size();
  }
  if (byte(end) < 0x40 || byte(end) > 0x7E)
    return end;  // broken: the byte is a key again
  char final = static_cast<char>(byte(end));
  std::string params(in.substr(2, end - 2));
  int number = 0, modifier = 1;
  std::size_t semi = params.find(';');
  for (std::size_t i = 0; i < params.size() && i < semi; ++i)
    if (params[i] >= '0' && params[i] <= '9')
      number = std::min(number * 10 + (params[i] - '0'), 9999);
  if (semi != std::string::npos) modifier = std::atoi(params.c_str() + semi + 1);
  bool shift = modifier == 2;
  std::uint8_t scan = final == '~' ? tilde_key(number, shift) : letter_key(final, shift);
  if (scan != 0) push_key(0, scan);
  return end + 1;
}

void decode(bool more_can_come) {
  std::string& p = keyboard().partial;
  // No key's sequence is this long: what has come is taken as it is.
  if (p.size() > kLongestSequence) more_can_come = false;
  std::size_t used = 0;
  while (used < p.size()) {
    std::size_t n = decode_one(std::string_view(p).substr(used), more_can_come);
    if (n == 0) break;
    used += n;
  }
  p.erase(0, used);
}

int active_fd() {
  KeyboardState& k = keyboard();
  return k.suspended ? -1 : k.fd;
}

// Reads what the terminal has sent (waiting up to timeout_ms for the first byte)
// and decodes it; an incomplete escape sequence gets a short time to finish.
void take_in(int timeout_ms) {
  KeyboardState& k = keyboard();
  for (;;) {
    int fd = active_fd();
    if (fd < 0) return decode(false);
    FdReady r = fd_look(fd, false, timeout_ms);
    if (!r.readable && !r.hung_up) return decode(false);
    unsigned char buf[64];
    long n = fd_read_some(fd, buf, sizeof buf);
    if (n < 0) {
      keyboard_attach(-1);  // the terminal is gone; no more keys from it
      return decode(false);
    }
    k.partial.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    decode(true);
    if (k.partial.empty()) return;
    timeout_ms = kSequenceGapMs;
  }
}

}  // namespace

void keyboard_reset() {
  keyboard_attach(-1);
  keyboard() = KeyboardState{};
}
KELVARN_PROCESS_STATE(keyboard, keyboard_reset);

void keyboard_attach(int fd) {
  KeyboardState& k = keyboard();
  if (k.fd >= 0 && !k.suspended) terminal_restore(k.fd, k.saved);
  k.fd = fd;
  k.suspended = false;
  k.saved = TerminalSaved{};
  if (fd >= 0) k.saved = terminal_raw_begin(fd);
}

int keyboard_fd() {
  return active_fd();
}

void keyboard_suspend() {
  KeyboardState& k = keyboard();
  if (k.fd < 0 || k.suspended) return;
  terminal_restore(k.fd, k.saved);
  k.suspended = true;
}

void keyboard_resume() {
  KeyboardState& k = keyboard();
  if (k.fd < 0 || !k.suspended) return;
  k.saved = terminal_raw_begin(k.fd);
  k.suspended = false;
}

bool key_ready() {
  KeyboardState& k = keyboard();
  take_in(
      0);  // always, so that typed bytes never sit in the terminal and wake every wait
  return k.scan_pending || !k.keys.empty();
}

std::uint8_t read_key() {
  KeyboardState& k = keyboard();
  if (k.scan_pending) {
    k.scan_pending = false;
    return k.pending_scan;
  }
  while (k.keys.empty()) {
    if (active_fd() < 0) {
      take_in(0);
      if (k.keys.empty()) return 255;  // no keyboard to wait for
    } else {
      take_in(100);
    }
  }
  auto [code, scan] = k.keys.front();
  k.keys.pop_front();
  if (code == 0) {
    k.pending_scan = scan;
    k.scan_pending = true;
  }
  return code;
}

void keyboard_feed(std::string_view terminal_bytes) {
  keyboard().partial.append(terminal_bytes);
  decode(false);
}

void keyboard_push(std::uint8_t code, std::uint8_t scan) {
  push_key(code, scan);
}

}  // namespace kelvarn
