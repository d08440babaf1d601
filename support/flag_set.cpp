/*
 * Tests and changes single bits in a byte span, checking the bounds before each access: flag 10 is
 * bit 2 of byte 1.
 */
#include "support/flag_set.h"

namespace kelvarn {

bool flag_test(std::span<const uint8_t> set, unsigned flag) {
  return flag / 8 < set.size() && ((set[flag / 8] >> (flag % 8)) & 1) != 0;
}

void flag_set(std::span<uint8_t> set, unsigned flag, bool on) {
  if (flag / 8 >= set.size()) return;
  uint8_t bit = static_cast<uint8_t>(1u << (flag % 8));
  if (on) {
    set[flag / 8] |= bit;
  } else {
    set[flag / 8] &= static_cast<uint8_t>(~bit);
  }
}

}  // namespace kelvarn
