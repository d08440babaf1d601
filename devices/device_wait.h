// The door's idle wait: sleeps in poll() on the caller's line and the local
// keyboard for at most timeout_ms, waking early for a key, a byte from the
// caller, room for held output or a hang-up; then services the serial link.
#pragma once

namespace kelvarn {

void device_wait(int timeout_ms);

}  // namespace kelvarn
