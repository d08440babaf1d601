// The sysop console's part in the runtime. The console is built on the runtime
// (it reads keys, displays, changes the caller's time), so the runtime never
// calls it by name: the console installs these hooks at start-up, the way the
// exchange installs its shared-file probe. Until it does, there are no status
// lines and the sysop's extended keys do nothing.
#pragma once

#include <cstdint>

namespace kelvarn {

struct ConsoleHooks {
  void (*status_start)() = nullptr;   // lines 24-25 reserved, the normal display
  void (*status_normal)() = nullptr;  // the normal display drawn again
  void (*status_end)() = nullptr;     // lines 24-25 blanked and given back
  void (*sysop_key)(std::uint8_t scan) = nullptr;  // an extended local key
  void (*flag_files)() = nullptr;                  // the "More:" prompt's F answer
};

void set_console_hooks(const ConsoleHooks& hooks);
void reset_console_hooks();

// Each calls the installed hook, or does nothing when there is none.
void console_status_start();
void console_status_normal();
void console_status_end();
void console_sysop_key(std::uint8_t scan);
void console_flag_files();

}  // namespace kelvarn
