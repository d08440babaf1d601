/*
 * Reads on/off and numeric settings from environment variables, where an unset variable gives
 * false or the fallback.
 */
#include "support/env_flag.h"

#include <cstdlib>
#include <string>

#include "support/name_text.h"

namespace kelvarn {

bool env_on(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return false;
  std::string text = std::string(value).substr(0, 20);
  upcase_text(text);
  return text == "ON";
}

long env_number(std::string_view name, long fallback, long least) {
  const char* value = std::getenv(std::string(name).c_str());
  // Empty text is caught here, since strtol would leave end at the terminator and it would pass as
  // 0.
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  return *end == '\0' && number >= least ? number : fallback;
}

}  // namespace kelvarn
