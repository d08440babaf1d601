/*
 * Pads a name to 9 characters and never cuts a longer one.
 */
#include "msgbase/conference_line.h"

namespace kelvarn {

std::string padded_conference_name(std::string_view name) {
  std::string padded(name);
  if (padded.size() < 9) padded.resize(9, ' ');
  return padded;
}

}  // namespace kelvarn
