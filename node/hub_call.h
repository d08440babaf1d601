// One call of a hub by a node: the node's packet goes up, the re-receive prompt
// is answered as told, the answer packet comes down. The line is a serial
// device already connected to the hub's door, a telnet connection to a BBS
// that gives its door the socket, or a pseudo-terminal whose other end is given
// to a door started here (as KELVARN_COM1), the way a BBS starts its door with
// the caller on the line. A call ends as soon as the door has ended or hung up.
#pragma once

#include <string>
#include <vector>

#include "node/line_peer.h"

namespace kelvarn {

// The end of the door's re-receive question ("Do You Wish to Re-Receive Your
// Previous Mail Packet? [y/N] : "), which is what the node waits for.
inline constexpr char kReReceivePrompt[] =
    "Re-Receive Your Previous Mail Packet? [y/N] : ";

struct CallRequest {
  std::string packet;  // the node's code.OUT
  std::string inbox;   // directory the answer packet is received into
  // The answer to the re-receive prompt ("Y" or "N"); empty: no answer, the
  // door's own time-out decides.
  std::string re_receive = "N";
  std::string device;             // a serial device; empty: start `door`
  std::string telnet;             // HOST:PORT of a telnet line; empty: none
  std::vector<std::string> door;  // the door's command line
  std::string door_directory;     // its working directory; empty: ours
  std::string door_console;       // file for the door's local console; empty: none
  int timeout_s = 180;            // for the whole call
  zmodem::Options transfer;       // the node's side of the transfers
};

struct CallResult {
  std::string error;         // "" when the call ran; else why it could not
  bool sent = false;         // the packet went up
  bool prompted = false;     // the door asked the re-receive question
  bool received = false;     // the answer packet came down
  int door_exit = -1;        // the door's exit code (started door only)
  std::string caller_view;   // what the door wrote on the line outside transfers
  std::string transfer_log;  // why a transfer failed
};

CallResult call_hub(const CallRequest& request);

}  // namespace kelvarn
