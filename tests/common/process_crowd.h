// Several processes doing the same thing at the same moment, as door
// processes of one hub do: for the tests of the guards between doors.
#pragma once

#include <functional>

namespace kelvarn::testing {

// Forks `count` children that start `body(i)` (i = 0 .. count - 1) together
// and exit with 0 when it returns. Waits for all; the number that exited 0.
int run_in_processes(int count, const std::function<void(int)>& body);

}  // namespace kelvarn::testing
