// The sysop's shell: the caller is told to wait, the local terminal is handed
// to the command interpreter (COMSPEC, else SHELL, else /bin/sh) until it ends,
// then taken back. The caller's line stays open meanwhile and is never given to
// the shell. Without a local terminal there is no shell, only a local line.
#pragma once

#include <string>

namespace kelvarn {

void sysop_shell();

// The program the shell runs.
std::string shell_program();

}  // namespace kelvarn
