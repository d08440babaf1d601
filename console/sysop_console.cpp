/*
 * Puts the console's functions into one hook set and hands it over whole; the lambda supplies the
 * kind that status_draw needs.
 */
#include "console/sysop_console.h"

#include "console/flag_files.h"
#include "console/status_line.h"
#include "console/sysop_key.h"
#include "runtime/console_hooks.h"

namespace kelvarn {

void install_sysop_console() {
  ConsoleHooks hooks;
  hooks.status_start = status_start;
  hooks.status_normal = [] { status_draw(kStatusNormal); };
  hooks.status_end = status_end;
  hooks.sysop_key = sysop_key;
  hooks.flag_files = flag_files;
  set_console_hooks(hooks);
}

}  // namespace kelvarn
