// Names that come from a node, as they may be shown and logged.
#pragma once

#include <string>
#include <string_view>

namespace kelvarn {

// The name with control bytes replaced by "?", so that it cannot break a
// console line or a caller-log entry.
std::string shown_name(std::string_view name);

}  // namespace kelvarn
