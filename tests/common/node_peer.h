// The calling node's side of the caller's line in whole-program tests: the node
// library's LinePeer, on the master side of the door's pseudo-terminal.
#pragma once

#include "node/line_peer.h"

namespace kelvarn {

using NodePeer = LinePeer;

}  // namespace kelvarn
