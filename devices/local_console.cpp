#include "devices/local_console.h"

#include <unistd.h>

#include "devices/device_wait.h"
#include "devices/keyboard.h"
#include "devices/screen.h"
#include "devices/screen_output.h"
#include "platform/idle.h"
#include "platform/local_sink.h"
#include "platform/terminal.h"

namespace kelvarn {

void local_console_start() {
  screen_output_set(
      terminal_is_tty(STDOUT_FILENO) ? ScreenOutput::terminal : ScreenOutput::plain,
      STDOUT_FILENO);
  set_local_sink([](std::string_view text) { screen_write(text); });
  if (terminal_is_tty(STDIN_FILENO)) keyboard_attach(STDIN_FILENO);
  set_idle_waiter([] { device_wait(kIdleSliceMs); });
}

void local_console_stop() {
  reset_idle_waiter();
  keyboard_attach(-1);
  screen_output_finish();
  screen_output_set(ScreenOutput::none, -1);
  reset_local_sink();
}

void local_console_suspend() {
  keyboard_suspend();
  screen_output_finish();
}

void local_console_resume() {
  keyboard_resume();
  screen_output_redraw();
}

}  // namespace kelvarn
