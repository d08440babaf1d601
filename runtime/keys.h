// Keys from the sysop's keyboard, the type-ahead, the sysop's input file and
// the caller's line; the carrier watch and the modem's off-hook sequence.
// Every key read gives 227 when the caller is gone or has been disconnected,
// and 255 when no key came.
#pragma once

#include <cstdint>

namespace kelvarn {

inline constexpr std::uint8_t kKeyGone = 227;
inline constexpr std::uint8_t kKeyNone = 255;

bool key_waiting();
// Waits for a key, watching the time limit, the carrier and the keyboard
// time-out.
std::uint8_t get_key();
// get_key when a key comes within ms (at most 32767); 255 otherwise, and at
// once when midnight passes.
std::uint8_t get_key_timed(int ms);

// After 2 s of grace, disconnects a caller whose carrier is gone.
void carrier_check();
void go_off_hook();

}  // namespace kelvarn
