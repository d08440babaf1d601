#include "support/time_slice.h"

#include "platform/idle.h"

namespace kelvarn {

void give_up_slice() {
  idle_wait();
}

}  // namespace kelvarn
