// The sysop's extended keys (function keys, Alt-letters, cursor keys) on the
// local keyboard, by BIOS scan code. After every key the status lines are drawn
// again: as help after Home, conference flags after PgUp, caller details after
// PgDn, and the normal display after any other key.
#pragma once

#include <cstdint>

namespace kelvarn {

// Scan codes with an action.
inline constexpr std::uint8_t kScanAltI = 23;  // input from a file on / off
inline constexpr std::uint8_t kScanAltP = 25;  // printer echo on / off
inline constexpr std::uint8_t kScanAltF = 33;  // debug trace opened / closed
inline constexpr std::uint8_t kScanAltX = 45;  // sysop flag X
inline constexpr std::uint8_t kScanAltB = 48;  // stack and heap figures
inline constexpr std::uint8_t kScanAltN = 49;  // sysop flag N
inline constexpr std::uint8_t kScanF3 = 61;    // printer toggle
inline constexpr std::uint8_t kScanF4 = 62;    // page bell toggle
inline constexpr std::uint8_t kScanF5 = 63;    // shell
inline constexpr std::uint8_t kScanF7 = 65;    // caller alarm toggle
inline constexpr std::uint8_t kScanF8 = 66;    // disconnect the caller
inline constexpr std::uint8_t kScanF9 = 67;    // display toggle
inline constexpr std::uint8_t kScanF10 = 68;   // chat
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;  // 5 minutes more
inline constexpr std::uint8_t kScanPgUp = 73;
inline constexpr std::uint8_t kScanDown = 80;  // 5 minutes less
inline constexpr std::uint8_t kScanPgDn = 81;
inline constexpr std::uint8_t kScanShiftF1 = 84;  // ..Shift-F10 93: macros 1..10
inline constexpr std::uint8_t kScanShiftF10 = 93;

// Acts on the scan code of an extended key that was read as 0.
void sysop_key(std::uint8_t scan);

}  // namespace kelvarn
