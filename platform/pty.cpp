/*
 * Opens a pseudo-terminal pair through the usual grant, unlock and name steps, and closes its ends
 * one by one or together. A closed end is stored as -1, so closing it again does nothing.
 */
#include "platform/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/os.h"
#include "platform/terminal.h"

namespace kelvarn {

bool pty_open(PtyPair* pair) {
  *pair = PtyPair{};
  int master = os::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  const char* name = nullptr;
  if (grantpt(master) != 0 || unlockpt(master) != 0 ||
      (name = ptsname(master)) == nullptr) {
    os::close(master);
    return false;
  }
  int slave = os::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    os::close(master);
    return false;
  }
  terminal_raw_begin(slave);
  pair->master = master;
  pair->slave = slave;
  // ptsname returns storage that a later call may overwrite, so the path is copied into the pair.
  pair->slave_path = name;
  return true;
}

void pty_close_master(PtyPair* pair) {
  if (pair->master >= 0) os::close(pair->master);
  pair->master = -1;
}

void pty_close_slave(PtyPair* pair) {
  if (pair->slave >= 0) os::close(pair->slave);
  pair->slave = -1;
}

void pty_close(PtyPair* pair) {
  pty_close_master(pair);
  pty_close_slave(pair);
}

}  // namespace kelvarn
