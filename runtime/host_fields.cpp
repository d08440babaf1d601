/*
 * Moves texts and numbers between C++ values and a caller's raw record, which must be at least as
 * long as the offset plus the field's width.
 */
#include "runtime/host_fields.h"

namespace kelvarn {

std::string host_text(const std::uint8_t* record, std::size_t at, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(record + at), width);
}

void set_host_text(std::uint8_t* record, std::size_t at, std::size_t width,
                   std::string_view text) {
  for (std::size_t i = 0; i < width; ++i)
    record[at + i] = i < text.size() ? std::uint8_t(text[i]) : std::uint8_t(' ');
}

std::int16_t host_int16(const std::uint8_t* record, std::size_t at) {
  // The bytes FE FF join as 0xFFFE, which comes back as -2.
  return std::int16_t(std::uint16_t(record[at] | (record[at + 1] << 8)));
}

void set_host_int16(std::uint8_t* record, std::size_t at, std::int16_t value) {
  std::uint16_t v = std::uint16_t(value);
  record[at] = std::uint8_t(v & 0xFF);
  record[at + 1] = std::uint8_t(v >> 8);
}

std::string trim_right(std::string_view text) {
  // The unsigned comparison keeps characters from 128 up, which a signed char would make negative.
  std::size_t n = text.size();
  while (n > 0 && std::uint8_t(text[n - 1]) <= 32) --n;
  return std::string(text.substr(0, n));
}

}  // namespace kelvarn
