/*
 * Turns digits into numbers, numbers into text and old floating-point bytes into integers; no
 * function keeps state or reports an error.
 */
#include "support/number_text.h"

#include <cstdio>

namespace kelvarn {

int32_t digits_value(std::string_view text) {
  // Unsigned, since overflow of a signed value would be undefined where this one wraps.
  uint32_t value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return static_cast<int32_t>(value);
}

int16_t digits_int(std::string_view text) {
  return static_cast<int16_t>(digits_value(text));
}

std::string int_text(int16_t value) {
  return std::to_string(value);
}

std::string long_text(int32_t value) {
  // The sign counts among the eight: -12345678 gives "-1234567".
  return std::to_string(value).substr(0, 8);
}

std::string hex_word(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

int32_t mbf_double_trunc(std::span<const uint8_t, 8> mbf) {
  int exponent = mbf[7];
  if (exponent == 0) return 0;
  bool negative = (mbf[6] & 0x80) != 0;
  // 40 bits: the hidden leading 1, then the top 39 bits of the fraction.
  uint64_t mantissa = (static_cast<uint64_t>((mbf[6] & 0x7F) | 0x80) << 32) |
                      (static_cast<uint64_t>(mbf[5]) << 24) |
                      (static_cast<uint64_t>(mbf[4]) << 16) |
                      (static_cast<uint64_t>(mbf[3]) << 8) | mbf[2];
  // value = mantissa * 2^(exponent - 168); from exponent 160 on it is >= 2^31.
  if (exponent >= 160) return negative ? INT32_MIN : INT32_MAX;
  // For 1.0 the exponent is 129 and the mantissa 2^39, so shifting by 39 gives 1.
  int shift = 168 - exponent;
  // Shifting 64 bits by 64 or more is undefined; exponents up to 104 give 0 instead.
  int64_t whole = shift >= 64 ? 0 : static_cast<int64_t>(mantissa >> shift);
  return static_cast<int32_t>(negative ? -whole : whole);
}

}  // namespace kelvarn
