// The serial link to the caller's modem: text out, keys in, the carrier and DTR.
//
// The line for COM1 / COM2 is named by KELVARN_COM1 / KELVARN_COM2: a terminal
// device (serial port or pseudo-terminal slave) or "fd:N", a descriptor inherited
// from the program that started the door. Direct mode (bios_mode false) keeps the
// 3,000-byte receive and transmit rings with Ctrl-S / Ctrl-K / 227 handling and
// CTS; there is no interrupt, so the rings are serviced from the foreground at
// every call below and in every wait. BIOS mode moves one byte at a time without
// filtering. Waits sleep in poll() with short time-outs and end when the carrier
// is gone.
//
// Carrier: DCD when the device reports modem lines, otherwise present while the
// other end keeps the connection open. DTR: the modem line where there is one;
// otherwise lowering DTR ends the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarn {

// The byte com_get_char gives when the carrier is gone; never stored in direct mode.
inline constexpr std::uint8_t kCarrierLost = 227;
inline constexpr std::size_t kComRingSize = 3000;

// Set by the door's start-up before com_open.
struct ComSettings {
  std::int16_t com_port = 0;  // 0 = COM1, 1 = COM2, -1 = none
  bool bios_mode = true;
  bool local_display = true;  // false in mode P
  bool local_login = true;    // while true no device is opened and nothing is sent
  bool cts_ignored = false;
  bool strip_high_bit = false;   // direct mode: bit 7 cleared on received bytes
  std::uint8_t pause_char = 19;  // com_send sets 19; the key wait sets 255
  // Run by com_cancel_output after the transmit ring is emptied: the console sets
  // its line counter to 2,000 and its type-ahead to a single carriage return.
  void (*on_cancel_output)() = nullptr;
};
ComSettings& com_settings();

// Closes any open line (restoring it) and puts settings and state back to their
// start values: closed, BIOS mode, no port.
void com_reset();

void com_open();
// Why the last com_open found no device for a remote caller ("COM1: cannot
// open /dev/ttyS9 (...)"); "" when it found one or was not asked to.
const std::string& com_open_problem();
// Drains, puts the line's terminal settings, descriptor flags and modem lines back
// as com_open found them; continues in BIOS mode (later sends still go out).
void com_close();

void com_send(std::string_view text);
bool com_char_ready();
std::uint8_t com_get_char();  // waits; kCarrierLost when the carrier is gone
bool com_carrier();
void com_drain();  // direct mode: until the transmit ring is empty or no carrier
void com_lower_dtr();
void com_raise_dtr();
void com_cancel_output();
void com_service();

// Bytes waiting in the transmit ring (0 in BIOS mode).
std::size_t com_output_queued();
// Waits until at most `max_queued` bytes are queued, or the carrier is gone.
void com_wait_output_below(std::size_t max_queued);

// Byte transfer for the door's file transfers: no filtering, no rings (what
// the receive ring holds comes first, the transmit ring is drained before).
// com_transfer_read waits up to timeout_ms; it returns the count read, 0 after
// the time-out, -1 when the carrier is gone. com_transfer_write writes all of
// it, waiting for room; false when the carrier is gone or the line takes
// nothing for a minute.
long com_transfer_read(unsigned char* buf, std::size_t size, int timeout_ms);
bool com_transfer_write(const unsigned char* bytes, std::size_t size);
// Puts com_open's raw settings back on the line. The two ends of a
// pseudo-terminal share one set of settings, and a program on the other end
// (lrzsz's, as it starts) can take the line out of raw mode: every byte then
// goes through the terminal's slow path, several times slower, and XON/XOFF
// act on the door's output. com_close still restores what com_open found.
void com_transfer_reclaim_settings();

// True when KELVARN_COM1 or KELVARN_COM2 names the terminal, socket or file that
// `fd` leads to, so that the local console can keep off the caller's line.
bool com_device_is(int fd);

// For the door's idle wait: the descriptor to poll for input (and, with
// *want_write, for room to send queued output), or -1 when nothing on the line
// can wake the door. After the wait, com_char_ready takes in what arrived.
int com_wait_fd(bool* want_write);

}  // namespace kelvarn
