#pragma once

#include <string_view>

namespace kelvarn {

// True when the variable's value, cut to 20 characters and upper-cased, is
// exactly "ON".
bool env_on(std::string_view name);

}  // namespace kelvarn
