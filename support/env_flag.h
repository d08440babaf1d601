#pragma once

#include <string_view>

namespace kelvarn {

// True when the variable's value, cut to 20 characters and upper-cased, is
// exactly "ON".
bool env_on(std::string_view name);

// The variable's value as a whole number from `least` up; `fallback` when it
// is unset or is anything else.
long env_number(std::string_view name, long fallback, long least = 1);

}  // namespace kelvarn
