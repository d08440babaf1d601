// The version of the door and its tools, as --version prints it.
#pragma once

namespace kelvarn {

inline constexpr char kVersion[] = "4.6";

}  // namespace kelvarn
