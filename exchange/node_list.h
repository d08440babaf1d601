// NODELIST: the readable list of every node registered at the hub, with its
// sysop, tag line and carried conferences, written into the work directory for
// a node that asks for it; it travels in the answer packet.
#pragma once

#include <string>
#include <string_view>

#include "netfiles/node_record.h"

namespace kelvarn {

// The four heading lines for the date text `date` (MM-DD-YY), CR LF ended.
std::string node_list_heading(std::string_view date);

// The block of lines for one registry record, CR LF ended: code, sysop,
// regional hub and tag, then the carried conferences right-justified in fields
// of 10 characters, 7 to a line, then the rule of hyphens.
std::string node_list_block(const NodeRecord& node);

// Writes work directory + "NODELIST" anew from BBS.NET, every record in file
// order, the hub's own and the caller's included.
void write_node_list();

}  // namespace kelvarn
