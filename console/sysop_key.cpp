#include "console/sysop_key.h"

namespace kelvarn {

// No sysop key has an action yet: the key has been read and is ignored.
void sysop_key(std::uint8_t) {}

}  // namespace kelvarn
