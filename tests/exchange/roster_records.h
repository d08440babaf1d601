// RosterEntries for the roster tests, as the hub or a node writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/roster.h"

namespace kelvarn::testing {

inline RosterEntry roster_entry(std::string_view hub, std::string_view node,
                                std::string_view date, std::string_view tag = "tag") {
  RosterEntry e;
  e.set_hub_code(hub);
  e.set_node_code(node);
  e.set_tag_line(tag);
  e.set_last_call(date);
  e.set_regional_hub('R');
  e.set_roster_mark('M');
  e.set_filler();
  return e;
}

// The entry as the purge leaves it: both codes empty, every other byte kept.
inline RosterEntry purged(RosterEntry e) {
  e.clear_codes();
  return e;
}

// A NETWORK.LST of the entries, in order.
inline std::string roster_file(const std::vector<RosterEntry>& entries) {
  std::string bytes;
  for (const RosterEntry& e : entries)
    bytes.append(reinterpret_cast<const char*>(e.bytes().data()), RosterEntry::kSize);
  return bytes;
}

}  // namespace kelvarn::testing
