// The sysop console plugged into the runtime: its status lines, its extended
// keys and the file flagging of the "More:" prompt.
#pragma once

namespace kelvarn {

// Installs the console's hooks (runtime/console_hooks.h); done once at start-up.
void install_sysop_console();

}  // namespace kelvarn
