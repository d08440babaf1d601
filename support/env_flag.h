#pragma once

#include <string_view>

namespace kelvarn {

// True when the variable's value, cut to 20 characters and upper-cased, is
// exactly "ON".
bool env_on(std::string_view name);

// The variable's value as a whole number from 1 up; `fallback` when it is
// unset or is anything else.
long env_number(std::string_view name, long fallback);

}  // namespace kelvarn
