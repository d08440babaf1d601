/*
 * Waits in idle_wait first, then passes the stop point.
 */
#include "support/time_slice.h"

#include "platform/idle.h"
#include "platform/stop_request.h"

namespace kelvarn {

void give_up_slice() {
  idle_wait();
  stop_point();
}

}  // namespace kelvarn
