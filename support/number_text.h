#pragma once
// Conversions between numbers and text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvarn {

// The decimal digits of the text taken in order, every other character
// skipped ("12-05-89" gives 120589, "-7" gives 7); 0 without digits. More
// digits than 32 bits hold wrap around.
int32_t digits_value(std::string_view text);

// digits_value kept to 16 bits.
int16_t digits_int(std::string_view text);

// Decimal, "-" when negative, no blanks or leading zeros.
std::string int_text(int16_t value);

// The same for 32 bits, cut to its first 8 characters.
std::string long_text(int32_t value);

// Exactly 4 upper-case hexadecimal digits of the low 16 bits.
std::string hex_word(uint32_t value);

// An 8-byte Microsoft Binary Format double truncated toward zero, from its
// exponent and top five fraction bytes. Beyond the 32-bit range the result is
// saturated at INT32_MIN / INT32_MAX.
int32_t mbf_double_trunc(std::span<const uint8_t, 8> mbf);

}  // namespace kelvarn
