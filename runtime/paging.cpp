#include "runtime/paging.h"

#include "runtime/door_state.h"
#include "runtime/time_limits.h"

namespace kelvarn {

// Pages are not counted yet: output stops only for a disconnected caller or
// after Ctrl-K.
bool more_check() {
  time_limit_check();
  const DoorState& s = door_state();
  return s.dropped || s.line_count >= kLinesStop;
}

}  // namespace kelvarn
