// The local keyboard: standard input when it is a terminal, in raw mode. Keys
// come as BIOS codes: an ordinary key is its byte (Enter 13, Backspace 8, Esc
// 27); an extended key is 0 on one read_key and its scan code on the next.
// Terminal sequences decoded: F1-F10 (59-68), Shift-F1..F10 (84-93), Alt-letters
// (Esc then the letter: Alt-A 30 ... Alt-Z 44 by key position), Home 71, Up 72,
// PgUp 73, Left 75, Right 77, End 79, Down 80, PgDn 81, Ins 82, Del 83, and
// Alt-1..Alt-0 (120-129). Both the xterm forms (ESC O P, ESC [ 1 ; 2 P, ESC [ 15
// ; 2 ~) and the Linux console / rxvt forms (ESC [ [ A, ESC [ 23 ~ ... 34 ~ for
// Shift-F1..F10) are understood; other modifiers give the plain key. An Esc
// followed by nothing within a moment is the Esc key; unknown sequences give
// no key. UTF-8 characters become their code-page 437 byte ("é" 130, "░" 176);
// one that code page lacks gives no key, as does a byte that is no UTF-8.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvarn {

// Forgets queued keys and the pending scan code; no source attached.
void keyboard_reset();

// Attaches a terminal descriptor as the source (raw mode for as long as it is
// attached), or detaches it (-1) and puts its settings back.
void keyboard_attach(int fd);
int keyboard_fd();  // -1 when none
// While a child program uses the terminal: settings put back; then raw again.
void keyboard_suspend();
void keyboard_resume();

bool key_ready();
// Next key; waits for one. Without a source and with nothing queued there is
// nothing to wait for, and the result is 255.
std::uint8_t read_key();

// The test and input seam: bytes as a terminal sends them (decoded like typed
// keys), or one key as the BIOS reports it (code 0 with a scan code for an
// extended key).
void keyboard_feed(std::string_view terminal_bytes);
void keyboard_push(std::uint8_t code, std::uint8_t scan);

}  // namespace kelvarn
