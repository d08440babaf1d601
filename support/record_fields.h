// Named fields inside records held as their exact bytes: little-endian
// integers read and written byte by byte, counted strings (a length byte, then
// the text) and fixed-width texts without a length byte. Bytes outside the
// field are never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarn {

std::int16_t field_int16(const std::uint8_t* record, std::size_t at);
std::int32_t field_int32(const std::uint8_t* record, std::size_t at);
void set_field_int16(std::uint8_t* record, std::size_t at, std::int16_t value);
void set_field_int32(std::uint8_t* record, std::size_t at, std::int32_t value);

// The text of a counted string of at most `max` characters; a length byte above
// `max` is cut to `max`. The bytes behind the text are not read.
std::string counted_text(const std::uint8_t* record, std::size_t at, std::size_t max);

// Writes the length byte and the text, cut to `max` characters; the bytes of
// the field behind the text keep what they held.
void set_counted_text(std::uint8_t* record, std::size_t at, std::size_t max,
                      std::string_view text);

// A fixed-width text exactly as stored.
std::string_view field_text(const std::uint8_t* record, std::size_t at,
                            std::size_t width);

// Writes `text` cut or padded with spaces to `width` characters.
void set_field_text(std::uint8_t* record, std::size_t at, std::size_t width,
                    std::string_view text);

}  // namespace kelvarn
