/*
 * Ties the screen model, the keyboard and the idle wait to the standard descriptors, and undoes
 * this on stop. Start chooses the devices before local text and idle waiting are routed to them;
 * stop does nothing unless start came first. Suspend and resume leave that routing in place and
 * only release and retake the terminal.
 */
#include "devices/local_console.h"

#include <unistd.h>

#include "devices/device_wait.h"
#include "devices/keyboard.h"
#include "devices/screen.h"
#include "devices/screen_output.h"
#include "devices/serial_link.h"
#include "platform/idle.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"
#include "platform/terminal.h"

namespace kelvarn {

namespace {

struct LocalConsoleState {
  bool started = false;
};

LocalConsoleState& local_console() {
  static LocalConsoleState state;
  return state;
}
KELVARN_PROCESS_STATE(local_console, [] { local_console() = LocalConsoleState{}; });

bool is_line(int fd) {
  return com_device_is(fd);
}

void choose_devices() {
  if (is_line(STDOUT_FILENO)) {
    bool log = !is_line(STDERR_FILENO);
    screen_output_set(log ? ScreenOutput::plain : ScreenOutput::none, STDERR_FILENO);
  } else {
    screen_output_set(
        terminal_is_tty(STDOUT_FILENO) ? ScreenOutput::terminal : ScreenOutput::plain,
        STDOUT_FILENO);
  }
  bool keyboard = terminal_is_tty(STDIN_FILENO) && !is_line(STDIN_FILENO);
  // Acts only on a change, because keyboard_attach restores the terminal settings and enters raw
  // mode anew on each call.
  if (keyboard != (keyboard_fd() == STDIN_FILENO))
    keyboard_attach(keyboard ? STDIN_FILENO : -1);
}

}  // namespace

void local_console_start() {
  local_console().started = true;
  choose_devices();
  set_local_sink([](std::string_view text) { screen_write(text); });
  set_idle_waiter([] { device_wait(kIdleSliceMs); });
}

void local_console_stop() {
  if (!local_console().started) return;
  // Cleared before the teardown, so a call made during it returns at once.
  local_console().started = false;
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
