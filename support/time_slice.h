#pragma once

namespace kelvarn {

// Gives the rest of the time slice away; every turn of every idle wait of the
// door calls it. It sleeps briefly (platform/idle.h) and never spins, and it
// is a stop point (platform/stop_request.h).
void give_up_slice();

}  // namespace kelvarn
