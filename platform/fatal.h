#pragma once
// The one way out for conditions the door cannot survive (a failed memory
// request, a damaged heap). The runtime installs its fatal_error here; until
// then the line goes to the local console and the process exits with 99.

#include <functional>
#include <string_view>

namespace kelvarn {

// Receives the line without its line end. A handler should not return
// (tests may throw); when it does, the process exits with 99 all the same.
using FatalHandler = std::function<void(std::string_view line)>;

[[noreturn]] void fatal(std::string_view line);

// Replaces the handler. An empty function restores the default.
void set_fatal_handler(FatalHandler handler);

void reset_fatal_handler();

}  // namespace kelvarn
