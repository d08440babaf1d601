// A pseudo-terminal pair: the slave stands for the caller's line as the door
// sees it, the master is the remote end (a test, a simulated node, a tool).
#pragma once

#include <string>

namespace kelvarn {

struct PtyPair {
  int master = -1;
  int slave = -1;
  std::string slave_path;  // e.g. /dev/pts/7, usable as KELVARN_COM1
};

// Opens a new pair; the slave starts in raw mode (so bytes pass both ways as they
// are) and neither end becomes a controlling terminal. False (both -1) on failure.
bool pty_open(PtyPair* pair);

// Closes whichever ends are still open and marks them closed. Closing the master
// is the remote end hanging up.
void pty_close_master(PtyPair* pair);
void pty_close_slave(PtyPair* pair);
void pty_close(PtyPair* pair);

}  // namespace kelvarn
