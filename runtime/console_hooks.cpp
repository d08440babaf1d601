/*
 * One set of function pointers is kept for the process, and each call is passed on only when its
 * pointer is set, so callers need not know whether a console is there.
 */
#include "runtime/console_hooks.h"

#include "platform/process_state.h"

namespace kelvarn {

namespace {

ConsoleHooks hooks;

}  // namespace

void set_console_hooks(const ConsoleHooks& installed) {
  // The whole set is replaced: a hook left null in the new one is turned off.
  hooks = installed;
}
void reset_console_hooks() {
  hooks = ConsoleHooks{};
}
KELVARN_PROCESS_STATE(console_hooks, reset_console_hooks);

void console_status_start() {
  if (hooks.status_start) hooks.status_start();
}
void console_status_normal() {
  if (hooks.status_normal) hooks.status_normal();
}
void console_status_end() {
  if (hooks.status_end) hooks.status_end();
}
void console_sysop_key(std::uint8_t scan) {
  if (hooks.sysop_key) hooks.sysop_key(scan);
}
void console_flag_files() {
  if (hooks.flag_files) hooks.flag_files();
}

}  // namespace kelvarn
