/*
 * Replaces control characters, including DEL (127), and leaves bytes from 128 up unchanged.
 */
#include "exchange/shown_name.h"

namespace kelvarn {

std::string shown_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < ' ' || c == 127) c = '?';
  }
  return out;
}

}  // namespace kelvarn
