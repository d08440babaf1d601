#include "devices/device_wait.h"

#include "devices/keyboard.h"
#include "devices/screen_output.h"
#include "devices/serial_link.h"
#include "platform/terminal.h"

namespace kelvarn {

void device_wait(int timeout_ms) {
  // The sysop sees the screen as it is while the door waits, also what was only
  // moved or blanked since the last write.
  screen_output_flush();
  FdWait waits[2];
  waits[0].fd = com_wait_fd(&waits[0].want_write);
  waits[1].fd = keyboard_fd();
  fd_wait(waits, 2, timeout_ms);
  // Take in what woke us, so that the next wait sleeps again.
  com_char_ready();
  key_ready();
}

}  // namespace kelvarn
