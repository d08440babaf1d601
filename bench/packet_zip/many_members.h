// The unpacking of packets of many empty members, as a hostile node sends
// them: the time per member must not grow with the number of members.
#pragma once

#include <string>

namespace kelvarn {

// Unpacks packets of 6,500 and 65,000 empty members in `dir` (mapped as drive
// C) and prints both times and the time per member. False when one fails.
bool bench_many_members(const std::string& dir);

}  // namespace kelvarn
