/*
 * Lends the sysop's terminal to a command interpreter in the middle of a call. The caller's notice
 * goes out first, then the local console lets go of the terminal, the child runs to its end, and
 * the console takes the terminal back before anything more is written. Afterwards the start
 * directory is made current again.
 */
#include "console/sysop_shell.h"

#include <cstdlib>

#include "devices/keyboard.h"
#include "devices/local_console.h"
#include "devices/screen.h"
#include "devices/serial_link.h"
#include "platform/child_process.h"
#include "platform/local_sink.h"
#include "platform/working_directory.h"
#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/fatal_error.h"
#include "support/dos_file.h"

namespace kelvarn {

// An empty setting falls through to the next choice, so the result is never empty.
std::string shell_program() {
  const std::string& comspec = door_state().command_interpreter;
  if (!comspec.empty()) return comspec;
  const char* shell = std::getenv("SHELL");
  return shell && *shell ? shell : "/bin/sh";
}

void sysop_shell() {
  DoorState& s = door_state();
  // The shell gets the sysop's terminal, never the door's other descriptors,
  // which may be the caller's line.
  const int terminal = keyboard_fd();
  if (terminal < 0) {
    local_write("No local terminal: the shell cannot run.\r\n");
    return;
  }
  clear_screen();
  newline();
  newline();
  display(s.board.board_sysop_name + " has exited to DOS.  Please wait...");
  log_line("Sysop exited to DOS at " + time_text(), false);
  com_drain();
  local_write("\r\nType EXIT to return to " + s.program_name + "\r\n");

  ChildLaunch shell;
  shell.argv = {shell_program()};
  shell.stdin_fd = shell.stdout_fd = terminal;
  // Must come before run_child, so that the child finds the terminal out of raw mode.
  local_console_suspend();
  ChildResult result = run_child(shell);
  local_console_resume();
  // A failed start is reported only locally; the steps below still run.
  if (result.dos_error != 0)
    local_write("Can't run " + shell.argv[0] + ": " + dos_error_text(result.dos_error) +
                "\r\n");

  if (!change_directory(s.start_directory))
    fatal_error("Can't change back to " + s.start_directory);
  clear_screen();
  s.line_count = 1;
  newline();
  newline();
  display_line("I'm back.  Thanks for waiting!");
  log_line("Sysop back from DOS at " + time_text(), false);
  s.line_count = kLinesStop;
  s.type_ahead = "\r";
}

}  // namespace kelvarn
