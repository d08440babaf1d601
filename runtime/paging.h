// The page check before each stretch of output to the caller.
#pragma once

namespace kelvarn {

// True means: stop the output now (the caller is disconnected, or output was
// stopped by Ctrl-K or an N at the page prompt).
bool more_check();

}  // namespace kelvarn
