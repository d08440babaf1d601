#include "console/status_line.h"

namespace kelvarn {

// The status lines are not drawn yet: the whole screen stays the window.
void status_start() {}
void status_draw(int) {}
void status_end() {}

}  // namespace kelvarn
