// The sysop's extended keys (function keys, Alt-letters) on the local keyboard.
#pragma once

#include <cstdint>

namespace kelvarn {

// Acts on the scan code of an extended key that was read as 0.
void sysop_key(std::uint8_t scan);

}  // namespace kelvarn
