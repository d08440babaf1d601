#pragma once
// Flag sets: flag n is bit (n mod 8) of byte (n div 8), bit 0 the lowest.
// Flags beyond the set read as clear and cannot be set.

#include <cstdint>
#include <span>

namespace kelvarn {

bool flag_test(std::span<const uint8_t> set, unsigned flag);

void flag_set(std::span<uint8_t> set, unsigned flag, bool on);

}  // namespace kelvarn
