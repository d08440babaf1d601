#pragma once
// The door's current directory, as a host path.

#include <string>
#include <string_view>

namespace kelvarn {

// Makes host_path the current directory; false when it cannot be entered.
bool change_directory(std::string_view host_path);

// The current directory; "" when the system cannot name it.
std::string current_directory();

}  // namespace kelvarn
