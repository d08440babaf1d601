// A node's packet code.OUT, as the node's mail program builds it before it
// calls the hub: a ZIP archive holding the node's own record code.INF, its user
// list code.USR, its roster NETWORK.LST and one conference message file per
// conference with something to send.
//
// The node directory holds what goes in: NETWORK.LST when the node has a
// roster, and a subdirectory per conference (named exactly like it) whose
// *.TXT files are messages written as text (message_text.h), one per file,
// taken in name order. Messages can also come from the node's own message
// bases: everything numbered above a given number, exported as the hub exports.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "netfiles/node_record.h"

namespace kelvarn {

struct BaseSource {
  std::string conference;
  std::string base_path;  // the node's message base (its index beside it)
  double above = 0;       // messages numbered above this are sent
};

struct NodePacketRequest {
  std::string directory;           // the node directory; code.OUT is written into it
  NodeRecord own;                  // the .INF; its BBS code names every file
  std::vector<std::string> users;  // names for code.USR; none: no code.USR
  std::vector<BaseSource> bases;
  std::string date, time;  // for text messages without their own Date:/Time:
};

struct PacketConference {
  std::string name;
  std::size_t messages = 0;
};

struct NodePacketResult {
  std::string error;   // "" when the packet was written
  std::string packet;  // directory + "/" + code + ".OUT"
  std::vector<std::string> members;
  std::vector<PacketConference> conferences;
};

NodePacketResult pack_node_packet(const NodePacketRequest& request);

// The user list code.USR for these names: the 16-bit name fingerprint of each
// name as the hub compares it (upper case, blank padded to 25), low byte first.
std::string user_list_bytes(const std::vector<std::string>& names);

}  // namespace kelvarn
